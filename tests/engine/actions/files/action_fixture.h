// Runs single actions against a scratch folder, without privileges.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/actions/action.h"
#include "tests/engine/engine_support.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace test {

class ScratchActionTest : public testing::Test {
 protected:
  static std::string Fixed(const std::string& name, const std::string& value,
                           const std::string& type = "Text") {
    return "<" + type + " name='" + name + "'/><Set" + type + " name='" + name + "' value='" +
           value + "' fixed='true'/>";
  }

  static std::shared_ptr<ZORInsAction> MakeAction(const std::string& xml,
                                                  const std::string& feature = kRootFeature) {
    return ZORInsAction::CreateAction(ParseElement(xml), *ZORInsDB::GetInstance()->GetMedia(),
                                      feature, 0);
  }

  // Everything below `folder`, in order, with a blank behind each.
  static std::string List(const std::string& folder) {
    return RunCommand("find " + folder +
                      " -mindepth 1 -printf '%P\\n' | LC_ALL=C sort | tr '\\n' ' '")
        .output;
  }

  TempDir dir_;
  const ScopedUnprivileged unprivileged_{dir_.path()};
  const std::string target_ = dir_ / "target";
};

}  // namespace test
