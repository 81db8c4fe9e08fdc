// The names of what a media holds and of what an installation keeps about itself.
//
//   <media>/media.xml, meta.TOCxml, media.db        the description of the media
//   <target>/InstallData/
//     InstallData.<level>                           the record of one installed level
//     Installed.cmp                                 the installed components
//     <level>/<root feature>/                       the description of each installed media
//     <level>/ActionResults.txt                     what the level's actions left in the files
//                                                   they wrote
//     incomplete/                                   description and records of an unfinished run
//     Journal.log                                   the journal of an unfinished run
//     reconfiguring/Journal.log                     the journal of an unfinished reconfiguration
//     KeptByCommits.txt                             where commits kept the administrator's files
//     MadeFolders.txt                               folders that the runs made where none was
//     log/                                          the logs of every run
//   <target>/InstBkp/<level>/<variable>.zip         the files of that level that were replaced
//   <target>/InstBkp/<level>/<variable>.created     what an upgrade's actions made where nothing
//   was
//
// The backslashes of a feature name become folders.
#pragma once

#include <algorithm>
#include <string_view>

inline constexpr char kMediaXMLFile[] = "media.xml";
inline constexpr char kMetaTOCFile[] = "meta.TOCxml";
inline constexpr char kMediaDBFile[] = "media.db";
// The number of the media's volumes, which the launcher reads.
inline constexpr char kVolumesFile[] = "volumes.txt";

inline constexpr char kInstallDataFolder[] = "InstallData";
inline constexpr char kRecordFilePrefix[] = "InstallData.";
inline constexpr char kInstalledComponentsFile[] = "Installed.cmp";
inline constexpr char kJournalFile[] = "Journal.log";
inline constexpr char kLogFolder[] = "log";

inline constexpr char kIncompleteFolder[] = "incomplete";
inline constexpr char kIncompleteRecordFile[] = "InstallData.tmp";
inline constexpr char kIncompleteAnswersFile[] = "UserIntentions.tmp";
inline constexpr char kReconfigurationFolder[] = "reconfiguring";
// The folders that a run made on the way to its files, one a line: those of an unfinished upgrade,
// and the folder of a target variable outside the installation folder. The finished runs' lists
// are kept beside the records, for the uninstallation.
inline constexpr char kMadeFoldersFile[] = "MadeFolders.txt";

inline constexpr char kBackupFolder[] = "InstBkp";
inline constexpr char kArchiveExtension[] = ".zip";
// The folder of each volume that holds the archives of its features, named by the features.
inline constexpr char kArchivesFolder[] = "CAFS";
inline constexpr char kCreatedListExtension[] = ".created";

// The folders of a target that a media's files and actions may not reach.
inline constexpr const char* kRecordFolders[] = {kInstallDataFolder, kBackupFolder};

// Whether `name`, in the normal form of a path and relative to the target, lies in one of them.
inline bool IsInRecordFolder(std::string_view name) {
  while (name.starts_with('/')) name.remove_prefix(1);
  const std::string_view first = name.substr(0, name.find('/'));
  return std::ranges::any_of(kRecordFolders,
                             [&](std::string_view folder) { return first == folder; });
}

// Followed by a root feature, names the component that holds the features outside every product.
inline constexpr char kDirectComponentPrefix[] = "DIRECT#";

// In a description of installed software, stands for the root features of all installed media.
inline constexpr char kInstalledRootFeature[] = R"(CODE\installed\root_feature.media)";
