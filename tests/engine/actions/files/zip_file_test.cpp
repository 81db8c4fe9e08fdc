#include "engine/actions/files/zip_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "engine/actions/files/bundle.h"
#include "platform/bundles/result_codes.h"
#include "platform/zip/archive.h"
#include "setupbase/io/path.h"
#include "system/paths/errors.h"
#include "tests/engine/actions/files/bundle_content.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using test::EntryOf;
using test::ReadFile;
using test::WriteFile;
using testing::StartsWith;
using testing::ThrowsMessage;

constexpr std::size_t kBlock = 262144;

// A volume whose entries are named by their sizes.
class Volume : public testing::Test {
 protected:
  std::string WriteVolume() const {
    VEKSysZipFile archive;
    archive.OpenZip(dir_ / "volume.zip", ZipMode::kCreate);
    for (const std::size_t size : {std::size_t{3}, kBlock, kBlock + 1}) {
      archive.StartEntry({std::to_string(size), size, {}, 0});
      archive.AddBufferInZip(std::string(size, 'x'));
      archive.EndEntry();
    }
    return dir_ / "volume.zip";
  }

  test::TempDir dir_;
  ZORInsZipFile volume_{WriteVolume()};
};

TEST_F(Volume, ReplacesAFileOnlyByAWholeEntryOfTheListedSize) {
  const std::string file = dir_ / "out/file";
  WriteFile(file, "old");
  const auto expect_failure = [&](const char* entry, std::size_t size, const std::string& message) {
    EXPECT_THAT([&] { volume_.ExtractFile(entry, file, size, 0, 0644); },
                ThrowsMessage<std::runtime_error>(StartsWith(message)))
        << entry << " as " << size;
  };
  const std::string corrupt = "File is corrupted or incomplete: ";
  expect_failure("9", 9, "File not found: 9 (OpenFileInZip)");
  expect_failure("3", 2, corrupt);
  expect_failure("3", 4, corrupt);
  expect_failure("262144", kBlock - 1, corrupt);
  expect_failure("262144", kBlock + 1, corrupt);
  expect_failure("262145", kBlock, corrupt);
  {
    const test::ScopedFileSizeLimit full_disk{1000};
    expect_failure("262144", kBlock, "IO error: " + file + " (write: ");
  }
  EXPECT_EQ(ReadFile(file), "old");
  EXPECT_EQ(test::RunCommand("ls -A " + dir_ / "out").output, "file\n");
}

TEST_F(Volume, ReplacesALinkInsteadOfWritingThroughIt) {
  WriteFile(dir_ / "outside", "canary");
  ASSERT_EQ(symlink("outside", (dir_ / "link").c_str()), 0);
  volume_.ExtractFile("3", dir_ / "link", 3, 1'000'000'000, 04555);
  EXPECT_EQ(ReadFile(dir_ / "outside"), "canary");
  EXPECT_EQ(test::RunCommand("stat -c '%F %a %Y %s' " + dir_ / "link").output,
            "regular file 4555 1000000000 3\n");
}

TEST_F(Volume, PutsOnlyWholeEntriesIntoABundle) {
  const std::string folder = dir_ / "linux";
  ZORInsBundle bundle;
  bundle.SetPath(folder);
  volume_.ExtractToBundle(bundle, "262145", folder + "/code/large", kBlock + 1);
  volume_.ExtractToBundle(bundle, "0", folder + "/empty", 0);
  volume_.ExtractToBundle(bundle, "3", dir_ / "excluded", 3);
  EXPECT_THROW(volume_.ExtractToBundle(bundle, "262145", folder + "/short", kBlock + 2),
               std::runtime_error);
  EXPECT_THROW(volume_.ExtractToBundle(bundle, "3", folder + "/huge", (1ull << 32) + 3),
               std::runtime_error);
  ASSERT_TRUE(IsSuccess(bundle.Close()));
  EXPECT_TRUE(EntryOf(folder, "code/large") == std::string(kBlock + 1, 'x'));
  EXPECT_EQ(EntryOf(folder, "empty"), "");
  EXPECT_TRUE(bundle.LacksEntry("short"));
  EXPECT_TRUE(bundle.LacksEntry("huge"));
}

// The bundle is written on the writer's thread; the message, on this one, still names the call.
TEST_F(Volume, NamesTheBundleFileThatAWriteFailedOnInTheSystemsWords) {
  const std::string folder = dir_ / "linux";
  ZORInsBundle bundle;
  bundle.SetPath(folder);
  const test::ScopedFileSizeLimit full_disk{1000};
  volume_.ExtractToBundle(bundle, "262145", folder + "/large", kBlock + 1);
  const ResultCode closed = bundle.Close();
  EXPECT_EQ(ZORInsZipFile::DescribeResult(StatusOf(closed), folder, "Close"),
            "IO error: " + folder + " (write " + folder +
                "/~Resources.ZORRsc.new: " + std::strerror(EFBIG) + ")");
}

TEST_F(Volume, BundleEntriesAreFoundHoweverTheirDestIsSpelled) {
  const ZORInsIO::Path target{dir_.path()};
  ZORInsBundle bundle, copy;
  bundle.SetPath(dir_ / "linux");
  copy.SetPath(dir_ / "copy");
  for (const char* dest : {"linux/a/x", "/linux/a/x", "./linux/a/x", R"(linux\a\x)"}) {
    SCOPED_TRACE(dest);
    const std::string name = ZORInsBundle::EntryNameOf(dest, "linux").value();
    volume_.ExtractToBundle(bundle, "3", (target + dest).GetPath(), 3);
    bundle.Close();
    EXPECT_EQ(bundle.CopyEntryTo(copy, name), "");
    EXPECT_TRUE(IsSuccess(bundle.DeleteEntry((target + dest).GetPath())));
    bundle.Close();
    copy.Close();
    EXPECT_TRUE(bundle.LacksEntry(name));
    EXPECT_EQ(EntryOf(dir_ / "copy", "a/x"), "xxx");
  }
  EXPECT_FALSE(ZORInsBundle::EntryNameOf("doc/linux/x", "linux"));
}

}  // namespace

