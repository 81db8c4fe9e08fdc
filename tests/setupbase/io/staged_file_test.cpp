#include "setupbase/io/staged_file.h"

#include <sys/stat.h>

#include "tests/setupbase/scratch_test.h"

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

}  // namespace
}  // namespace ZORInsIO
