// Which traces are enabled, and where their lines go.
//
// An option line routes trace names to one destination. Its long form is
//
//   --name NAME... (-o | -e | --file FILE) [--local-time] [-n]
//       [--rotate-file-count N] [--rotate-file-size BYTES]
//
// and its short form is these words, in any order:
//
//   -O, -E, -FFILE, -SNAME   the destination: standard output, standard error, file, system log
//   NAME...                  the traces
//   -In, -Ln                 only levels from n on; only levels below n
//   -Mn                      the file is a ring of n bytes
//   -N, --local-time         the traces are inactive; stamps are in local time
//
// The variable ZORSysTrace holds lines of either form, separated by one of ",;:|". Option files
// hold lines of the short form; they are named "OPFILE.*" or ".option*" and end with a digit from 1
// to 9.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kCommonTraceName[] = "COMMON";

struct ZORSysTraceSettings {
  static constexpr char kStandardOutput[] = "STDOUT";
  static constexpr char kStandardError[] = "STDERR";
  static constexpr char kCommonOutput[] = "STDOUT_COMMON";
  static constexpr int kLevelLimit = 1024;

  bool Holds(std::string_view trace_name) const;

  std::string name;  // One of the three above, or a file name.
  bool is_system_log = false;
  std::vector<std::string> trace_names{};
  bool active = true;
  bool local_time = false;
  int lower_level = 0;
  int upper_level = kLevelLimit;
  int ring_size = 0;
  std::uint64_t rotation_size = 0;  // A file rotates when both are set.
  std::uint64_t rotation_count = 0;
};

// Starts with "COMMON" routed to the standard output. A trace name belongs to one destination. What
// a failing call has applied before the failure stays.
class ZORSysTraceConfiguration {
 public:
  ZORSysTraceConfiguration();

  // Tries these until one succeeds: `short_line` (which may be null), the variable ZORSysTrace, the
  // option files in the folder that VEKTraDecDir or HOME names, or else in /tmp. An option file
  // that another user could have placed or changed is ignored.
  void Read(const char* short_line);

  bool AddShortLine(std::string_view line);
  // Stops at the first line that fails.
  bool AddLines(std::string_view lines);
  void AddOptionFiles(const std::string& folder);

  const std::vector<ZORSysTraceSettings>& destinations() const { return destinations_; }

 private:
  bool AddLine(std::string_view line);
  ZORSysTraceSettings* FindOrAdd(std::string_view name, bool is_system_log = false);
  bool Route(std::string_view trace_name, ZORSysTraceSettings& destination);

  std::vector<ZORSysTraceSettings> destinations_;
};
