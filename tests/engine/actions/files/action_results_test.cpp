#include "engine/actions/files/action_results.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "setupbase/io/path.h"
#include "tests/support/files.h"

namespace {

using action_results::Origin;
using action_results::Results;

constexpr char kHash[] = "5180015f8eaff7add78fc39e5f82a550c60f00f79d1fff78b3ad2b751b9e2edd";

TEST(ActionResults, TheNewestLevelsLastWholeLineTells) {
  const test::TempDir install_data;
  test::WriteFile(install_data / "1.0/ActionResults.txt",
                  std::string{"W\tTARGET_PATH\tetc/a.ini\tmade\n"
                              "R\tTARGET_PATH\tetc/a.ini\tmade\t"} +
                      kHash +
                      "\t16\t644\n"
                      "W\tDATA_PATH\tx\\ty\\\\z\\n\tsaved\n"
                      "T\tTARGET_PATH\tetc/a.ini_TmpIniW\n");
  // A write that a kill stopped, a line that it cut short, and lines that name nothing.
  test::WriteFile(install_data / "1.1/ActionResults.txt",
                  "W\tTARGET_PATH\tetc/a.ini\tmade\n"
                  "R\tTARGET_PATH\tetc/a.ini\tmade\tab\tten\t644\n"
                  "W\tTARGET_PATH\tetc/a.ini\tborrowed\n"
                  "R\tTARGET_PATH\tetc/a.ini\tmade\tab");
  // Not a level: not read.
  test::WriteFile(install_data / "log/ActionResults.txt", "W\tTARGET_PATH\tlog\tmade\n");

  const Results results = action_results::Read(ZORInsIO::Path{install_data.path()});
  EXPECT_TRUE(results.listed);
  ASSERT_EQ(results.files.size(), 2u);
  const auto& a = results.files.at({"TARGET_PATH", "etc/a.ini"});
  EXPECT_EQ(a.level, "1.1");
  EXPECT_FALSE(a.written);
  EXPECT_EQ(a.origin, Origin::kMade);
  const auto& escaped = results.files.at({"DATA_PATH", "x\ty\\z\n"});
  EXPECT_EQ(escaped.origin, Origin::kSaved);
  EXPECT_EQ(results.working_copies,
            (std::set<std::pair<std::string, std::string>>{{"TARGET_PATH", "etc/a.ini_TmpIniW"}}));

  // A stopped write is the installation's only while its run is unfinished.
  EXPECT_TRUE(action_results::StillHolds(a, install_data / "none", /*unfinished=*/true));
  EXPECT_FALSE(action_results::StillHolds(a, install_data / "none", /*unfinished=*/false));

  // As they stood at 1.0, before 1.1 wrote the file again.
  const Results at_first =
      action_results::ReadUpTo(ZORInsIO::Path{install_data.path()}, ZORInsVersion::Parse("1.0"));
  const auto& first = at_first.files.at({"TARGET_PATH", "etc/a.ini"});
  EXPECT_EQ(first.level, "1.0");
  EXPECT_TRUE(first.written);
  EXPECT_EQ(first.hash, kHash);
}

TEST(ActionResults, AFileHoldsWhatTheActionLeftOnlyWithTheSameContent) {
  const test::TempDir dir;
  const std::string file = dir / "server.ini";
  test::WriteFile(file, "[server]\nport=1\n");
  // kHash and the size are that content's, from sha256sum and wc -c.
  action_results::Result left;
  left.written = true;
  left.origin = Origin::kMade;
  left.hash = kHash;
  left.size = 16;
  EXPECT_TRUE(action_results::StillHolds(left, file, /*unfinished=*/false));
  test::WriteFile(file, "[server]\nport=2\n");
  EXPECT_FALSE(action_results::StillHolds(left, file, /*unfinished=*/false));
  EXPECT_FALSE(action_results::StillHolds(left, dir / "missing", /*unfinished=*/true));
}

TEST(ActionResults, ACommitCarriesTheLowerLevelsLinesToItsOwn) {
  const test::TempDir install_data;
  test::WriteFile(
      install_data / "1.0/ActionResults.txt",
      std::string{"R\tTARGET_PATH\ta\tmade\t"} + kHash + "\t1\t600\nT\tTARGET_PATH\ta_TmpTxtW\n");
  test::WriteFile(install_data / "1.1/ActionResults.txt", "W\tTARGET_PATH\tb\tsaved\n");
  const Results before = action_results::Read(ZORInsIO::Path{install_data.path()});
  action_results::CarryOver(ZORInsIO::Path{install_data.path()}, "1.1");
  std::remove((install_data / "1.0/ActionResults.txt").c_str());
  const Results after = action_results::Read(ZORInsIO::Path{install_data.path()});
  EXPECT_EQ(after.working_copies, before.working_copies);
  ASSERT_EQ(after.files.size(), 2u);
  const auto& a = after.files.at({"TARGET_PATH", "a"});
  EXPECT_EQ(std::make_tuple(a.written, a.hash, a.size, a.mode, a.origin),
            std::make_tuple(true, std::string{kHash}, std::uint64_t{1}, 0600u, Origin::kMade));
  EXPECT_EQ(after.files.at({"TARGET_PATH", "b"}).origin, Origin::kSaved);
}

}  // namespace
