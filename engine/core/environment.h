// What the engine reads from its environment in more than one place.
#pragma once

#include <cstddef>
#include <string>

// A switch is on when its variable holds any non-empty text.
bool IsSwitchOn(const std::string& variable);

// The folder for logs, locks and generated answer files: TEMP, or /tmp when that is empty.
std::string GetTempFolder();

// The folder of the media being installed, and the one that the installation was started from.
inline constexpr char kCurrentMediaDirVariable[] = "ZORAdmInstCurrentMediaDir";
inline constexpr char kOriginalMediaDirVariable[] = "ZORAdmInstOriginalMediaDir";

// The installer's folder, which holds the licence texts in kLicencesFolder, and the folders that
// the catalogs of texts are looked for in, colons between them.
inline constexpr char kInstallerPathVariable[] = "VEKInstallPath";
inline constexpr char kLicencesFolder[] = "eula";
inline constexpr char kCatalogPathVariable[] = "VEKMsgCatalogPath";

// How many volumes the media has, and, followed by a volume's number, where that volume lies.
inline constexpr char kVolumesCountVariable[] = "ZORAdmInstVolumesCount";
inline constexpr char kVolumePathVariablePrefix[] = "ZORAdmInstVolumePath_";

// The number of threads that share work such as hashing the installed files: the variable's value
// when it is a positive number, else eight, but never more than the processors. One does all the
// work on the engine thread.
inline constexpr char kWorkerCountVariable[] = "ZORAdmInstWorkerCount";
unsigned GetWorkerCount();
// Enough files in hand for each worker that none waits for the engine thread to name the next, nor
// for a large file that is ahead of them in the order of the results.
inline constexpr std::size_t kFilesPerWorker = 64;
