#include "system/trace/configuration.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/files.h"

namespace {

// The destinations beside the default one, with those settings that are not the default.
std::string Describe(const ZORSysTraceConfiguration& configuration) {
  std::string text;
  const auto add = [&text](const char* label, long value, long usual) {
    if (value != usual) text += ' ' + (label + std::to_string(value));
  };
  for (const ZORSysTraceSettings& settings : configuration.destinations()) {
    if (settings.name == "STDOUT_COMMON") continue;
    text += '[' + settings.name + ':';
    for (const std::string& name : settings.trace_names) text += ' ' + name;
    add("system=", settings.is_system_log, false);
    add("active=", settings.active, true);
    add("local=", settings.local_time, false);
    add("from=", settings.lower_level, 0);
    add("below=", settings.upper_level, 1024);
    add("ring=", settings.ring_size, 0);
    add("size=", settings.rotation_size, 0);
    add("count=", settings.rotation_count, 0);
    text += ']';
  }
  return text;
}

TEST(TraceConfiguration, ReadsBothFormsOfLines) {
  const struct {
    const char* lines;
    bool succeeds;
    const char* expected;
  } cases[] = {
      {"--name HTTP NET -e --local-time", true, "[STDERR: HTTP NET local=1]"},
      {"--name A -on B ", true, "[STDOUT: A B active=0]"},
      {"--name A --file \"a b\" --rotate-file-count 3 --rotate-file-size 1000", true,
       "[a b: A size=1000 count=3]"},
      {"--name A --file t --rotate-file-size -5 --rotate-file-count", true, "[t: A]"},
      {"-Ftrace.txt HTTP -L10 -I2", true, "[trace.txt: HTTP from=2 below=10]"},
      {"A -fring -M99999 -L5000 -I-3 -N --local-time", true,
       "[ring: A active=0 local=1 ring=8192]"},
      {"-e A;;-Slog B|-E C A", true, "[STDERR: A C][log: B system=1]"},
      {"-O A;-E A B;-Fnever C", false, "[STDOUT: A][STDERR: B]"},
      {"-O A;--name A --file t", false, "[STDOUT: A][t:]"},
      {"A B -", false, ""},
      {"-o --name", true, "[STDOUT:]"},
      {"", false, ""},
  };
  for (const auto& [lines, succeeds, expected] : cases) {
    ZORSysTraceConfiguration configuration;
    EXPECT_EQ(configuration.AddLines(lines), succeeds) << lines;
    EXPECT_EQ(Describe(configuration), expected) << lines;
  }
}

TEST(TraceConfiguration, HoldsSixteenDestinations) {
  ZORSysTraceConfiguration configuration;
  for (int number = 2; number <= 17; ++number)
    EXPECT_EQ(configuration.AddShortLine("-F" + std::to_string(number)), number <= 16);
}

TEST(TraceConfiguration, TakesTheFirstSourceThatSucceeds) {
  const test::TempDir folder;
  test::WriteFile(folder / "opfile.trace1", "nonsense\n-E FIRST\n-E LAST");
  test::WriteFile(folder / ".optionfile9", "-O DOTTED\n");
  for (const char* ignored : {"OPFILE.trace", "OPFILE.trace0", "other1"})
    test::WriteFile(folder / ignored, "-E IGNORED\n");
  setenv("VEKTraDecDir", folder.path().c_str(), true);
  const auto read = [](const char* given, const char* variable) {
    setenv("ZORSysTrace", variable, true);
    ZORSysTraceConfiguration configuration;
    configuration.Read(given);
    return Describe(configuration);
  };
  EXPECT_EQ(read("-E GIVEN", "-E VARIABLE"), "[STDERR: GIVEN]");
  EXPECT_EQ(read("nonsense", "-E VARIABLE"), "[STDERR: VARIABLE]");
  EXPECT_EQ(read(nullptr, ""), "[STDOUT: DOTTED][STDERR: FIRST LAST]");
}

TEST(TraceConfiguration, ReadsOnlyOptionFilesThatNoOtherUserCouldHavePlaced) {
  namespace fs = std::filesystem;
  constexpr fs::perms kWorldWritableSticky = fs::perms::all | fs::perms::sticky_bit;
  const auto give_to_nobody = [](const std::string& file) {
    ASSERT_EQ(chown(file.c_str(), getpwnam("nobody")->pw_uid, -1), 0);
  };
  const struct {
    const char* name;
    bool needs_root;
    fs::perms folder_mode;
    std::function<void(const std::string& file)> prepare;
    const char* expected;
  } cases[] = {
      {"own file", false, fs::perms::owner_all, [](const std::string&) {}, "[STDERR: A]"},
      {"own file writable by its group, in a private folder", false, fs::perms::owner_all,
       [](const std::string& file) {
         fs::permissions(file, fs::perms::group_write, fs::perm_options::add);
       },
       "[STDERR: A]"},
      {"file of another user", true, kWorldWritableSticky, give_to_nobody, ""},
      {"link to an own file", false, fs::perms::owner_all,
       [](const std::string& file) {
         fs::rename(file, file + ".target");
         fs::create_symlink(file + ".target", file);
       },
       ""},
      {"file writable by anybody", false, fs::perms::owner_all,
       [](const std::string& file) { fs::permissions(file, fs::perms::all); }, ""},
      {"file writable by its group, in a folder anybody may write to", false, kWorldWritableSticky,
       [](const std::string& file) {
         fs::permissions(file, fs::perms::group_write, fs::perm_options::add);
       },
       ""},
  };
  for (const auto& [name, needs_root, folder_mode, prepare, expected] : cases) {
    if (needs_root && geteuid() != 0) continue;
    const test::TempDir folder;
    const std::string file = folder / "OPFILE.trace1";
    test::WriteFile(file, "-E A\n");
    prepare(file);
    fs::permissions(folder.path(), folder_mode);
    setenv("VEKTraDecDir", folder.path().c_str(), true);
    setenv("ZORSysTrace", "", true);
    ZORSysTraceConfiguration configuration;
    configuration.Read(nullptr);
    EXPECT_EQ(Describe(configuration), expected) << name;
  }
}

}  // namespace
