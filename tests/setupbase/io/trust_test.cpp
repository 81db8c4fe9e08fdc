#include "setupbase/io/trust.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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
    EXPECT_EQ(WhyUntrusted(status).substr(0, std::string{why}.size()), why)
        << std::oct << status.st_mode << " " << std::dec << status.st_uid << ":" << status.st_gid;
    EXPECT_EQ(WhyUntrusted(status).empty(), *why == '\0');
  }
}

}  // namespace
}  // namespace ZORInsIO
