#include "system/descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

TEST(Descriptor, AShortTransferIsAFailure) {
  const test::TempDir folder;
  const auto file = ZORSysDescriptor::Open((folder / "file").c_str(), O_RDWR | O_CREAT);
  ASSERT_TRUE(file.WriteAll("abcdef", 6) && file.WriteAllAt("XY", 2, 5));
  std::string text(4, '\0');
  EXPECT_TRUE(file.ReadAllAt(text.data(), 4, 3));
  EXPECT_EQ(text, "deXY");
  EXPECT_FALSE(file.ReadAllAt(text.data(), 4, 4));
  EXPECT_EQ(errno, ENODATA);

  const test::ScopedFileSizeLimit full_disk{8};
  EXPECT_FALSE(file.WriteAll("12345", 5));
}

TEST(Descriptor, AssignmentClosesTheFormerDescriptor) {
  auto file = ZORSysDescriptor::Open("/dev/null", O_RDONLY);
  const int former = file.get();
  EXPECT_EQ(fcntl(former, F_GETFD), FD_CLOEXEC);
  file = ZORSysDescriptor::Open("/no/such/file", O_RDONLY);
  EXPECT_FALSE(file);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(fcntl(former, F_GETFD), -1);
}

// A pipe with no writer would hold the open for ever.
TEST(Descriptor, OpensOnlyARegularFileAsOne) {
  const test::TempDir folder;
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  test::WriteFile(folder / "file", "text");
  for (const std::string& refused : {folder / "pipe", std::string{"/dev/null"}, folder.path()}) {
    EXPECT_FALSE(ZORSysDescriptor::OpenRegularFile(refused.c_str())) << refused;
    EXPECT_EQ(errno, EINVAL) << refused;
  }
  EXPECT_EQ(ZORSysDescriptor::OpenRegularFile((folder / "file").c_str()).ReadToEnd(), "text");
}

}  // namespace