// A code stands for several errors, and for none of the paths: the message gives what the system
// said, where. A failure of the library says what it means, and only one without words its code.
TEST(ZipFileMessages, WordASystemFailureAsTheSystemDoesAndAnyOtherByWhatItMeans) {
  const std::string archive = "/t/InstBkp/1.0/TARGET_PATH.zip";
  const struct {
    std::function<HRESULT()> fail;
    std::string subject;
    const char* operation;
    std::string message;
  } cases[] = {
      {[&] { return ZORSysCallFailed("fsync", archive, EIO); }, archive, "Close",
       "IO error: /t/InstBkp/1.0/TARGET_PATH.zip (fsync: Input/output error)"},
      {[&] { return ZORSysCallFailed("write", archive, ENOSPC); }, "/t/conf/x", "AddFile",
       "IO error: /t/conf/x (write /t/InstBkp/1.0/TARGET_PATH.zip: No space left on "
       "device)"},
      {[&] { return ZORSysCallFailed("", "/t/bin/tool", EDQUOT); }, "/t/bin/tool", "ExtractFile",
       "IO error: /t/bin/tool (ExtractFile: Disk quota exceeded)"},
      {[] { return ZORSysErrorToResult(ENOSPC); }, "/t/linux", "Close",
       "IO error: /t/linux (Close: No space left on device)"},
      // A rule's refusal says it all, in its own sentence.
      {[] { return ZORSysCallRefused("open", "/t/l/x", "\"/t/l\" is a link of the user 1.\n"); },
       "/t/l/x", "AddFile", "\"/t/l\" is a link of the user 1."},
      {[] { return kZipCorrupt; }, "entry", "ReadBufferInZip",
       "File is corrupted or incomplete: entry (ReadBufferInZip)"},
      {[] { return kBundleEntryDamaged; }, "/t/linux", "Close",
       "An entry of the bundle has damaged stored data, which \"ZORSysRscCmd -u\" names, so the "
       "bundle was not updated: /t/linux (Close)"},
  };
  for (const auto& [fail, subject, operation, message] : cases) {
    EXPECT_EQ(ZORInsZipFile::DescribeResult(fail(), subject, operation), message);
  }
  // Once another failure came about, a code that several errors share is all that is left.
  const HRESULT earlier = ZORSysCallFailed("fsync", archive, EIO);
  ZORSysCallFailed("open", archive, ENOENT);
  EXPECT_EQ(ZORInsZipFile::DescribeResult(earlier, archive, "Close"),
            "IO error: " + archive + " (Close: error 0x80074005)");
}
