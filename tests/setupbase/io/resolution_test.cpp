#include "setupbase/io/resolution.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <tuple>

#include "setupbase/io/file_system.h"
#include "setupbase/io/file_tree.h"
#include "setupbase/io/staged_file.h"
#include "setupbase/io/trust.h"
#include "setupbase/io/whole_file.h"
#include "setupbase/text/streams.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace ZORInsIO {
namespace {

// Another user's entries are made by root with chown, so these tests need root.
class Resolution : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "Only root walks its paths and can give entries away";
    Shell("chmod 755 .");
  }

  std::string Shell(const std::string& command) const {
    const test::CommandResult result =
        test::RunCommand("cd '" + folder_.path() + "' && " + command);
    EXPECT_EQ(result.exit_code, 0) << command;
    return result.output;
  }

  std::string At(const std::string& name) const { return folder_ / name; }

  // The sentence that a refusal throws, or "" when none is thrown.
  static std::string Refusal(void (*attempt)(const std::string&), const std::string& path) {
    try {
      attempt(path);
    } catch (const std::exception& error) {
      return error.what();
    }
    return "";
  }

  static void Write(const std::string& path) {
    StagedFile file{path, 0644};
    if (!file || !file.Write("written") || !file.Commit()) throw std::runtime_error{"unwritten"};
  }
  static void Make(const std::string& path) { MakeFolders(path); }

  test::TempDir folder_;
};

constexpr char kOther[] = "65534";

TEST_F(Resolution, FollowsOnlyLinksThatNobodyElseCanChange) {
  Shell(std::string{"mkdir closed shared sticky aim; "} +
        "chmod 777 shared; chmod 1777 sticky; "
        "ln -s ../aim closed/roots; ln -s ../aim shared/roots; ln -s ../aim sticky/roots; "
        "ln -s ../aim closed/others; chown -h " +
        kOther + " closed/others");
  const struct {
    const char* way;
    const char* refusal;
  } cases[] = {
      {"closed/roots", ""},
      {"sticky/roots", ""},
      {"shared/roots", "is a link in a folder that other users may write"},
      {"closed/others", "is a link of the user "},
  };
  for (const auto& [way, refusal] : cases) {
    const std::string path = At(way) + "/file";
    const std::string thrown = Refusal(Write, path);
    if (*refusal == '\0') {
      EXPECT_EQ(thrown, "") << way;
    } else {
      EXPECT_NE(thrown.find('"' + At(way) + "\" " + refusal), std::string::npos)
          << way << ": " << thrown;
      EXPECT_NE(thrown.find(kAllowUntrustedSwitch), std::string::npos) << thrown;
    }
  }
  EXPECT_EQ(Shell("ls aim"), "file\n");
}

TEST_F(Resolution, EntersAnotherUsersFolderOnlyWhereOnlyRootOrThatUserPutIt) {
  Shell(std::string{"mkdir -p service/data sticky/made; chmod 1777 sticky; "} + "chown -R " +
        kOther + " service sticky/made");
  // Root made the service user's folder, and that user's own folders below it are theirs.
  EXPECT_EQ(Refusal(Write, At("service/data/file")), "");
  // What the user made in a shared folder, even just before root would have made it, is not.
  for (auto* attempt : {Write, Make}) {
    const std::string thrown = Refusal(attempt, At("sticky/made/new"));
    EXPECT_NE(thrown.find('"' + At("sticky/made") + "\" belongs to the user "), std::string::npos)
        << thrown;
  }
  EXPECT_EQ(Shell("ls sticky/made"), "");
}

TEST_F(Resolution, TakesOverNothingThatAnotherUserPutIntoASharedFolder) {
  Shell(std::string{"mkdir shared; chmod 1777 shared; echo secret > roots; chmod 600 roots; "} +
        "ln roots shared/hard; echo hers > shared/hers; chmod 666 shared/hers; chown " + kOther +
        " shared/hers");
  // Replaced whole, the user's file passes on neither owner nor mode.
  Write(At("shared/hers"));
  EXPECT_EQ(Shell("stat -c %u:%a shared/hers"), "0:644\n");
  // Changed in place, a hard link would change root's file elsewhere.
  const std::string thrown =
      Refusal([](const std::string& path) { Chmod(path, 644); }, At("shared/hard"));
  EXPECT_NE(thrown.find("is a hard link in a folder that other users may write"), std::string::npos)
      << thrown;
  EXPECT_EQ(Shell("stat -c %a roots"), "600\n");
}

TEST_F(Resolution, RemovesNothingBeyondALinkOfAnotherUser) {
  Shell(std::string{"mkdir shared aim; chmod 777 shared; touch aim/file; "} +
        "ln -s ../aim shared/link; chown -h " + kOther + " shared/link");
  EXPECT_NE(Refusal(DeleteFile, At("shared/link/file")), "");
  EXPECT_NE(Refusal(Delete, At("shared/link/file")), "");
  EXPECT_FALSE(DeleteFolderIfEmpty(At("shared/link")));
  // The link itself, which names no way through it, goes.
  Delete(At("shared/link"));
  EXPECT_EQ(Shell("ls aim; ls shared"), "file\n");
}

