#include "console/launcher/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "console/launcher/launch_error.h"

namespace launcher {
namespace {

using namespace std::string_view_literals;

// Callers pass these for the sake of other front ends; they mean nothing in a console.
constexpr std::array kIgnoredOptions{"-wait"sv, "-UI"sv, "--qtx"sv};

// The installer's options with a value, which must not be mistaken for an option of ours.
constexpr std::array kInstallerOptionsWithValue{"--silent"sv,     "--var"sv,      "--varlist"sv,
                                                "--varxml"sv,     "--mgt"sv,      "--uninst"sv,
                                                "--fill-cache"sv, "--xmlreport"sv};

// What may follow -SoftMgt, and the item of the software-management panel that it answers.
struct Operation {
  std::string_view option;
  std::string_view item;
};
constexpr Operation kOperations[] = {
    {"-List", "List"}, {"-Check", "Check1"}, {"-Commit", "Commit"}, {"-Rollback", "Rollback"}};

bool Contains(std::span<const std::string_view> options, std::string_view option) {
  return std::ranges::find(options, option) != options.end();
}

[[noreturn]] void Refuse(const std::string& reason) {
  throw LaunchError{ExitCode::kBadCommandLine, reason};
}

bool IsOperation(std::string_view option) {
  return std::ranges::find(kOperations, option, &Operation::option) != std::end(kOperations);
}

[[noreturn]] void RefuseOperations() {
  Refuse("-SoftMgt needs exactly one of -List, -Check, -Commit and -Rollback.");
}

class Parser {
 public:
  explicit Parser(std::span<const std::string> arguments) : rest_{arguments} {}

  CommandLine Parse() && {
    while (!rest_.empty()) ReadOption(Take());
    if (has_operation_ && !has_managed_path_) {
      Refuse("-SoftMgt needs --mgt and the path of the installation.");
    }
    return std::move(result_);
  }

 private:
  void ReadOption(const std::string& option) {
    if (option == "-CDpath") {
      result_.media = TakeValueOf(option);
    } else if (option == "-installerPath") {
      result_.installer_home = TakeValueOf(option);
    } else if (option == "-env") {
      ReadVariable(TakeValueOf(option));
    } else if (option == "-SoftMgt") {
      ReadOperation(rest_.empty() ? std::string{} : Take());
    } else if (IsOperation(option)) {
      // Outside -SoftMgt it would reach the installer, which knows no such option.
      RefuseOperations();
    } else if (Contains(kInstallerOptionsWithValue, option)) {
      has_managed_path_ |= option == "--mgt";
      HandOn(option, TakeValueOf(option));
    } else if (!Contains(kIgnoredOptions, option)) {
      result_.installer_arguments.push_back(option);
    }
  }

  void ReadVariable(const std::string& assignment) {
    const size_t equals = assignment.find('=');
    if (equals == 0 || equals == std::string::npos) Refuse("-env needs NAME=VALUE.");
    result_.variables.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
  }

  void ReadOperation(std::string_view option) {
    const auto* operation = std::ranges::find(kOperations, option, &Operation::option);
    if (operation == std::end(kOperations) || std::exchange(has_operation_, true)) {
      RefuseOperations();
    }
    HandOn("--var", "Radio_ZORSoftwareMgtCheck." + std::string{operation->item} + "=true");
    result_.variables.emplace_back("ZORSoftwareMgtSingleExec", "1");
  }

  void HandOn(const std::string& option, const std::string& value) {
    result_.installer_arguments.insert(result_.installer_arguments.end(), {option, value});
  }

  const std::string& Take() {
    const std::string& first = rest_.front();
    rest_ = rest_.subspan(1);
    return first;
  }

  const std::string& TakeValueOf(const std::string& option) {
    if (rest_.empty() || rest_.front().empty()) Refuse(option + " needs a value.");
    return Take();
  }

  std::span<const std::string> rest_;
  CommandLine result_;
  bool has_operation_ = false;
  bool has_managed_path_ = false;
};

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string> arguments) {
  return Parser{arguments}.Parse();
}

}  // namespace launcher
