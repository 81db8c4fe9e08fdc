#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bundles/writer/entry.h"
#include "bundles/writer/factory.h"
#include "platform/bundles/bundle_handler.h"
#include "system/paths/errors.h"
#include "tests/bundles/bundle_fixture.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

class BundleUpdate : public BundleTest {
 protected:
  std::string Noise(std::size_t size) {
    std::string bytes(size, 0);
    for (char& byte : bytes) byte = static_cast<char>(random_());
    return bytes;
  }

  // One session of random additions, replacements and deletions over few names.
  void Churn(Contents& model) {
    const char* const folders[] = {"", "a/", "a/b/"};
    ASSERT_EQ(Initialize(), kOk);
    for (int steps = random_() % 12; steps > 0; --steps) {
      std::string name = folders[random_() % 3] + std::to_string(random_() % 3);
      name += random_() % 2 ? ".sec" : ".txt";
      if (random_() % 3 == 0) {
        ASSERT_EQ(ZORSysRscBundleEntryDelete(factory_, name.c_str()),
                  model.erase(name) ? kOk : kNotFound);
        continue;
      }
      const std::string choices[] = {"", Noise(random_() % 300), std::string(random_() % 900, 'z')};
      ASSERT_EQ(Put(name, model[name] = choices[random_() % 3]), kOk);
    }
    ASSERT_EQ(Finalize(), kOk);
  }

  void UseSecableMarker() {
    UseMarker(
        "<filter relativepath='' secable='sec'/><filter relativepath='a' secable='sec'/>"
        "<filter relativepath='a/b' secable='sec'/>");
  }

  long FilesInRoot() const { return std::distance(fs::directory_iterator{root_.path()}, {}); }

  std::mt19937 random_{7};
};

TEST_F(BundleUpdate, MatchesAModelThroughManySessions) {
  UseSecableMarker();
  Contents model{{"0.txt", "first"}};
  Create(model);
  for (int round = 0; round < 150; ++round) {
    ASSERT_NO_FATAL_FAILURE(Churn(model));
    ASSERT_EQ(ReadBack(), model) << "round " << round;
  }
}

TEST_F(BundleUpdate, CarriesOverASecablePartTooLargeForMemory) {
  UseSecableMarker();
  Contents model{{"0.sec", "small"}, {"large.sec", Noise(5'100'000)}, {"1.txt", "regular"}};
  Create(model);
  for (int round = 0; round < 4; ++round) {
    ASSERT_NO_FATAL_FAILURE(Churn(model));
    ASSERT_TRUE(ReadBack() == model) << "round " << round;
  }
  ZORSysBundleHandlerImpl reader;
  ASSERT_EQ(reader.OpenBundle(bundle_), kOk);
  EXPECT_TRUE(reader.FindResource({"", "large.sec"})->GetIsSecable());
  EXPECT_EQ(FilesInRoot(), 1);
}

TEST_F(BundleUpdate, AFullDiskLeavesTheOldBundle) {
  UseSecableMarker();
  Create({{"a.txt", Noise(1000)}, {"b.sec", Noise(1000)}});
  const std::string before = test::ReadFile(bundle_);
  // The disk fills in the copy, in the new entry, in the old secable part and in the index.
  for (const rlim_t limit : {500, 2500, 3500, 4150}) {
    const test::ScopedFileSizeLimit full_disk{limit};
    HRESULT result = Initialize();
    if (Succeeded(result)) {
      Put("c.txt", Noise(2000));
      result = Finalize();
    }
    // The system's reason, which the file size limit gives as any full disk would.
    EXPECT_EQ(result, ZORSysErrorToResult(EFBIG)) << limit;
    EXPECT_EQ(factory_, nullptr);
    EXPECT_EQ(test::ReadFile(bundle_), before);
    EXPECT_EQ(FilesInRoot(), 1);
  }
}

TEST_F(BundleUpdate, AKillLeavesTheOldBundleAndTheNextUpdateWorks) {
  Create({{"a", "old"}});
  chmod(bundle_.c_str(), 0640);
  const std::string before = test::ReadFile(bundle_);
  const auto update_and_die = [&] {
    Initialize();
    Put("a", Noise(5000));
    ZORSysRscBundleGetResults(factory_, nullptr);
    raise(SIGKILL);
  };
  EXPECT_EXIT(update_and_die(), testing::KilledBySignal(SIGKILL), "");
  EXPECT_EQ(test::ReadFile(bundle_), before);
  EXPECT_EQ(FilesInRoot(), 2);

  ASSERT_EQ(Initialize(), kOk);
  Put("b", "new");
  ASSERT_EQ(Finalize(), kOk);
  EXPECT_EQ(ReadBack(), (Contents{{"a", "old"}, {"b", "new"}}));
  EXPECT_EQ(fs::status(bundle_).permissions(), fs::perms{0640});
  EXPECT_EQ(FilesInRoot(), 1);
}

