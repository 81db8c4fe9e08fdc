#include "setupbase/io/staged_file.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>

#include "tests/setupbase/scratch_test.h"
#include "tests/support/files.h"

namespace ZORInsIO {
namespace {

class UnnamedStagedFile : public test::ScratchTest {};

mode_t LinkModeOf(const char* path) {
  struct stat status;
  return lstat(path, &status) == 0 ? status.st_mode : 0;
}

TEST_F(UnnamedStagedFile, TakesItsPlaceOnlyWhenCommittedAndLeavesNoNameBehind) {
  Shell("printf old > replaced; chmod 751 replaced; printf target > aim; ln -s aim link");
  const std::string before = Shell("ls -A | LC_ALL=C sort");
  for (const char* name : {"replaced", "link", "new"}) {
    {
      StagedFile dropped{StagedFile::Unnamed{}, name, 0600};
      ASSERT_TRUE(dropped) << name;
      ASSERT_TRUE(dropped.Write("dropped"));
    }
    StagedFile file{StagedFile::Unnamed{}, name, 0600};
    ASSERT_TRUE(file.Write(name));
    EXPECT_EQ(Shell("ls -A | LC_ALL=C sort"), before) << name;
    ASSERT_TRUE(file.Commit()) << name;
  }
  EXPECT_EQ(Shell("ls -A | LC_ALL=C sort | tr '\\n' ' '; cat aim link new replaced"),
            "aim link new replaced targetlinknewreplaced");
  EXPECT_EQ(LinkModeOf("new") & ALLPERMS, 0600u);
  EXPECT_EQ(LinkModeOf("replaced") & ALLPERMS, 0751u);  // A replaced file passes its mode on.
  EXPECT_TRUE(S_ISREG(LinkModeOf("link")));             // A link is replaced, not followed.
}

TEST(StagedFileOfRoot, KeepsNoAccessListEntryThatWouldLetAnotherUserWriteIt) {
  if (geteuid() != 0) GTEST_SKIP() << "only root's files are kept to their modes";
  // As setfacl -d -m u:65534:rwx: the folder passes the list on to what is made in it.
  std::string list{"\2\0\0\0", 4};
  for (const auto [tag, permissions, id] : {std::array<std::uint32_t, 3>{0x01, 7, ~0u},
                                            {0x02, 7, 65534},
                                            {0x04, 5, ~0u},
                                            {0x10, 7, ~0u},
                                            {0x20, 5, ~0u}}) {
    const std::uint16_t entry[] = {static_cast<std::uint16_t>(tag),
                                   static_cast<std::uint16_t>(permissions)};
    list.append(reinterpret_cast<const char*>(entry), sizeof entry)
        .append(reinterpret_cast<const char*>(&id), sizeof id);
  }
  const test::TempDir folder;
  const std::string shared = folder / "shared";
  ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
  ASSERT_EQ(setxattr(shared.c_str(), "system.posix_acl_default", list.data(), list.size(), 0), 0);
  for (const mode_t mode : {0664u, 0640u}) {
    const std::string conf = shared + "/conf" + std::to_string(mode);
    StagedFile file{StagedFile::Unnamed{}, conf, 0600, StagedFile::Owner::kWriter};
    ASSERT_TRUE(file && file.Write("root's") && file.SetMode(mode) && file.Commit());
    EXPECT_EQ(LinkModeOf(conf.c_str()) & ALLPERMS, mode);
    // Her entry stays only where the group bits, its mask, let it read alone.
    EXPECT_EQ(getxattr(conf.c_str(), "system.posix_acl_access", nullptr, 0) < 0,
              (mode & S_IWGRP) != 0)
        << std::oct << mode;
  }
}

}  // namespace
}  // namespace ZORInsIO
