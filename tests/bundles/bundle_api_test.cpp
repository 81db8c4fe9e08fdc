#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/bundles/resources.h"
#include "system/paths/errors.h"
#include "tests/bundles/bundle_fixture.h"

namespace {

using BundleApi = BundleTest;

TEST_F(BundleApi, OpeningTellsExclusionFromFailure) {
  Create({{"a", "old"}});
  ASSERT_EQ(symlink(root_.path().c_str(), (root_ / "alias").c_str()), 0);
  ASSERT_EQ(Initialize(), kOk);
  // A refusal of a name that the caller can spell is noted behind the code, for its message.
  const std::string kNotAnEntry = "\" cannot be an entry of the bundle: ";
  const struct {
    std::string name;
    int runtime;
    unsigned size;
    HRESULT result;
    std::string refusal;
  } cases[] = {
      {"a", 1, 0, kBundleEntryExists, ""},
      {"b", 0, 0, kBundleFileExcluded, ""},
      {"../b", 1, 0, kBundleFileExcluded, ""},
      {"res.ZORRsc", 1, 0, kBundleFileExcluded, ""},
      {"alias/res.ZORRsc", 1, 0, kBundleFileExcluded, ""},
      {"~res.ZORRsc.new", 1, 0, kBundleFileExcluded, ""},
      {"?#b", 1, 0, kFail,
       kNotAnEntry + "a name that begins with \"?#\" is that of the list of a folder's entries, "
                     "which the bundle keeps under it; rename the file"},
      {"..\\..\\x/b", 1, 0, kFail, kNotAnEntry + "its folder leads out of the bundle's folder"},
      {"\xff", 1, 0, kFail, ""},
      {std::string(1100, 'b'), 1, 0, kFail, ""},
      {"b", 1, 0xFFFFFFFF, kFail, ""},
  };
  for (const auto& [name, runtime, size, result, refusal] : cases) {
    void* entry = &entry;
    const HRESULT opened =
        ZORSysRscBundleEntryOpen(factory_, &entry, PathOf(name), runtime, size, false, false);
    EXPECT_EQ(opened, result) << name;
    EXPECT_EQ(entry, nullptr);
    const std::optional<ZORSysFailure> failure = ZORSysFailureBehind(opened);
    EXPECT_EQ(failure ? failure->refusal : "",
              refusal.empty() ? "" : '"' + PathOf(name).Utf8() + refusal)
        << name;
  }
  EXPECT_EQ(Put("RES.zorrsc", "1"), kOk);
  EXPECT_EQ(Put("d\\e/?#f", "2"), kOk);
  ASSERT_EQ(Finalize(), kOk);
  EXPECT_EQ(ReadBack(), (Contents{{"a", "old"}, {"RES.zorrsc", "1"}, {"d/e/?#f", "2"}}));
}

TEST_F(BundleApi, KeepsOnlyEntriesThatWereWrittenAndClosed) {
  ASSERT_EQ(Initialize(), kOk);
  void* entry = nullptr;
  unsigned total = 0;
  Open(&entry, "pieces", 2);
  ZORSysRscBundleEntryWrite(entry, "abc", 3, &total);
  ZORSysRscBundleEntryWrite(entry, "defg", 4, &total);
  EXPECT_EQ(total, 7u);
  EXPECT_EQ(ZORSysRscBundleEntryClose(&entry), kOk);
  EXPECT_EQ(ZORSysRscBundleEntryClose(&entry), kFail);
  Put("empty", "");

  Open(&entry, "unwritten");
  EXPECT_EQ(ZORSysRscBundleEntryClose(&entry), kOk);
  Open(&entry, "negative");
  ZORSysRscBundleEntryWrite(entry, "a", 1, nullptr);
  EXPECT_EQ(ZORSysRscBundleEntryWrite(entry, "a", -1, nullptr), kFail);
  EXPECT_EQ(ZORSysRscBundleEntryClose(&entry), kFail);

  Open(&entry, "unclosed", 1);
  ZORSysRscBundleEntryWrite(entry, "a", 1, nullptr);
  EXPECT_EQ(ZORSysRscBundleEntryDelete(factory_, "unclosed"), kFail);
  ASSERT_EQ(Finalize(), kOk);
  EXPECT_EQ(ZORSysRscBundleEntryClose(&entry), kFail);
  EXPECT_EQ(ReadBack(), (Contents{{"pieces", "abcdefg"}, {"empty", ""}}));
}

TEST_F(BundleApi, ReportsFilesThatItCouldNotRead) {
  test::WriteFile(root_ / "bin/tool", "abc");
  test::WriteFile(root_ / "huge", "");
  std::filesystem::resize_file(root_ / "huge", 0x100000001);
  ASSERT_EQ(Initialize(), kOk);
  for (const char* name : {"bin/tool", "missing", "huge"}) {
    void* entry = nullptr;
    Open(&entry, name, /*size=*/1);
    EXPECT_EQ(ZORSysRscBundleEntryWrite(entry, PathOf(name)), kOk);
    EXPECT_EQ(ZORSysRscBundleEntryClose(&entry), kOk);
  }

  std::map<std::string, HRESULT> failures;
  for (ZORSysRscResult** result = ZORSysRscBundleGetResults(factory_, nullptr); *result; ++result)
    failures[(*result)->text()] = (*result)->code();
  EXPECT_EQ(failures,
            (decltype(failures){{root_ / "missing", kNotFound}, {root_ / "huge", kFail}}));
  unsigned count = 1;
  EXPECT_EQ(ZORSysRscBundleGetResults(factory_, &count), nullptr);
  EXPECT_EQ(count, 0u);

  ZORSysRscBundleEntryInfo info;
  EXPECT_EQ(ZORSysRscBundleEntryGetInfo(factory_, "missing", info), kNotFound);
  ASSERT_EQ(ZORSysRscBundleEntryGetInfo(factory_, (root_ / "bin/tool").c_str(), info), kOk);
  EXPECT_EQ(info.raw_size, 3);
  EXPECT_TRUE(info.lib);
  EXPECT_EQ(std::string(info.checksum, info.checksum + 4), "\xba\x78\x16\xbf");
}

TEST_F(BundleApi, ReplacesTheRightEntryUnderARelativeRoot) {
  Create({{"a", "top"}, {"up/a", "nested"}});
  ASSERT_EQ(symlink(root_.path().c_str(), (elsewhere_ / "up").c_str()), 0);
  ASSERT_EQ(chdir(elsewhere_.path().c_str()), 0);
  const char* const no_marker = nullptr;
  ASSERT_EQ(ZORSysRscBundleInitialize(ZORSysPath{"up/res.ZORRsc"}, nullptr, no_marker, 0), kOk);
  void* entry = nullptr;
  ASSERT_EQ(ZORSysRscBundleEntryOpen(&entry, ZORSysPath{"up/a"}, 1, 0, true, false), kOk);
  ZORSysRscBundleEntryWrite(entry, "new", 3, nullptr);
  ZORSysRscBundleEntryClose(&entry);
  ASSERT_EQ(chdir("/"), 0);
  ASSERT_EQ(ZORSysRscBundleFinalize(), kOk);
  EXPECT_EQ(ReadBack(), (Contents{{"a", "new"}, {"up/a", "nested"}}));
}

TEST_F(BundleApi, InitialisingAgainKeepsOrFinishesTheFirstBundle) {
  ASSERT_EQ(Initialize(), kOk);
  Put("a", "1");
  EXPECT_EQ(Initialize(), kOk);
  Put("b", "2");
  EXPECT_EQ(Initialize(/*new_bundle=*/true), kOk);
  EXPECT_EQ(ReadBack(), (Contents{{"a", "1"}, {"b", "2"}}));
  // A new bundle without entries is no bundle.
  EXPECT_EQ(Finalize(), kOk);
  EXPECT_TRUE(std::filesystem::is_empty(root_.path()));
}

TEST_F(BundleApi, NeverWaitsForMemoryThatNoJobWillFree) {
  constexpr unsigned kOverHalfTheLimit = 510'000'000;
  UseMarker("<filter relativepath='' secable='sec'/>");
  ASSERT_EQ(Initialize(), kOk);
  void* entries[3] = {};
  const char* const names[] = {"a.sec", "b", "c"};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Open(&entries[i], names[i], kOverHalfTheLimit), kOk);
  // Over the limit still, each waits only for the entries that the jobs hold.
  for (const char* const name : {"d", "e"}) {
    void* entry = nullptr;
    ASSERT_EQ(Open(&entry, name, 1), kOk);
    ZORSysRscBundleEntryWrite(entry, "y", 1, nullptr);
    ASSERT_EQ(ZORSysRscBundleEntryClose(&entry), kOk);
  }
  for (void*& entry : entries) {
    ZORSysRscBundleEntryWrite(entry, "x", 1, nullptr);
    ZORSysRscBundleEntryClose(&entry);
  }
  ASSERT_EQ(Finalize(), kOk);
  EXPECT_EQ(ReadBack().size(), 5u);
}

