#include "tests/bundles/bundle_fixture.h"

#include <cstdlib>
#include <memory>
#include <set>

#include "platform/bundles/bundle_handler.h"

BundleTest::BundleTest() { unsetenv("VEKBundleFMPath"); }

void BundleTest::UseMarker(const std::string& filters) {
  test::WriteFile(elsewhere_ / "marker.xml", "<a><b>" + filters + "</b></a>");
  marker_.Set((elsewhere_ / "marker.xml").c_str());
}

HRESULT BundleTest::Initialize(bool new_bundle) {
  return ZORSysRscBundleInitialize(&factory_, ZORSysPath{bundle_.c_str()}, nullptr,
                                   marker_.IsValid() ? &marker_ : nullptr, new_bundle);
}

HRESULT BundleTest::Open(void** entry, std::string_view name, unsigned size) {
  return ZORSysRscBundleEntryOpen(factory_, entry, PathOf(name), /*runtime=*/1, size,
                                  /*replace=*/true, /*compress=*/true);
}

HRESULT BundleTest::Put(std::string_view name, const std::string& content) {
  void* entry = nullptr;
  if (const HRESULT result = Open(&entry, name); Failed(result)) return result;
  EXPECT_EQ(ZORSysRscBundleEntryWrite(entry, content.data(), content.size(), nullptr), kOk);
  return ZORSysRscBundleEntryClose(&entry);
}

void BundleTest::Create(const Contents& contents) {
  ASSERT_EQ(Initialize(/*new_bundle=*/true), kOk);
  for (const auto& [name, content] : contents) ASSERT_EQ(Put(name, content), kOk);
  ASSERT_EQ(Finalize(), kOk);
}

BundleTest::Contents BundleTest::ReadBack() const {
  ZORSysBundleHandlerImpl reader;
  std::unique_ptr<ZORSysBundleIndexTable> index;
  if (Failed(reader.OpenBundle(bundle_)) || Failed(reader.GetCopyOfIndexTable(&index))) {
    ADD_FAILURE() << "the bundle does not open";
    return {};
  }
  Contents contents;
  std::multiset<std::string> listed, indexed;
  std::uint64_t used = BundleHeader::kSize;
  for (const ZORSysIndexEntry* entry : index->GetEntries()) {
    const auto& [folder, name] = entry->GetPath();
    ByteBuffer content;
    EXPECT_EQ(reader.GetContentForIndex(content, *entry), kOk) << name;
    if (IsListFile(folder, name)) {
      ByteReader records{content.view()};
      for (int left = records.Take<int>(); left > 0; --left, records.Take<int>())
        listed.insert(name + "/" + std::string{records.TakeCountedText()});
    } else {
      indexed.insert(ListFileNameOfFolder(folder) + "/" + name);
      contents[entry->GetPath().Joined()] = content.view();
      used += entry->GetCompSize();
    }
  }
  EXPECT_EQ(listed, indexed);
  EXPECT_EQ(used, reader.GetListFileOffset()) << "gaps";
  return contents;
}