// More folders than are kept, visited again and again: each file lands in its own folder, and the
// descriptors that the keeping holds stay within its limit.
TEST_F(Resolution, KeepsNoMoreFoldersThanItsLimitAndFindsEachAgain) {
  const auto open_descriptors = [] {
    return std::distance(std::filesystem::directory_iterator{"/proc/self/fd"},
                         std::filesystem::directory_iterator{});
  };
  const std::ptrdiff_t before = open_descriptors();
  constexpr std::size_t kFolders = 3 * kMostKeptFolders;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t number = 0; number < kFolders; ++number) {
      // Odd folders lie deeper, so that a step down also starts from a kept folder's parent.
      const std::string folder =
          number % 2 == 0 ? "f" + std::to_string(number) : "deep/f" + std::to_string(number);
      Make(At(folder));
      Write(At(folder + "/file" + std::to_string(round)));
    }
  }
  EXPECT_LE(open_descriptors() - before, static_cast<std::ptrdiff_t>(kMostKeptFolders) + 1);
  EXPECT_EQ(Shell("find . -type f | sort | md5sum"),
            Shell("for n in $(seq 0 " + std::to_string(kFolders - 1) +
                  "); do d=f$n; [ $((n % 2)) = 1 ] && d=deep/f$n; "
                  "echo ./$d/file0; echo ./$d/file1; done | sort | md5sum"));
  EXPECT_EQ(Shell("cat deep/f1/file1 f200/file0"), "writtenwritten");
}

// Each writer judges the file that it opened, so that a file put at the name after a check by name
// is judged all the same.
TEST_F(Resolution, GivesAPasswordOnlyToAFileOfRootsThatOthersCannotRead) {
  Shell(std::string{"mkdir hers; touch hers/file; chmod 600 hers/file; chown -R "} + kOther +
        " hers; touch open closed; chmod 644 open; chmod 600 closed");
  const auto rewrite = [](const std::string& path) {
    std::ignore = RewriteFileInPlace(path, "secret\n", path + ".tmp", kPrivateMode);
  };
  const auto replace = [](const std::string& path) {
    ReplaceInLines(path, "old", "secret", /*new_text_is_secret=*/true);
  };
  const struct {
    const char* name;
    const char* refusal;
  } cases[] = {{"hers/file", "belongs to the user "},
               {"open", "may be read by other users"},
               {"closed", ""}};
  for (void (*writer)(const std::string&) : {+rewrite, +replace}) {
    for (const auto& [name, refusal] : cases) {
      Shell(std::string{"echo old > "} + name);
      const std::string thrown = Refusal(writer, At(name));
      if (*refusal == '\0') {
        EXPECT_EQ(thrown, "") << name;
      } else {
        EXPECT_NE(thrown.find('"' + At(name) + "\" " + refusal), std::string::npos)
            << name << ": " << thrown;
      }
      EXPECT_EQ(Shell(std::string{"cat "} + name + "; ls . hers | grep -c tmp || true"),
                std::string{*refusal == '\0' ? "secret" : "old"} + "\n0\n")
          << name;
    }
  }
  // What is no password goes into her file, as her own installation may ask.
  EXPECT_TRUE(RewriteFileInPlace(At("hers/file"), "plain\n", At("hers/file.tmp")));
  EXPECT_EQ(Shell("cat hers/file"), "plain\n");
}

// The next run finishes a rewrite that was cut short; it knows a password from the copy alone.
TEST_F(Resolution, FinishesARewriteOfAPasswordOnlyIntoAFileThatOthersCannotRead) {
  Shell("mkdir cut; touch open plain; chmod 644 open plain");
  for (const char* name : {"open", "plain"}) {
    // A rewrite that fails once its copy is whole leaves that copy, as a kill would.
    const bool secret = *name == 'o';
    EXPECT_ANY_THROW(std::ignore = RewriteFileInPlace(At("cut"), "new\n", At(name) + ".tmp",
                                                      secret ? kPrivateMode : DEFFILEMODE));
  }
  EXPECT_NE(Refusal([](const std::string& path) { FinishInterruptedRewrite(path, path + ".tmp"); },
                    At("open"))
                .find('"' + At("open") + "\" may be read by other users"),
            std::string::npos);
  FinishInterruptedRewrite(At("plain"), At("plain.tmp"));
  EXPECT_EQ(Shell("cat open plain; ls"), "new\ncut\nopen\nopen.tmp\nplain\n");
}

TEST_F(Resolution, TheAdministratorsSwitchAllowsWhatTheRuleRefuses) {
  Shell(std::string{"mkdir shared aim; chmod 777 shared; ln -s ../aim shared/link; chown -h "} +
        kOther + " shared/link");
  setenv(kAllowUntrustedSwitch, "1", 1);
  ForgetRunningUser();
  const std::string thrown = Refusal(Write, At("shared/link/file"));
  unsetenv(kAllowUntrustedSwitch);
  ForgetRunningUser();
  EXPECT_EQ(thrown, "");
  EXPECT_EQ(Shell("cat aim/file"), "written");
}

}  // namespace
}  // namespace ZORInsIO
