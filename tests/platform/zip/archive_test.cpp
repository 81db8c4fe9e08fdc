#include "platform/zip/archive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ios>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "system/paths/errors.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using test::ReadFile;
using test::WriteFile;
using Contents = std::map<std::string, std::string>;

constexpr std::size_t kBlock = 262144;
constexpr std::int64_t kOddSecond = 1'600'000'001;

std::string Noise(std::size_t size) {
  std::mt19937 random{static_cast<unsigned>(size)};
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

HRESULT Add(VEKSysZipFile& archive, const std::string& name, const std::string& content) {
  HRESULT result = archive.StartEntry({name, content.size(), 0751, kOddSecond});
  if (Succeeded(result)) result = archive.AddBufferInZip(content);
  return Failed(result) ? result : archive.EndEntry();
}

HRESULT Read(VEKSysZipFile& archive, const std::string& name, std::string& content) {
  HRESULT result = archive.OpenFileInZip(name);
  std::string block(kBlock, '\0');
  for (std::size_t count = kBlock; Succeeded(result) && count == kBlock;) {
    result = archive.ReadBufferInZip(block.data(), kBlock, &count);
    content.append(block, 0, count);
  }
  return result;
}

class Zip : public testing::Test {
 protected:
  // Runs a script that finds the archive's path in `path`.
  std::string Python(const std::string& script) {
    WriteFile(dir_ / "script.py", "import sys, zipfile\npath = sys.argv[1]\n" + script);
    const auto result = test::RunCommand("python3 " + dir_ / "script.py " + path_);
    EXPECT_EQ(result.exit_code, 0);
    return result.output;
  }

  bool UnzipAccepts() { return test::RunCommand("unzip -tq " + path_).exit_code == 0; }

  Contents ReadAll(ZipMode mode = ZipMode::kReadVolume) {
    VEKSysZipFile archive;
    std::vector<ZipEntry> entries;
    EXPECT_EQ(archive.OpenZip(path_, mode), kOk);
    EXPECT_EQ(archive.BrowseZip(&entries), kOk);
    Contents contents;
    for (const ZipEntry& entry : entries) {
      EXPECT_EQ(Read(archive, entry.name, contents[entry.name]), kOk) << entry.name;
    }
    return contents;
  }

  test::TempDir dir_;
  const std::string path_ = dir_ / "a.zip";
  VEKSysZipFile archive_;
};

TEST_F(Zip, ReadsStoredAndDeflatedEntriesOfAnotherWriter) {
  Python(R"(
with zipfile.ZipFile(path, "w") as archive:
    for size in 0, 1, 262144, 262145:
        archive.writestr(f"stored{size}", b"s" * size, zipfile.ZIP_STORED)
        archive.writestr(f"déflaté{size}", b"d" * size, zipfile.ZIP_DEFLATED)
)");
  Contents expected;
  for (const std::size_t size : {0, 1, 262144, 262145}) {
    expected["stored" + std::to_string(size)] = std::string(size, 's');
    expected["déflaté" + std::to_string(size)] = std::string(size, 'd');
  }
  EXPECT_TRUE(ReadAll() == expected);
}

TEST_F(Zip, WritesWhatUnzipExtractsWithModeAndTime) {
  const Contents files = {{"empty", ""},
                          {"bin/é", "text"},
                          {"large", Noise(3 * kBlock)},
                          {"zeros", std::string(9 * kBlock, 0)}};
  ASSERT_EQ(archive_.OpenZip(path_, ZipMode::kCreate), kOk);
  for (const auto& [name, content] : files) {
    const std::string file = dir_ / "in/" + name;
    WriteFile(file, content);
    const timespec times[] = {{kOddSecond, 0}, {kOddSecond, 0}};
    chmod(file.c_str(), 0551);
    utimensat(AT_FDCWD, file.c_str(), times, 0);
    EXPECT_EQ(archive_.AddFile(file, dir_ / "in"), kOk);
  }
  EXPECT_EQ(archive_.AddFile(dir_ / "in/empty", dir_ / "in"), kAlreadyExists);
  EXPECT_EQ(archive_.AddFile(dir_ / "in/large", dir_ / "i"), kInvalidArgument);
  ASSERT_EQ(archive_.OpenZip(path_, ZipMode::kReadBackup), kOk);

  ASSERT_EQ(
      test::RunCommand("LC_ALL=C.UTF-8 unzip -q " + path_ + " -d " + dir_ / "unzip").exit_code, 0);
  for (const auto& [name, content] : files) {
    EXPECT_EQ(archive_.ExtractFile(dir_ / "ours", name), kOk);
    for (const std::string& file : {dir_ / "unzip/" + name, dir_ / "ours/" + name}) {
      struct stat status;
      ASSERT_EQ(stat(file.c_str(), &status), 0) << file;
      EXPECT_EQ(status.st_mode & ALLPERMS, 0551u) << file;
      EXPECT_EQ(status.st_mtime, kOddSecond) << file;
      EXPECT_TRUE(ReadFile(file) == content) << file;
    }
  }
}

// Where every reader of the format looks: the Unix mode in the external attributes, a link's text
// as its content, a '/' behind a folder's name.
TEST_F(Zip, SavesLinksAndFoldersAndPutsThemBackWithoutFollowingALink) {
  const std::string in = dir_ / "in";
  WriteFile(in + "/sub/file", "content");
  chmod((in + "/sub/file").c_str(), 0640);
  chmod((in + "/sub").c_str(), 0710);
  ASSERT_EQ(symlink("../elsewhere", (in + "/sub/link").c_str()), 0);
  ASSERT_EQ(symlink("/etc/passwd", (in + "/abs").c_str()), 0);
  ASSERT_EQ(mkfifo((in + "/pipe").c_str(), 0600), 0);
  const std::vector<std::string> names = {"sub/", "sub/file", "sub/link", "abs"};

  ASSERT_EQ(archive_.OpenZip(path_, ZipMode::kCreate), kOk);
  for (const std::string& name : names) EXPECT_EQ(archive_.AddFile(in + "/" + name, in), kOk);
  EXPECT_EQ(archive_.AddFile(in + "/sub", in), kAlreadyExists);
  // Opened, it would never give an end.
  EXPECT_EQ(archive_.AddFile(in + "/pipe", in), kInvalidArgument);
  // As a kill leaves it, without a directory.
  const std::string unfinished = dir_ / "unfinished.zip";
  WriteFile(unfinished, ReadFile(path_));
  ASSERT_EQ(archive_.Close(), kOk);
  EXPECT_TRUE(UnzipAccepts());
  EXPECT_EQ(Python(R"(
import stat
archive = zipfile.ZipFile(path)
for entry in archive.infolist():
    print(entry.filename, stat.filemode(entry.external_attr >> 16), archive.read(entry))
)"),
            "sub/ drwx--x--- b''\n"
            "sub/file -rw-r----- b'content'\n"
            "sub/link lrwxrwxrwx b'../elsewhere'\n"
            "abs lrwxrwxrwx b'/etc/passwd'\n");

  for (const std::string& archive : {path_, unfinished}) {
    // A link and a file stand where the links go.
    const std::string out = dir_ / "out";
    ASSERT_EQ(test::RunCommand("rm -rf " + out).exit_code, 0);
    WriteFile(out + "/victim", "kept");
    ASSERT_EQ(symlink("victim", (out + "/abs").c_str()), 0);

    ASSERT_EQ(archive_.OpenZip(archive, ZipMode::kReadBackup), kOk) << archive;
    for (const std::string& name : names) {
      EXPECT_EQ(archive_.ExtractFile(out, name), kOk) << name;
      // The folder is there now, and a file stands where the link goes.
      if (name == "sub/") WriteFile(out + "/sub/link", "replaced");
    }
    EXPECT_EQ(std::filesystem::read_symlink(out + "/abs"), "/etc/passwd");
    EXPECT_EQ(std::filesystem::read_symlink(out + "/sub/link"), "../elsewhere");
    EXPECT_EQ(ReadFile(out + "/victim"), "kept");
    EXPECT_EQ(ReadFile(out + "/sub/file"), "content");
    struct stat status;
    ASSERT_EQ(lstat((out + "/sub").c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & ALLPERMS, 0710u) << archive;
  }
  // A folder that is there keeps the mode that it was given since, unless it has the one that
  // extracting makes it with, which a killed run leaves: it gets its saved one then.
  for (const auto& [since, after] : {std::pair{0750u, 0750u}, std::pair{0700u, 0710u}}) {
    chmod((dir_ / "out/sub").c_str(), since);
    EXPECT_EQ(archive_.ExtractFile(dir_ / "out", "sub/"), kOk);
    struct stat status;
    ASSERT_EQ(stat((dir_ / "out/sub").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & ALLPERMS, after) << std::oct << since;
  }
}

TEST_F(Zip, WritesNoEntryThroughALinkThatTheArchiveItselfPlaced) {
  // Saved when "dir" was a link, and again when it was a folder.
  const std::string linked = dir_ / "linked";
  const std::string folder = dir_ / "folder";
  const std::string elsewhere = dir_ / "elsewhere";
  WriteFile(folder + "/dir/file", "through");
  std::filesystem::create_directories(linked);
  std::filesystem::create_directories(elsewhere);
  ASSERT_EQ(symlink(elsewhere.c_str(), (linked + "/dir").c_str()), 0);
  ASSERT_EQ(archive_.OpenZip(path_, ZipMode::kCreate), kOk);
  EXPECT_EQ(archive_.AddFile(linked + "/dir", linked), kOk);
  EXPECT_EQ(archive_.AddFile(folder + "/dir/file", folder), kOk);
  ASSERT_EQ(archive_.Close(), kOk);

  ASSERT_EQ(archive_.OpenZip(path_, ZipMode::kReadBackup), kOk);
  const std::string out = dir_ / "out";
  EXPECT_EQ(archive_.ExtractFile(out, "dir"), kOk);
  EXPECT_EQ(archive_.ExtractFile(out, "dir/file"), kAccessDenied);
  EXPECT_EQ(std::filesystem::read_symlink(out + "/dir"), elsewhere);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  // Nor through one on a way whose last folder is there already.
  std::filesystem::create_directories(elsewhere + "/sub");
  EXPECT_EQ(archive_.MakeFoldersOnTheWay(out, "dir/sub/file"), kAccessDenied);
}

// Given back by root, another user's program would run as root.
TEST_F(Zip, GivesBackAnotherUsersEntriesAsTheirsButNotTheirSetIdBits) {
  if (geteuid() != 0) GTEST_SKIP() << "Only root can give a file away.";
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kGroup = 65533;
  const std::string in = dir_ / "in";
  WriteFile(in + "/db/tool", "program");
  ASSERT_EQ(symlink("tool", (in + "/db/link").c_str()), 0);
  const std::vector<std::string> names = {"db/", "db/tool", "db/link"};
  for (const std::string& name : names) {
    ASSERT_EQ(lchown((in + "/" + name).c_str(), kNobody, kGroup), 0);
  }
  ASSERT_EQ(chmod((in + "/db/tool").c_str(), 06755), 0);
  ASSERT_EQ(chmod((in + "/db").c_str(), 02770), 0);
  ASSERT_EQ(archive_.OpenZip(path_, ZipMode::kCreate), kOk);
  for (const std::string& name : names) ASSERT_EQ(archive_.AddFile(in + "/" + name, in), kOk);
  const std::string unfinished = dir_ / "unfinished.zip";
  WriteFile(unfinished, ReadFile(path_));
  ASSERT_EQ(archive_.Close(), kOk);
  // The owner is where other tools look for it, in the directory as in the local headers.
  const std::string listing = test::RunCommand("zipinfo -v " + path_).output;
  EXPECT_EQ(test::RunCommand("zipinfo -v " + path_ + " | grep -c 'Unix UID/GID'").output, "3\n")
      << listing;
  EXPECT_NE(listing.find("fe ff 00 00 04 fd ff 00 00"), std::string::npos) << listing;

  for (const std::string& archive : {path_, unfinished}) {
    const std::string out = dir_ / "out";
    ASSERT_EQ(test::RunCommand("rm -rf " + out).exit_code, 0);
    ASSERT_EQ(archive_.OpenZip(archive, ZipMode::kReadBackup), kOk);
    std::vector<ZipEntry> entries;
    ASSERT_EQ(archive_.BrowseZip(&entries), kOk);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].mode, 0755u);
    for (const std::string& name : names) {
      ASSERT_EQ(archive_.ExtractFile(out, name), kOk) << name;
      struct stat status;
      ASSERT_EQ(lstat((out + "/" + name).c_str(), &status), 0);
      EXPECT_EQ(status.st_uid, kNobody) << archive << " " << name;
      EXPECT_EQ(status.st_gid, kGroup) << archive << " " << name;
      // The folder's bit makes new files take its group, and lends nobody an identity.
      const mode_t expected = name == "db/tool" ? 0755 : name == "db/" ? 02770 : 0777;
      EXPECT_EQ(status.st_mode & ALLPERMS, expected) << archive << " " << name;
    }
  }
}

// A folder that went after its files was saved after them: it is made as it was before they go in.
TEST_F(Zip, MakesAMissingFolderFromItsEntryWhereverTheEntryStands) {
  const std::string in = dir_ / "in";
  WriteFile(in + "/var/log/old", "old");
  ASSERT_EQ(chmod((in + "/var/log").c_str(), 0710), 0);
  ASSERT_EQ(archive_.OpenZip(path_, ZipMode::kCreate), kOk);
  for (const char* name : {"var/log/old", "var/log"}) {
    ASSERT_EQ(archive_.AddFile(in + "/" + name, in), kOk) << name;
  }
  ASSERT_EQ(archive_.OpenZip(path_, ZipMode::kReadBackup), kOk);
  const std::string out = dir_ / "out";
  ASSERT_EQ(archive_.ExtractFile(out, "var/log/old"), kOk);
  struct stat status;
  ASSERT_EQ(stat((out + "/var/log").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & ALLPERMS, 0710u);
  ASSERT_EQ(stat((out + "/var").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & ALLPERMS, 0755u);
  EXPECT_EQ(ReadFile(out + "/var/log/old"), "old");
}

// An archive that keeps no owner gives what it holds to whoever puts it back.
TEST_F(Zip, GivesBackWhatKeepsNoOwnerAsTheRestorersOwn) {
  ASSERT_EQ(archive_.OpenZip(path_, ZipMode::kCreate), kOk);
  ASSERT_EQ(Add(archive_, "file", "content"), kOk);
  ASSERT_EQ(archive_.Close(), kOk);
  EXPECT_EQ(test::RunCommand("zipinfo -v " + path_ + " | grep -c 'Unix UID/GID'").output, "0\n");
  ASSERT_EQ(archive_.OpenZip(path_, ZipMode::kReadBackup), kOk);
  ASSERT_EQ(archive_.ExtractFile(dir_ / "out", "file"), kOk);
  struct stat status;
  ASSERT_EQ(stat((dir_ / "out/file").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, geteuid());
  EXPECT_EQ(status.st_mode & ALLPERMS, 0751u);
}

// However a prepared file was held, the archive gets what AddFile would have given it.
TEST_F(Zip, AddsPreparedFilesWhereverTheyWereHeld) {
  const std::string in = dir_ / "in";
  const std::string compressible = std::string(3 * kBlock, 'z') + Noise(5 * kBlock);
  struct Case {
    std::string name;
    std::string content;
    std::uint64_t memory;
    std::uint64_t files;
    bool in_pieces;
  };
  const std::vector<Case> cases = {
      {"in-memory", "small", 1 << 20, 0, false},     {"empty", "", 1 << 20, 0, true},
      {"in-pieces", compressible, 4 << 20, 0, true}, {"in-one", compressible, 4 << 20, 0, false},
      {"in-a-file", compressible, 0, 1, true},       {"read-again", compressible, 0, 0, true},
  };
  ASSERT_EQ(archive_.OpenZip(path_, ZipMode::kCreate), kOk);
  Contents expected;
  for (const Case& test : cases) {
    WriteFile(in + "/" + test.name, test.content);
    ZipRoom room{.memory = ZipAllowance{test.memory},
                 .files = ZipAllowance{test.files},
                 .folder = dir_.path(),
                 .in_pieces = test.in_pieces};
    const ZipPreparedFile prepared = VEKSysZipFile::Prepare(in + "/" + test.name, in, &room);
    EXPECT_EQ(prepared.deflated.has_value(), test.memory + test.files != 0) << test.name;
    EXPECT_EQ(archive_.AddPrepared(prepared), kOk) << test.name;
    EXPECT_EQ(archive_.AddPrepared(prepared), kAlreadyExists) << test.name;
    expected[test.name] = test.content;
  }
  ASSERT_EQ(symlink("in-memory", (in + "/link").c_str()), 0);
  ASSERT_EQ(mkfifo((in + "/pipe").c_str(), 0600), 0);
  ZipRoom room{.memory = ZipAllowance{1 << 20}, .files = ZipAllowance{1}, .folder = dir_.path()};
  EXPECT_EQ(archive_.AddPrepared(VEKSysZipFile::Prepare(in + "/link", in, &room)), kOk);
  EXPECT_EQ(archive_.AddPrepared(VEKSysZipFile::Prepare(in + "/pipe", in, &room)),
            kInvalidArgument);
  EXPECT_EQ(archive_.AddPrepared(VEKSysZipFile::Prepare(in + "/gone", in, &room)),
            ZORSysErrorToResult(ENOENT));
  // What fills the disk is dropped, and the next entry goes where it would have gone.
  WriteFile(in + "/too-large", compressible);
  WriteFile(in + "/after", "after");
  {
    const test::ScopedFileSizeLimit full_disk{ReadFile(path_).size() + 1000};
    EXPECT_TRUE(Failed(archive_.AddPrepared(VEKSysZipFile::Prepare(in + "/too-large", in, &room))));
  }
  EXPECT_EQ(archive_.AddPrepared(VEKSysZipFile::Prepare(in + "/after", in, &room)), kOk);
  expected["after"] = "after";
  ASSERT_EQ(archive_.Close(), kOk);
  EXPECT_TRUE(UnzipAccepts());
  expected["link"] = "in-memory";
  EXPECT_TRUE(ReadAll() == expected);
  // The loans are back, and no file is left in the folder that held one.
  EXPECT_TRUE(room.files.Borrow(1));
  EXPECT_TRUE(room.memory.Borrow(1 << 20));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator{dir_.path()}, {}), 2);
}

// A kill while a prepared entry is written leaves the entries before it whole.
TEST_F(Zip, RecoversWhatWasWholeWhenAPreparedEntryWasCut) {
  const std::string in = dir_ / "in";
  const std::string large = std::string(kBlock, 'z') + Noise(3 * kBlock);
  WriteFile(in + "/large", large);
  ASSERT_EQ(archive_.OpenZip(path_, ZipMode::kCreate), kOk);
  ASSERT_EQ(Add(archive_, "first", "first"), kOk);
  const std::size_t first_end = ReadFile(path_).size();
  ZipRoom room{.memory = ZipAllowance{8 << 20},
               .files = ZipAllowance{0},
               .folder = dir_.path(),
               .in_pieces = true};
  ASSERT_EQ(archive_.AddPrepared(VEKSysZipFile::Prepare(in + "/large", in, &room)), kOk);
  ASSERT_EQ(archive_.Close(), kOk);
  const std::string whole = ReadFile(path_);
  // The directory, which follows the entries, begins where the end record says.
  constexpr std::size_t kEndRecordSize = 22;
  constexpr std::size_t kDirectoryOffsetField = 16;
  std::uint32_t entries_end = 0;
  for (std::size_t i = 0; i < sizeof entries_end; ++i) {
    entries_end |= std::uint32_t{static_cast<unsigned char>(
                       whole[whole.size() - kEndRecordSize + kDirectoryOffsetField + i])}
                   << 8 * i;
  }
  for (std::size_t cut = first_end; cut < whole.size(); cut += 4099) {
    WriteFile(path_, whole.substr(0, cut));
    const Contents recovered = cut < entries_end ? Contents{{"first", "first"}}
                                                 : Contents{{"first", "first"}, {"large", large}};
    ASSERT_TRUE(ReadAll(ZipMode::kReadBackup) == recovered) << "cut at " << cut;
  }
  WriteFile(path_, whole);
  EXPECT_EQ(ReadAll(), (Contents{{"first", "first"}, {"large", large}}));
}

TEST_F(Zip, KeepsNamesThatAreNotText) {
  const Contents files = {{"latin\xE9", "1"}, {"bell\a\xC3\xA9", "2"}};
  ASSERT_EQ(archive_.OpenZip(path_, ZipMode::kCreate), kOk);
  for (const auto& [name, content] : files) EXPECT_EQ(Add(archive_, name, content), kOk);
  ASSERT_EQ(archive_.Close(), kOk);
  EXPECT_EQ(ReadAll(), files);
}

TEST_F(Zip, AddsToTheArchiveOfAnotherWriterBeyond65535Entries) {
  Python(R"(
with zipfile.ZipFile(path, "w") as archive:
    archive.writestr("first", "old")
)");
  ASSERT_EQ(archive_.OpenZip(path_, ZipMode::kAdd), kOk);
  for (int i = 0; i < 65535; ++i) ASSERT_EQ(Add(archive_, std::to_string(i), ""), kOk);
  ASSERT_EQ(archive_.OpenZip(path_, ZipMode::kAdd), kOk);
  EXPECT_TRUE(archive_.HasEntry("first"));
  EXPECT_EQ(Add(archive_, "last", "new"), kOk);
  ASSERT_EQ(archive_.Close(), kOk);
  EXPECT_EQ(Python(R"(
archive = zipfile.ZipFile(path)
print(len(archive.namelist()), archive.read("first"), archive.read("last")))"),
            "65537 b'old' b'new'\n");
}

TEST_F(Zip, RecoversTheWholeEntriesWhereverTheFileWasCut) {
  ASSERT_EQ(archive_.OpenZip(path_, ZipMode::kCreate), kOk);
  // The second entry ends like an empty archive.
  const Contents files = {{"a", "first"}, {"b", Noise(40) + "PK\5\6" + std::string(18, '\0')}};
  std::map<std::string, std::size_t> ends;
  for (const auto& [name, content] : files) {
    ASSERT_EQ(Add(archive_, name, content), kOk);
    ends[name] = ReadFile(path_).size();
  }
  ASSERT_EQ(archive_.Close(), kOk);
  const std::string whole = ReadFile(path_);

  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    WriteFile(path_, whole.substr(0, cut));
    Contents expected = files;
    std::erase_if(expected, [&](const auto& file) { return ends[file.first] > cut; });
    ASSERT_EQ(ReadAll(ZipMode::kReadBackup), expected) << "cut at " << cut;
    if (expected == files) {
      ASSERT_EQ(ReadFile(path_), whole) << "cut at " << cut;
    }
  }
}

TEST_F(Zip, GoesOnAfterAKillInTheMiddleOfALargeEntry) {
  const std::string large = Noise(4 * kBlock);
  const auto add_and_die = [&] {
    archive_.OpenZip(path_, ZipMode::kCreate);
    Add(archive_, "whole", large);
    archive_.StartEntry({"torn", 2 * large.size(), {}, 0});
    archive_.AddBufferInZip(large);
    _exit(0);
  };
  EXPECT_EXIT(add_and_die(), testing::ExitedWithCode(0), "");

  EXPECT_EQ(archive_.OpenZip(path_, ZipMode::kReadVolume), kZipCorrupt);
  ASSERT_EQ(archive_.OpenZip(path_, ZipMode::kAdd), kOk);
  EXPECT_EQ(Add(archive_, "whole", "second copy"), kAlreadyExists);
  EXPECT_EQ(Add(archive_, "torn", "again"), kOk);
  ASSERT_EQ(archive_.Close(), kOk);
  EXPECT_TRUE(UnzipAccepts());
  EXPECT_TRUE(ReadAll() == (Contents{{"whole", large}, {"torn", "again"}}));
}

TEST_F(Zip, DropsOnlyTheEntryThatFailed) {
  ASSERT_EQ(archive_.OpenZip(path_, ZipMode::kCreate), kOk);
  EXPECT_EQ(Add(archive_, "before", "1"), kOk);
  {
    const test::ScopedFileSizeLimit full_disk{1000};
    EXPECT_TRUE(Failed(Add(archive_, "small", Noise(2000))));
    EXPECT_TRUE(Failed(Add(archive_, "large", Noise(2 * kBlock))));
  }
  EXPECT_EQ(archive_.StartEntry({"short", 5, {}, 0}), kOk);
  EXPECT_EQ(archive_.EndEntry(), kZipCorrupt);
  EXPECT_EQ(Add(archive_, "after", "2"), kOk);
  {
    const test::ScopedFileSizeLimit full_disk{ReadFile(path_).size() + 10};
    EXPECT_TRUE(Failed(archive_.Close()));
  }
  EXPECT_EQ(ReadAll(ZipMode::kReadBackup), (Contents{{"before", "1"}, {"after", "2"}}));
  EXPECT_TRUE(UnzipAccepts());
}

TEST_F(Zip, LeavesAFileThatIsNoArchiveAlone) {
  EXPECT_EQ(archive_.OpenZip(path_, ZipMode::kReadVolume), kZipNotFound);
  WriteFile(path_, "notes");
  for (const ZipMode mode : {ZipMode::kCreate, ZipMode::kAdd, ZipMode::kReadBackup}) {
    EXPECT_TRUE(Failed(archive_.OpenZip(path_, mode)));
  }
  EXPECT_EQ(archive_.OpenFileInZip("x"), kZipNotOpen);
  EXPECT_EQ(ReadFile(path_), "notes");
}

TEST_F(Zip, NeverGivesWrongContentForADamagedArchive) {
  Python(R"(
with zipfile.ZipFile(path, "w") as archive:
    archive.writestr("stored", "abc" * 20, zipfile.ZIP_STORED)
    archive.writestr("deflated", "abc" * 20, zipfile.ZIP_DEFLATED)
)");
  const std::string whole = ReadFile(path_);
  const Contents sound = ReadAll();
  int refusals = 0;
  for (std::size_t at = 0; at < whole.size(); ++at) {
    std::string damaged = whole;
    damaged[at] ^= 0x15;
    WriteFile(path_, damaged);
    archive_.OpenZip(path_, ZipMode::kReadVolume);
    for (const auto& [name, expected] : sound) {
      std::string content;
      const HRESULT result = Read(archive_, name, content);
      refusals += result == kZipCorrupt;
      if (Succeeded(result)) {
        EXPECT_EQ(content, expected) << "damage at " << at;
      }
    }
  }
  EXPECT_GT(refusals, 60);
}

TEST_F(Zip, ExtractsNothingOutsideTheFolderOrInPart) {
  ASSERT_EQ(archive_.OpenZip(path_, ZipMode::kCreate), kOk);
  EXPECT_EQ(Add(archive_, "../escaped", "x"), kOk);
  EXPECT_EQ(Add(archive_, "file", Noise(2000)), kOk);
  ASSERT_EQ(archive_.OpenZip(path_, ZipMode::kReadBackup), kOk);
  WriteFile(dir_ / "out/file", "old");

  EXPECT_EQ(archive_.ExtractFile(dir_ / "out", "../escaped"), kAccessDenied);
  EXPECT_EQ(archive_.ExtractFile(dir_ / "out", "missing"), kZipNotFound);
  {
    const test::ScopedFileSizeLimit full_disk{1000};
    EXPECT_TRUE(Failed(archive_.ExtractFile(dir_ / "out", "file")));
  }
  EXPECT_EQ(test::RunCommand("cd " + dir_.path() + " && ls -A . out").output,
            ".:\na.zip\nout\n\nout:\nfile\n");
  EXPECT_EQ(ReadFile(dir_ / "out/file"), "old");
}

}  // namespace
