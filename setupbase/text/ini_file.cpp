#include "setupbase/text/ini_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "setupbase/io/file_system.h"
#include "setupbase/io/path.h"
#include "setupbase/io/system_info.h"
#include "setupbase/io/whole_file.h"
#include "setupbase/text/streams.h"

namespace ZORInsIniFile {
namespace {

using Lines = std::vector<std::string>;

void RequireNames(const std::string& file, const std::string& key) {
  if (file.empty()) throw std::runtime_error{"Filename is empty"};
  if (key.empty()) throw std::runtime_error{"Key is empty"};
}

// After `doing` and the file, the call that failed and the system's words.
[[noreturn]] void ThrowFailed(const char* doing, const std::string& file, const char* call) {
  throw std::runtime_error{std::string{"Failed to "} + doing + " " + file + " (" + call + ": " +
                           ZORInsSys::GetErrnoMessage(errno) + ")"};
}

[[noreturn]] void ThrowBadFormat(const std::string& file, const std::string& detail) {
  throw std::runtime_error{file + ": bad format: " + detail};
}

// Nothing when the line is no header.
std::optional<std::string_view> SectionName(std::string_view line) {
  constexpr std::string_view kBlanks = " \t";
  const std::size_t first = line.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t last = line.find_last_not_of(kBlanks);
  if (line[first] != '[' || line[last] != ']' || last == first + 1) return std::nullopt;
  return line.substr(first + 1, last - first - 1);
}

// Where the first `c` stands that no backslash escapes.
std::size_t FindUnescaped(std::string_view line, char c) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == c) {
      return i;
    }
  }
  return std::string_view::npos;
}

// Nothing when the line does not set `key`. A key ends at the first '='. A properties key may hold
// an escaped one (a\=b=v), so it may also end at the first '=' that no backslash escapes.
std::optional<std::string_view> ValueOf(std::string_view line, std::string_view key) {
  const std::size_t end = key.size();
  if (!line.starts_with(key) || end == line.size() || line[end] != '=') return std::nullopt;
  if (line.find('=') != end && FindUnescaped(line, '=') != end) return std::nullopt;
  return line.substr(end + 1);
}

// A value on its way into a file.
struct Assignment {
  const std::string& key;
  const std::string& value;
  Where where;
  char separator;

  Lines::iterator FindLine(Lines::iterator begin, Lines::iterator end) const {
    return std::find_if(begin, end, [&](const auto& line) { return ValueOf(line, key); });
  }

  std::string NewLine() const { return key + '=' + value; }

  void Update(std::string& line) const { line = key + '=' + Combine(*ValueOf(line, key)); }

  std::string Combine(std::string_view old_value) const {
    switch (where) {
      case Where::Append:
        return Join(old_value, value);
      case Where::Prepend:
        return Join(value, old_value);
      default:
        return value;
    }
  }

  std::string Join(std::string_view left, std::string_view right) const {
    std::string joined{left};
    if (!left.empty() && !right.empty() && left.back() != separator && right.front() != separator) {
      joined += separator;
    }
    return joined.append(right);
  }
};

void SetInSection(Lines& lines, const std::string& section, const Assignment& assignment) {
  auto begin = lines.begin();
  if (!section.empty()) {
    begin = std::ranges::find(lines, std::string_view{section}, SectionName);
    if (begin == lines.end()) begin = lines.insert(begin, '[' + section + ']');
    ++begin;
  }
  const auto end = std::find_if(begin, lines.end(), SectionName);
  if (const auto line = assignment.FindLine(begin, end); line != end) {
    assignment.Update(*line);
  } else {
    lines.insert(end, assignment.NewLine());
  }
}

void SetExported(Lines& lines, const std::string& file, const Assignment& assignment) {
  const std::string export_line = "export " + assignment.key;
  const auto line = assignment.FindLine(lines.begin(), lines.end());
  if (line == lines.end()) {
    lines.insert(line, {assignment.NewLine(), export_line});
    return;
  }
  const std::string missing = "missing \"" + export_line + '"';
  if (line + 1 == lines.end()) ThrowBadFormat(file, missing + " at the end.");
  if (line[1] != export_line) ThrowBadFormat(file, missing + " after line\n" + *line);
  assignment.Update(*line);
}

// A file that does not exist has no lines yet, and gets its folder.
Lines ReadOrPrepare(const std::string& file) {
  ZORInsIO::FinishInterruptedRewrite(file, TemporaryFor(file));
  const char* call = "open";
  if (auto lines = ZORInsIO::ReadLines(file, &call)) return std::move(*lines);
  if (errno != ENOENT && errno != ENOTDIR) ThrowFailed("read", file, call);
  const ZORInsIO::Path folder = ZORInsIO::Path{file}.GetParent();
  if (!folder.IsEmpty()) ZORInsIO::CreateDir(folder.GetPath());
  return {};
}

std::string Join(const Lines& lines) {
  std::string content;
  for (const std::string& line : lines) content.append(line) += '\n';
  return content;
}

void Save(const std::string& file, const std::string& content, mode_t new_file_mode) {
  const std::string temporary = TemporaryFor(file);
  if (const char* call = "write";
      !ZORInsIO::RewriteFileInPlace(file, content, temporary, new_file_mode, &call)) {
    ThrowFailed("write", temporary, call);
  }
}

}  // namespace

std::string TemporaryFor(const std::string& file) { return file + "_TmpIniW"; }

std::string ReadValueOfKey(const std::string& file, const std::string& section,
                           const std::string& key) {
  RequireNames(file, key);
  const char* call = "open";
  const auto lines = ZORInsIO::ReadLines(file, &call);
  if (!lines) ThrowFailed("read", file, call);
  std::string_view current_section;
  for (const std::string& line : *lines) {
    if (const auto name = SectionName(line)) {
      current_section = *name;
    } else if (const auto value = ValueOf(line, key); value && current_section == section) {
      return std::string{*value};
    }
  }
  // A pipe or a device holds no lines of a file, which is then why the key is missing.
  struct stat status;
  const char* kind =
      stat(file.c_str(), &status) == 0 ? ZORInsIO::DescribeSpecialKind(status.st_mode) : nullptr;
  throw KeyNotFoundException{
      "The key " + key + " was not found in section " + section + " in file " + file +
      (kind != nullptr ? std::string{": it is "} + kind + ", no regular file" : std::string{})};
}

void Write(const std::string& file, const std::string& section, const std::string& key,
           const std::string& value, Where where, char separator, bool shell_export,
           mode_t new_file_mode, const SaveCheck& may_save) {
  RequireNames(file, key);
  // Values come from answers, and in a shell file a line of their own would be a command.
  for (const std::string* text : {&section, &key, &value}) {
    if (text->find('\n') != std::string::npos) ThrowBadFormat(file, key);
  }

  Lines lines = ReadOrPrepare(file);
  const std::string now = may_save ? Join(lines) : std::string{};
  const Assignment assignment{key, value, where, separator};
  if (shell_export) {
    SetExported(lines, file, assignment);
  } else {
    SetInSection(lines, section, assignment);
  }
  const std::string next = Join(lines);
  if (may_save && !may_save(now, next)) return;
  Save(file, next, new_file_mode);
}

}  // namespace ZORInsIniFile