TEST_F(BundleApi, TakesEntriesFromSeveralThreads) {
  ASSERT_EQ(Initialize(), kOk);
  Contents expected;
  std::vector<std::jthread> writers;
  for (int i = 0; i < 64; ++i) {
    const std::string name = "d/" + std::to_string(i);
    void* entry = nullptr;
    ASSERT_EQ(Open(&entry, name, 1), kOk);
    writers.emplace_back(
        [entry, content = expected[name] = std::string(i * 99, 'a' + i)]() mutable {
          ZORSysRscBundleEntryWrite(entry, content.data(), content.size(), nullptr);
          ZORSysRscBundleEntryClose(&entry);
        });
  }
  writers.clear();
  ASSERT_EQ(Finalize(), kOk);
  EXPECT_EQ(ReadBack(), expected);
}

TEST_F(BundleApi, AReaderKeepsItsViewWhileTheBundleIsUpdated) {
  Create({{"x", "root"}, {"d/x", std::string(500, 'a') + "end"}});
  ZORSysRscHandle* handle = nullptr;
  ASSERT_EQ(ZORSysRscInitializeEx(root_.path(), "res.ZORRsc", &handle), kOk);
  ASSERT_EQ(Initialize(), kOk);
  Put("x", "changed");
  ZORSysRscBundleEntryDelete(factory_, "d/x");
  ASSERT_EQ(Finalize(), kOk);

  ZORSysRscResource* resource = nullptr;
  EXPECT_EQ(ZORSysRscOpenEx(handle, &resource, nullptr, "?#d"), kNotFound);
  for (const auto& [folder, path] : Contents{{"", "x"}, {".", "x"}, {"/d", "d/x"}}) {
    ZORSysRscSearchPath search;
    search.Add("absent");
    search.Add(folder);
    ASSERT_EQ(ZORSysRscOpenEx(handle, &resource, &search, "x"), kOk);
    ZORSysRscStat stat;
    std::string found;
    ZORSysRscGetInfo(resource, stat, &found);
    EXPECT_EQ(found, path);
    std::string content(stat.size, '?');
    EXPECT_EQ(ZORSysRscRead(resource, content.data(), 2), kOk);
    EXPECT_EQ(ZORSysRscRead(resource, content.data() + 2, stat.size - 2), kOk);
    EXPECT_EQ(ZORSysRscRead(resource, content.data(), 1), kFail);
    EXPECT_EQ(content, path == "x" ? "root" : std::string(500, 'a') + "end");
    ZORSysRscClose(&resource);
  }
  EXPECT_EQ(ZORSysRscFinalizeEx(&handle), kOk);
}

}  // namespace
