#include "engine/config-actions/setenv_script.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/config-actions/shell_text.h"
#include "engine/core/xml_access.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/path.h"
#include "setupbase/io/system_info.h"
#include "setupbase/io/whole_file.h"
#include "setupbase/text/streams.h"
#include "setupbase/text/strings.h"
#include "setupbase/xml/element.h"

namespace {

using Lines = std::vector<std::string>;
using ZORInsIO::Path;

constexpr char kMarkerPrefix[] = "## Korvane - DO NOT MODIFY - ";
constexpr char kEncodingOption[] = "-Dfile.encoding=UTF-8";
// Media are written for several platforms, and mean this variable when they say PATH.
constexpr char kLibraryPath[] = "LD_LIBRARY_PATH";

class Export {
 public:
  Export(const std::string& key, const std::string& value, bool is_path, bool service_mode)
      : name_{key == "PATH" ? kLibraryPath : key},
        assignment_{name_ + "=\"" + ToShellValue(key, value, is_path) + '"'},
        export_line_{"export " + name_},
        adds_encoding_{service_mode && key == "JAVA_OPTS" &&
                       value == std::string{"%JAVA_OPTS% "} + kEncodingOption} {}

  void SetInBlock(Lines& lines, const std::string& section) const {
    const std::string begin_marker = kMarkerPrefix + section + " - BEGIN ##";
    const std::string end_marker = kMarkerPrefix + section + " - END   ##";
    const auto begin = std::ranges::find(lines, begin_marker);
    if (begin == lines.end()) {
      lines.insert(begin, {"", begin_marker, assignment_, export_line_, end_marker, ""});
      return;
    }
    SetAt(lines, std::find_if(begin + 1, lines.end(), [&](const std::string& line) {
            return line == end_marker || IsAssignedBy(line);
          }));
  }

  void SetOutsideBlocks(Lines& lines) const {
    auto line = lines.begin();
    for (bool in_block = false; line != lines.end(); ++line) {
      if (line->starts_with(kMarkerPrefix)) {
        in_block = !in_block;
      } else if (!in_block && IsAssignedBy(*line)) {
        break;
      }
    }
    SetAt(lines, line);
  }

 private:
  static std::string ToShellValue(const std::string& key, std::string value, bool is_path) {
    if (is_path) value = Path::NormalizeConcatSeparator(Path::NormalizePathSeparator(value));
    ZORInsString::ReplaceAll(value, "%PATH%", std::string{"${"} + kLibraryPath + "}");
    ZORInsString::ReplaceAll(value, "%" + key + "%", "${" + key + "}");
    return EscapeInDoubleQuotes(value);
  }

  // The encoding joins the options that the line has; they must not be lost.
  static void AddEncoding(std::string& line) {
    if (line.find(kEncodingOption) != std::string::npos) return;
    line.insert(line.size() - (line.ends_with('"') ? 1 : 0), std::string{" "} + kEncodingOption);
  }

  bool IsAssignedBy(const std::string& line) const { return line.starts_with(name_ + "="); }

  // Changes `line` when it assigns the variable, and otherwise inserts the assignment before it.
  void SetAt(Lines& lines, Lines::iterator line) const {
    if (line == lines.end() || !IsAssignedBy(*line)) {
      lines.insert(line, {assignment_, export_line_});
      return;
    }
    if (adds_encoding_) {
      AddEncoding(*line);
    } else {
      *line = assignment_;
    }
    if (++line == lines.end() || *line != export_line_) lines.insert(line, export_line_);
  }

  const std::string name_;
  const std::string assignment_;
  const std::string export_line_;
  const bool adds_encoding_;
};

constexpr char kTemporarySuffix[] = "_TmpTomW";

Lines ReadScript(const SensitiveText& file) {
  ZORInsIO::FinishInterruptedRewrite(file.value, file.value + kTemporarySuffix);
  if (!ZORInsIO::Exists(file.value)) return {};
  const char* call = "open";
  if (auto lines = ZORInsIO::ReadLines(file.value, &call)) return std::move(*lines);
  throw std::runtime_error{DescribeFailedRead(file.for_log, call)};
}

void WriteScript(const SensitiveText& file, const Lines& lines, mode_t new_file_mode) {
  std::string content;
  for (const std::string& line : lines) content.append(line) += '\n';
  if (const char* call = "write"; !ZORInsIO::RewriteFileInPlace(
          file.value, content, file.value + kTemporarySuffix, new_file_mode, &call)) {
    throw std::runtime_error{"Failed to write " + file.for_log + kTemporarySuffix + " (" + call +
                             ": " + ZORInsSys::GetErrnoMessage(errno) + ")"};
  }
}

}  // namespace

ResultCode ZORInsActionTomEESetenvFileWrite::DoExecute() {
  const SensitiveText file = ExpandFileToEdit("file");
  const bool service_mode = !GetElement().HasAttribute("section");
  const std::string section =
      service_mode ? ExpandVariable("ServiceName").value : ExpandValue("section");
  if (service_mode && section.empty()) return Fail("Variable ServiceName is empty.");
  const std::string key = ExpandValue("key");
  const SensitiveText expanded_value = ExpandAttribute("value");
  const std::string& value = expanded_value.value;
  if (file.value.empty()) throw std::runtime_error{"Filename is empty"};
  if (key.empty()) throw std::runtime_error{"Key is empty"};
  RequireSingleLine(section, "Section");
  RequireInertName(key, "Key");
  RequireSingleLine(value, "Value");

  const Export variable{key, value, GetFlagAttribute(GetElement(), "isPath"), service_mode};
  Lines lines = ReadScript(file);
  if (section.empty()) {
    variable.SetOutsideBlocks(lines);
  } else {
    variable.SetInBlock(lines, section);
  }
  if (!KeepForRollback(file, file.value + kTemporarySuffix)) return Success();
  if (expanded_value.HoldsPassword()) CloseToOthers(file);
  WriteScript(file, lines, ModeOfNewFile(expanded_value.HoldsPassword()));
  return Success();
}
