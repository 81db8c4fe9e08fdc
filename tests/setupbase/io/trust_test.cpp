#include "setupbase/io/trust.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "setupbase/io/file_descriptor.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace ZORInsIO {
namespace {

struct stat Status(uid_t owner, gid_t group, mode_t mode) {
  struct stat status {};
  status.st_uid = owner;
  status.st_gid = group;
  status.st_mode = mode;
  return status;
}

TEST(Trust, RelyOnlyOnWhatNoOtherUserCanChange) {
  const uid_t self = geteuid();
  const uid_t other = self == 0 ? 65534 : self + 1;
  const gid_t group = 100;
  const FileDescriptor plain = FileDescriptor::Open("/", O_PATH | O_DIRECTORY);
  const struct {
    struct stat status;
    const char* why;
  } cases[] = {
      {Status(self, group, S_IFREG | 0644), ""},
      {Status(0, group, S_IFREG | 0644), ""},
      {Status(0, 0, S_IFREG | 0664), ""},
      {Status(0, 0, S_IFDIR | 01777), ""},
      {Status(self, group, S_IFLNK | 0777), ""},
      {Status(other, group, S_IFREG | 0600), "belongs to the user "},
      {Status(self, group, S_IFREG | 0664), "may be changed by other users"},
      {Status(self, 0, S_IFREG | 0646), "may be changed by other users"},
      {Status(self, group, S_IFDIR | 01777), self == 0 ? "" : "may be changed by other users"},
  };
  for (const auto& [status, why] : cases) {
    EXPECT_EQ(WhyUntrusted(status, plain.Get()).substr(0, std::string{why}.size()), why)
        << std::oct << status.st_mode << " " << std::dec << status.st_uid << ":" << status.st_gid;
    EXPECT_EQ(WhyUntrusted(status, plain.Get()).empty(), *why == '\0');
  }
}

// An access list in the system's form, for a file whose mode shows its mask in the group bits.
struct Entry {
  std::uint16_t tag;
  std::uint16_t permissions;
  std::uint32_t id = UINT32_MAX;
};

std::string AccessList(const std::vector<Entry>& entries) {
  std::string list{"\2\0\0\0", 4};
  for (const Entry& entry : entries) {
    list.append(reinterpret_cast<const char*>(&entry.tag), 2);
    list.append(reinterpret_cast<const char*>(&entry.permissions), 2);
    list.append(reinterpret_cast<const char*>(&entry.id), 4);
  }
  return list;
}

TEST(Trust, AnAccessListThatLetsAnotherUserOrGroupWriteIsNotRelied) {
  const uid_t self = geteuid();
  const uint32_t other = self == 0 ? 65534 : self + 1;
  constexpr std::uint16_t kUser = 0x01, kNamedUser = 0x02, kGroup = 0x04, kNamedGroup = 0x08,
                          kMask = 0x10, kOthers = 0x20;
  // The system takes the entries in the order of their tags.
  const auto with = [](Entry named, std::uint16_t mask) {
    if (named.tag == kNamedUser) {
      return std::vector<Entry>{{kUser, 7}, named, {kGroup, 5}, {kMask, mask}, {kOthers, 5}};
    }
    return std::vector<Entry>{{kUser, 7}, {kGroup, 5}, named, {kMask, mask}, {kOthers, 5}};
  };
  const struct {
    std::vector<Entry> list;
    const char* why;
  } cases[] = {
      {with({kNamedUser, 7, other}, 7),
       "may be changed by other users (its access list lets the user "},
      {with({kNamedGroup, 6, 4242}, 7),
       "may be changed by other users (its access list lets the group "},
      {with({kNamedUser, 7, other}, 5), ""},  // The mask keeps her from writing.
      {with({kNamedUser, 7, self}, 7), ""},
      {with({kNamedUser, 7, 0}, 7), ""},
      {with({kNamedGroup, 7, 0}, 7), ""},
      {with({kNamedUser, 5, other}, 7), ""},
      {{{kUser, 7}, {kGroup, 7}, {kOthers, 5}}, ""},  // Only the owning group, root's.
  };
  const test::TempDir folder;
  const std::string path = folder / "tool";
  test::WriteFile(path, "#!/bin/sh\n");
  const FileDescriptor file = FileDescriptor::Open(path, O_RDONLY);
  const FileDescriptor opened = FileDescriptor::Open(path, O_PATH);
  for (const auto& [list, why] : cases) {
    const std::string text = AccessList(list);
    ASSERT_EQ(setxattr(path.c_str(), "system.posix_acl_access", text.data(), text.size(), 0), 0)
        << std::strerror(errno);
    // As root's: root's group may write, which no access list is needed for; others may only
    // through one. Root's own tests see that on a file of root's group.
    const struct stat status = Status(self, 0, S_IFREG | 0775);
    for (const std::string& found :
         {WhyUntrusted(status, file.Get()), WhyUntrusted(status, opened.Get()),
          WhyUntrusted(status, path)}) {
      EXPECT_EQ(found.substr(0, std::string{why}.size()), why) << found;
      EXPECT_EQ(found.empty(), *why == '\0') << found;
    }
    // Without write in the mode's group class the list is not read: nothing there can write.
    EXPECT_EQ(WhyUntrusted(Status(self, 0, S_IFREG | 0755), file.Get()), "");
  }
}

// Below a folder found trusted, judging only the entry gives the judgment of the whole way.
TEST(Trust, BelowATrustedFolderOnlyTheEntryIsJudged) {
  if (geteuid() != 0) GTEST_SKIP() << "Only root judges the way, and can give entries away";
  const test::TempDir folder;
  const std::string setup =
      "cd '" + folder.path() +
      "' && chmod 755 . && mkdir plain open given elsewhere && chmod 777 open && "
      "chown 65534 given elsewhere && ln -s elsewhere link && ln -s plain own-link";
  ASSERT_EQ(test::RunCommand(setup).exit_code, 0);
  ASSERT_EQ(WhyRootMayNotTrust(folder.path()), "");
  for (const char* name : {"plain", "open", "given", "link", "own-link", "missing"}) {
    const std::string path = folder / name;
    EXPECT_EQ(WhyRootMayNotTrustBelowTrusted(path), WhyRootMayNotTrust(path)) << name;
  }
  EXPECT_NE(WhyRootMayNotTrustBelowTrusted(folder / "open"), "");
  EXPECT_NE(WhyRootMayNotTrustBelowTrusted(folder / "link"), "");
}

}  // namespace
}  // namespace ZORInsIO
