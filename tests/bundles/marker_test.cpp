#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "bundles/marker_api.h"
#include "system/paths/errors.h"
#include "tests/bundles/bundle_fixture.h"

namespace {

constexpr int kExcluded = -1;

class Marker : public BundleTest {
 protected:
  int FlagsOf(const ZORSysPath& file, const ZORSysPath* root) {
    void* marker = nullptr;
    EXPECT_EQ(ZORSysRscMarkerOpen(&marker, marker_, root), kOk);
    int flags = kExcluded;
    const HRESULT result = ZORSysRscMarkerRead(&flags, file, marker);
    EXPECT_EQ(result, flags == kExcluded ? kBundleFileExcluded : kOk);
    ZORSysRscMarkerClose(&marker);
    return flags;
  }
};

TEST_F(Marker, AppliesTheFilterOfTheFilesOwnFolder) {
  std::string filters = R"(
      <filter relativepath='res\icons' included='png svg  gif' excluded='svg' secable='png'/>
      <filter relativepath='res/icons'/>
      <filter relativepath='res/aZ' excluded='??'/>
      <filter relativepath='os/bin'/>
      <deeper><filter relativepath='deep'/></deeper>)";
  for (int i = 0; i < 600; ++i) filters += "<filter relativepath='n" + std::to_string(i) + "'/>";
  UseMarker(filters);
  const std::pair<const char*, int> cases[] = {
      {"res/icons/a.png", kFileIncluded | kFileSecable},
      {"res/icons/a.PNG", kExcluded},
      {"res/icons/a.svg", kExcluded},
      {"res/icons/a.gif", kExcluded},
      {"res/icons/sub/a.png", kExcluded},
      {"res/aZ/a.txt", 0},
      {"res/aZ/README", kExcluded},
      {"res/b5/a.txt", kExcluded},  // Has the same hash as res/aZ.
      {"os/bin/a", kFileLib},
      {"deep/a", kExcluded},
      {"n599/a", 0},
      {"../n599/a", kExcluded},
  };
  const ZORSysPath root = PathOf("");
  for (const auto& [name, flags] : cases) EXPECT_EQ(FlagsOf(PathOf(name), &root), flags) << name;
}

TEST_F(Marker, MatchesBySubstringWithoutARoot) {
  UseMarker("<filter relativepath='res' secable='x'/><filter relativepath='res/cabinet'/>");
  const std::pair<const char*, int> cases[] = {{"/r/res/sub/a.x", kFileSecable},
                                               {"/r/res/cabinet/a.x", kFileLib},
                                               {"res/a.x", kFileSecable},
                                               {"r/res/a.x", kExcluded}};
  for (const auto& [path, flags] : cases)
    EXPECT_EQ(FlagsOf(ZORSysPath{path}, nullptr), flags) << path;
}

TEST_F(Marker, ABadMarkerFileLeavesTheBundleAlone) {
  Create({{"a", "old"}});
  for (const char* filters : {"<filter relativepath='a'>", "<filter secable='png'/>"}) {
    UseMarker(filters);
    EXPECT_LT(Initialize(/*new_bundle=*/true), 0) << filters;
  }
  EXPECT_EQ(ZORSysRscObbCreate(PathOf(""), PathOf("res.ZORRsc"), "/nowhere:/nor/here"), kFail);
  EXPECT_EQ(ReadBack(), (Contents{{"a", "old"}}));
}

