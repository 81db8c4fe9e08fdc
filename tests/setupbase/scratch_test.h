// The fixture for tests that create, change and delete files.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace test {

// Runs a test inside an empty working folder, without root's rights and with the umask 022.
class ScratchTest : public testing::Test {
 protected:
  ScratchTest() {
    umask(022);
    if (chdir(folder_.path().c_str()) != 0) throw std::runtime_error{"Cannot enter the folder"};
  }
  ~ScratchTest() override {
    Shell("chmod -R u+rwx .");
    EXPECT_EQ(chdir("/"), 0);
  }

  // The output of a command that has to succeed.
  static std::string Shell(const std::string& command) {
    // The shell is given the real identity, so under root it would hand out root's files.
    const std::string as_us = geteuid() == getuid()
                                  ? ""
                                  : "setpriv --reuid=" + std::to_string(geteuid()) +
                                        " --regid=" + std::to_string(getegid()) + " --keep-groups ";
    const CommandResult result = RunCommand(as_us + "sh -e <<'END'\n" + command + "\nEND");
    EXPECT_EQ(result.exit_code, 0) << command;
    return result.output;
  }

  // Every path below `folder`, sorted, each followed by a space.
  static std::string Listing(const std::string& folder = ".") {
    const std::string list = R"(find -mindepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')";
    return Shell("cd " + folder + '\n' + list);
  }

  static struct stat StatusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status;
  }
  static mode_t ModeOf(const std::string& path) { return StatusOf(path).st_mode & ALLPERMS; }
  // In nanoseconds.
  static std::int64_t ModificationTime(const std::string& path) {
    constexpr std::int64_t kPerSecond = 1'000'000'000;
    const timespec time = StatusOf(path).st_mtim;
    return time.tv_sec * kPerSecond + time.tv_nsec;
  }

 private:
  TempDir folder_;
  ScopedUnprivileged unprivileged_{folder_.path()};
};

}  // namespace test
