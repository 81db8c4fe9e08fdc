// The operations of software management. Each reports through the action that runs it, and adds up
// to a hundred units of progress.
#pragma once

class ZORInsAction;

// Names every recorded file that is missing, unreadable or no longer what was installed.
void CheckIntegrity(const ZORInsAction& action);

// Makes the installed level final and discards what a return to an older one would need.
void CommitLevel(const ZORInsAction& action);

// Returns to the oldest level that no commit has superseded.
void RollBackLevel(const ZORInsAction& action);
