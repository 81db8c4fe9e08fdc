// The tool's command line.
#pragma once

#include <optional>
#include <vector>

class BundleTrace;

struct ToolOptions {
  // Each is its option letter.
  enum class Command : char {
    kNone = 0,
    kHelp = 'h',
    kBrowse = 'b',
    kPack = 'p',
    kUnpack = 'u',
    kModernize = 'm',
  };

  // Nothing, after a message, when the command line is wrong.
  static std::optional<ToolOptions> Parse(int argc, char** argv, const BundleTrace& trace);

  Command command = Command::kNone;
  bool compress = false;
  bool expansion = false;
  bool force = false;
  bool simul = false;
  bool verbose = false;

  // Null when not given; otherwise they point into the arguments.
  const char* marker_file = nullptr;
  const char* from_dir = nullptr;
  const char* from_file = nullptr;
  const char* to_file = nullptr;
  const char* to_dir = nullptr;
  const char* to_dir_bin = nullptr;
  const char* name = nullptr;
  std::vector<const char*> search_order;
};
