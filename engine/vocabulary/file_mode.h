// The modes with which no file may stand as root's.
#pragma once

// Why a file with the permission bits `bits` must not be installed as root's, or nullptr: any user
// could change a file that others may write, and a set-id file that group or others may write would
// run what they put there with its owner's rights.
const char* UnsafeModeReason(unsigned bits);