TEST_F(BundleUpdate, TheEarlierWriterWinsAndTheLaterIsRefused) {
  Create({{"a", "old"}});
  ASSERT_EQ(Initialize(), kOk);
  void* later = nullptr;
  EXPECT_EQ(ZORSysRscBundleInitialize(&later, ZORSysPath{bundle_.c_str()}, nullptr,
                                      static_cast<ZORSysPath*>(nullptr), /*new_bundle=*/true),
            kFileBusy);
  EXPECT_EQ(later, nullptr);
  EXPECT_EQ(ZORSysRscBundleClearLeftover(ZORSysPath{bundle_.c_str()}), kFileBusy);
  ASSERT_EQ(Put("b", "earlier"), kOk);
  ASSERT_EQ(Finalize(), kOk);
  EXPECT_EQ(ReadBack(), (Contents{{"a", "old"}, {"b", "earlier"}}));

  // What a killed writer left is no claim.
  test::WriteFile(root_ / "~res.ZORRsc.new", "unfinished");
  ASSERT_EQ(Initialize(), kOk);
  ASSERT_EQ(Put("c", "next"), kOk);
  ASSERT_EQ(Finalize(), kOk);
  EXPECT_EQ(ReadBack(), (Contents{{"a", "old"}, {"b", "earlier"}, {"c", "next"}}));
  EXPECT_EQ(FilesInRoot(), 1);
}

// For a run that writes no bundle.
TEST_F(BundleUpdate, WhatAKilledWriterLeftIsClearedWithoutWriting) {
  Create({{"a", "old"}});
  const std::string before = test::ReadFile(bundle_);
  test::WriteFile(root_ / "~res.ZORRsc.new", "unfinished");
  EXPECT_EQ(ZORSysRscBundleClearLeftover(ZORSysPath{bundle_.c_str()}), kOk);
  EXPECT_EQ(FilesInRoot(), 1);
  EXPECT_EQ(test::ReadFile(bundle_), before);
  // A missing folder holds nothing, and none is made.
  const fs::path missing = root_ / "missing/res.ZORRsc";
  EXPECT_EQ(ZORSysRscBundleClearLeftover(ZORSysPath{missing.c_str()}), kOk);
  EXPECT_FALSE(fs::exists(missing.parent_path()));
}

// Two writers that update the bundle over and over, each adding names of its own and abandoning
// some of its updates, and a reader beside them: a writer that got the bundle finishes its update
// and keeps it, and the reader never finds the bundle damaged.
TEST_F(BundleUpdate, TwoWritersAndAReaderNeverMeetADamagedBundle) {
  constexpr int kRounds = 300;
  Create({{"a", "old"}});
  std::atomic<bool> writing = true;
  std::atomic<int> damaged_reads = 0;
  std::thread reader{[&] {
    while (writing) {
      ZORSysBundleHandlerImpl bundle;
      if (Failed(bundle.OpenBundle(bundle_))) {
        ++damaged_reads;
        continue;
      }
      ByteBuffer content;
      for (const ZORSysIndexEntry* entry : std::vector{bundle.FindResource({"", "a"})})
        if (entry == nullptr || Failed(bundle.GetContentForIndex(content, *entry))) ++damaged_reads;
    }
  }};
  const auto write = [&](const std::string& writer, Contents& kept) {
    for (int round = 0; round < kRounds; ++round) {
      HRESULT result;
      ZORSysBundleFactory factory{ZORSysPath{bundle_.c_str()}, false, nullptr, nullptr, &result};
      if (result == kFileBusy) continue;
      ASSERT_EQ(result, kOk);
      const std::string name = writer + "/" + std::to_string(round);
      std::unique_ptr<ZORSysBundleEntry> entry;
      ASSERT_EQ(factory.GetBundleEntry(entry, PathOf(name), 1, 0, true), kOk);
      ASSERT_EQ(entry->WriteBundleEntry(name.data(), name.size(), nullptr), kOk);
      ASSERT_EQ(entry->CloseBundleEntry(), kOk);
      if (round % 4 == 0) {
        factory.Abandon();
      } else {
        ASSERT_EQ(factory.FinalizeBundle(), kOk) << name;
        kept[name] = name;
      }
    }
  };
  Contents first, second;
  std::thread other{[&] { write("second", second); }};
  write("first", first);
  other.join();
  writing = false;
  reader.join();

  Contents expected{{"a", "old"}};
  expected.merge(first);
  expected.merge(second);
  EXPECT_EQ(ReadBack(), expected);
  EXPECT_EQ(damaged_reads, 0);
  EXPECT_EQ(FilesInRoot(), 1);
}

