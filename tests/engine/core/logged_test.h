// A test that runs with the logs switched on, inside a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/logs/loggers.h"
#include "tests/support/files.h"

namespace test {

class LoggedTest : public testing::Test {
 protected:
  LoggedTest() {
    setenv("TEMP", folder_.path().c_str(), 1);
    for (const char* log : {"Everything", "Action", "Env", "Error"}) SetSwitch(log, "f");
    ZORInsLoggers::StartLoggers();
  }
  ~LoggedTest() override { ZORInsLoggers::StopLoggers(); }

  static void SetSwitch(const std::string& name, const std::string& value) {
    setenv(("ZORAdmInstDebug" + name).c_str(), value.c_str(), 1);
  }
  static std::string ReadLog(const std::string& name) {
    return ReadFile(ZORInsLoggers::GetLogFolder() + '/' + name);
  }

  const TempDir folder_;
};

}  // namespace test
