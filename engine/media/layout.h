// The names of what a media holds and of what an installation keeps about itself.
//
//   <media>/media.xml, meta.TOCxml, media.db        the description of the media
//   <target>/InstallData/
//     InstallData.<level>                           the record of one installed level
//     Installed.cmp                                 the installed components
//     <level>/<root feature>/                       the description of each installed media
//     incomplete/                                   description and records of an unfinished run
//     Journal.log                                   the journal of an unfinished run
//     log/                                          the logs of every run
//   <target>/InstBkp/<level>/<variable>.zip         the files of that level that were replaced
//
// The backslashes of a feature name become folders.
#pragma once

inline constexpr char kMediaXMLFile[] = "media.xml";
inline constexpr char kMetaTOCFile[] = "meta.TOCxml";
inline constexpr char kMediaDBFile[] = "media.db";

inline constexpr char kInstallDataFolder[] = "InstallData";
inline constexpr char kRecordFilePrefix[] = "InstallData.";
inline constexpr char kInstalledComponentsFile[] = "Installed.cmp";
inline constexpr char kJournalFile[] = "Journal.log";
inline constexpr char kLogFolder[] = "log";

inline constexpr char kIncompleteFolder[] = "incomplete";
inline constexpr char kIncompleteRecordFile[] = "InstallData.tmp";
inline constexpr char kIncompleteAnswersFile[] = "UserIntentions.tmp";

inline constexpr char kBackupFolder[] = "InstBkp";
inline constexpr char kArchiveExtension[] = ".zip";

// Followed by a root feature, names the component that holds the features outside every product.
inline constexpr char kDirectComponentPrefix[] = "DIRECT#";

// In a description of installed software, stands for the root features of all installed media.
inline constexpr char kInstalledRootFeature[] = R"(CODE\installed\root_feature.media)";