TEST_F(BundleUpdate, UpgradesAnOlderVersionAndRefusesANewerOrDamagedOne) {
  const Contents contents{{"a", "1"}, {"d/b", ""}};
  Create(contents);
  const std::string body = test::ReadFile(bundle_).substr(4);
  const std::pair<std::string, HRESULT> refused[] = {
      {"1005" + body, kBundleVersionTooNew}, {"1004" + body.substr(0, 60), kFail}, {"", kFail}};
  for (const auto& [bytes, result] : refused) {
    test::WriteFile(bundle_, bytes);
    EXPECT_EQ(Initialize(), result);
    EXPECT_EQ(test::ReadFile(bundle_), bytes);
  }

  test::WriteFile(bundle_, "1003" + body);
  test::WriteFile(root_ / "~res/mine", "kept");
  EXPECT_LT(Initialize(), 0);
  EXPECT_EQ(test::ReadFile(root_ / "~res/mine"), "kept");
  // What a killed upgrade left carries its mark, and is cleared, unless another user made it.
  test::WriteFile(root_ / "~res/?#rebuild", "");
  if (geteuid() == 0) {
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(lchown((root_ / "~res").c_str(), kNobody, kNobody), 0);
    EXPECT_LT(Initialize(), 0);
    EXPECT_EQ(test::ReadFile(root_ / "~res/mine"), "kept");
    ASSERT_EQ(lchown((root_ / "~res").c_str(), 0, 0), 0);
  }

  ASSERT_EQ(Initialize(), kOk);
  ASSERT_EQ(Finalize(), kOk);
  EXPECT_TRUE(test::ReadFile(bundle_).starts_with("1004"));
  EXPECT_EQ(ReadBack(), contents);
  EXPECT_EQ(FilesInRoot(), 1);
}

TEST_F(BundleUpdate, RefusesToCarryOverAnEntryWhoseStoredDataIsDamaged) {
  UseSecableMarker();
  const Contents contents{{"kept", Noise(40)}, {"a/kept.sec", Noise(40)}, {"doomed", Noise(40)}};
  // Each session damages one entry, then deletes it, replaces it or leaves it.
  const struct {
    std::string damaged;
    bool deleted;
    bool replaced;
  } cases[] = {{"kept", false, false},
               {"a/kept.sec", false, false},
               {"doomed", true, false},
               {"doomed", false, true},
               {"a/kept.sec", true, false}};
  for (const auto& [damaged, deleted, replaced] : cases) {
    Create(contents);
    std::string bytes = test::ReadFile(bundle_);
    const std::size_t place = bytes.find(contents.at(damaged));
    ASSERT_NE(place, std::string::npos);
    bytes[place] ^= 0x5A;
    test::WriteFile(bundle_, bytes);

    ASSERT_EQ(Initialize(), kOk);
    ASSERT_EQ(Put("added", "new"), kOk);
    if (deleted) {
      ASSERT_EQ(ZORSysRscBundleEntryDelete(factory_, damaged.c_str()), kOk);
    }
    if (replaced) {
      ASSERT_EQ(Put(damaged, "replacement"), kOk);
    }
    const bool sound = deleted || replaced;
    EXPECT_EQ(Finalize(), sound ? kOk : kBundleEntryDamaged) << damaged;
    if (!sound) {
      EXPECT_EQ(test::ReadFile(bundle_), bytes) << damaged;
      continue;
    }
    Contents expected = contents;
    expected.erase(damaged);
    expected["added"] = "new";
    if (replaced) expected[damaged] = "replacement";
    EXPECT_EQ(ReadBack(), expected) << damaged;
  }
}

}  // namespace