// The engine words a failure by what is noted behind its code, which stays the one callers know.
TEST_F(Marker, AMarkerFileThatCannotBeReadIsNamedWithTheReason) {
  const std::string folder = elsewhere_.path();
  const std::string missing = elsewhere_ / "none.xml";
  const std::string malformed = elsewhere_ / "marker.xml";
  const struct {
    std::function<void()> give;
    std::string sentence;
  } cases[] = {
      {[&] { marker_.Set(missing.c_str()); },
       "The marker file \"" + missing + "\" cannot be read (stat: No such file or directory)"},
      {[&] { marker_.Set(folder.c_str()); },
       "The marker file \"" + folder + "\" is not a regular file"},
      {[&] { UseMarker("<filter secable='png'/>"); },
       "The marker file \"" + malformed +
           "\" cannot be read: it is no well-formed XML, or one of its filters lacks its "
           "relativepath"}};
  for (const auto& [give, sentence] : cases) {
    give();
    const HRESULT result = Initialize(/*new_bundle=*/true);
    EXPECT_LT(result, 0) << sentence;
    const std::optional<ZORSysFailure> failure = ZORSysFailureBehind(result);
    EXPECT_EQ(failure ? failure->refusal : "", sentence);
  }
  // Named by the environment, whatever the caller names.
  setenv("VEKBundleFMPath", missing.c_str(), 1);
  const HRESULT result = Initialize(/*new_bundle=*/true);
  unsetenv("VEKBundleFMPath");
  const std::optional<ZORSysFailure> failure = ZORSysFailureBehind(result);
  EXPECT_EQ(
      failure ? failure->refusal : "",
      "The marker file \"" + missing +
          "\", which VEKBundleFMPath names, cannot be read (stat: No such file or directory)");
}

TEST_F(Marker, IsFoundUnderTheRootsUnlessTheEnvironmentNamesOne) {
  test::WriteFile(root_ / "a.png", "1");
  test::WriteFile(root_ / "b.gif", "2");
  test::WriteFile(elsewhere_ / "tools/config/BundleFilesMarker.xml",
                  "<a><b><filter relativepath='' included='png'/></b></a>");
  const std::string roots = "/nowhere:" + elsewhere_.path() + ",/nor/here";
  ASSERT_EQ(ZORSysRscObbCreate(PathOf(""), PathOf("res.ZORRsc"), roots.c_str()), kOk);
  EXPECT_EQ(ReadBack(), (Contents{{"a.png", "1"}}));

  UseMarker("<filter relativepath='' included='gif'/>");
  setenv("VEKBundleFMPath", marker_.Utf8().c_str(), 1);
  marker_ = {};
  ASSERT_EQ(ZORSysRscObbCreate(PathOf(""), PathOf("res.ZORRsc"), roots.c_str()), kOk);
  EXPECT_EQ(ReadBack(), (Contents{{"b.gif", "2"}}));
  ASSERT_EQ(Initialize(), kOk);
  EXPECT_EQ(Put("c.png", "3"), kBundleFileExcluded);
}

// Each way of naming a marker, given a pipe, answers within a second instead of waiting for a
// writer. One that waits is let go by opening the pipe's other end.
TEST_F(Marker, APipeIsNoMarkerFile) {
  const std::string pipe = elsewhere_ / "tools/config/BundleFilesMarker.xml";
  std::filesystem::create_directories(elsewhere_ / "tools/config");  // The roots' marker.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const ZORSysPath pipe_path{pipe.c_str()};
  const ZORSysPath root = PathOf("");
  const std::string roots = "/nowhere:" + elsewhere_.path();
  const auto marker_open = [&](auto where) {
    void* marker = nullptr;
    return ZORSysRscMarkerOpen(&marker, where, &root);
  };
  const std::pair<const char*, std::function<HRESULT()>> ways[] = {
      {"path", [&] { return marker_open(pipe_path); }},
      {"roots", [&] { return marker_open(roots.c_str()); }},
      {"environment",
       [&] {
         setenv("VEKBundleFMPath", pipe.c_str(), 1);
         const HRESULT result = Initialize(/*new_bundle=*/true);
         unsetenv("VEKBundleFMPath");
         return result;
       }},
      {"expansion roots",
       [&] { return ZORSysRscObbCreate(PathOf(""), PathOf("res.ZORRsc"), roots.c_str()); }}};
  for (const auto& [way, call] : ways) {
    auto answer = std::async(std::launch::async, call);
    if (answer.wait_for(std::chrono::seconds{1}) != std::future_status::ready) {
      ADD_FAILURE() << way << " waits";
      close(open(pipe.c_str(), O_WRONLY));
    }
    EXPECT_LT(answer.get(), 0) << way;
  }
}

}  // namespace
