// A bundle in a scratch folder, written through the C interface and read through the reader.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "bundles/bundle_api.h"
#include "system/paths/path.h"
#include "tests/support/files.h"

class BundleTest : public testing::Test {
 protected:
  using Contents = std::map<std::string, std::string>;

  BundleTest();
  ~BundleTest() override { Finalize(); }

  ZORSysPath PathOf(std::string_view name) const { return ZORSysPath{(root_ / name).c_str()}; }

  // From now on Initialize uses a marker file with these filter elements.
  void UseMarker(const std::string& filters);

  HRESULT Initialize(bool new_bundle = false);
  HRESULT Finalize() { return ZORSysRscBundleFinalize(&factory_); }
  HRESULT Open(void** entry, std::string_view name, unsigned size = 0);
  HRESULT Put(std::string_view name, const std::string& content);
  void Create(const Contents& contents);

  // What the bundle file holds. Also checks that it has no gaps and that its list files are right.
  Contents ReadBack() const;

  const test::TempDir root_;
  const test::TempDir elsewhere_;
  const std::string bundle_ = root_ / "res.ZORRsc";
  ZORSysPath marker_;
  void* factory_ = nullptr;
};
