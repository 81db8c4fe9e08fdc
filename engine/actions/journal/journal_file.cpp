#include "engine/actions/journal/journal_file.h"

#include <charconv>
#include <cstddef>
#include <optional>
#include <system_error>

#include "engine/actions/action.h"
#include "engine/core/logs/loggers.h"
#include "engine/media/description/media.h"
#include "engine/variables/variable.h"
#include "setupbase/io/file_system.h"
#include "setupbase/text/streams.h"
#include "setupbase/text/strings.h"

VariableName::VariableName(const ZORInsVariable& variable)
    : name(variable.GetName()), feature(variable.GetFeature()) {}

namespace journal_file {
namespace {

using Change = ZORInsJournalVariableRecord;

constexpr std::string_view kValue = "A:value";
constexpr std::string_view kEncodedValue = "A:value%";
constexpr std::string_view kHidden = "A:hidden";
constexpr std::string_view kFixed = "A:fixed";

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

std::string OnOneLine(std::string text) {
  if (!HasLineBreak(text)) return text;
  ZORInsString::ReplaceAll(text, "%", "%25");
  ZORInsString::ReplaceAll(text, "\r", "%0D");
  ZORInsString::ReplaceAll(text, "\n", "%0A");
  return text;
}

std::string Decode(std::string text) {
  ZORInsString::ReplaceAll(text, "%0A", "\n");
  ZORInsString::ReplaceAll(text, "%0D", "\r");
  ZORInsString::ReplaceAll(text, "%25", "%");
  return text;
}

// What follows the tag and its colon; nothing for a line with another tag.
std::optional<std::string> Behind(std::string_view tag, const std::string& line) {
  if (!line.starts_with(tag) || line[tag.size()] != ':') return std::nullopt;
  return line.substr(tag.size() + 1);
}

// Takes the text before the next colon, and the colon.
std::optional<std::string> TakeField(std::string& rest) {
  const std::size_t colon = rest.find(':');
  if (colon == rest.npos) return std::nullopt;
  std::string field = rest.substr(0, colon);
  rest.erase(0, colon + 1);
  return field;
}

class Reader {
 public:
  explicit Reader(Marks marks) : marks_(marks) {}

  InterruptedRun Read(const std::vector<std::string>& lines) && {
    for (const std::string& line : lines) {
      ++line_number_;
      ReadLine(line);
    }
    return std::move(run_);
  }

 private:
  void ReadLine(const std::string& line) {
    if (const auto key = Behind(kExecuted, line)) {
      run_.finished[*key] = std::exchange(pending_, {});
      if (marks_ == Marks::kOfAll) return;
      run_.appends.erase(*key);
      run_.rewrites.erase(*key);
    } else if (const auto failed = Behind(kFailed, line)) {
      // A failed append may have written part of its text: the mark stays.
      run_.finished.erase(*failed);
      pending_.clear();
    } else if (const auto append = Behind(kAppend, line)) {
      ReadAppend(*append);
    } else if (const auto rewrite = Behind(kRewrite, line)) {
      ReadRewrite(*rewrite);
    } else if (const auto value = Behind(kValue, line)) {
      ReadChange(Change::Kind::kValue, *value);
    } else if (const auto encoded = Behind(kEncodedValue, line)) {
      if (ReadChange(Change::Kind::kValue, *encoded)) {
        pending_.back().value = Decode(pending_.back().value);
      }
    } else if (const auto hidden = Behind(kHidden, line)) {
      ReadChange(Change::Kind::kHidden, *hidden);
    } else if (const auto fixed = Behind(kFixed, line)) {
      ReadFixed(*fixed);
    }
  }

  bool ReadChange(Change::Kind kind, std::string rest) {
    const auto name = TakeField(rest);
    const auto feature = TakeField(rest);
    if (feature) {
      pending_.push_back({kind, {*name, *feature}, std::move(rest)});
    } else {
      Complain(kWrongFieldCount);
    }
    return feature.has_value();
  }

  void ReadAppend(std::string rest) {
    AppendMark mark{};
    const bool read = Number(TakeField(rest), mark.device) && Number(TakeField(rest), mark.inode) &&
                      Number(TakeField(rest), mark.size) && !rest.empty();
    if (!read) return Complain(kWrongFieldCount);
    run_.appends[rest] = mark;
  }

  void ReadRewrite(std::string rest) {
    const auto digest = TakeField(rest);
    if (!digest || digest->empty() || rest.empty()) return Complain(kWrongFieldCount);
    run_.rewrites[rest] = *digest;
  }

  template <typename Value>
  static bool Number(const std::optional<std::string>& field, Value& value) {
    if (!field || field->empty()) return false;
    const char* end = field->data() + field->size();
    const auto [stop, error] = std::from_chars(field->data(), end, value);
    return error == std::errc{} && stop == end;
  }

  void ReadFixed(std::string rest) {
    const auto name = TakeField(rest);
    if (!name || rest.find(':') != rest.npos) return Complain(kWrongFieldCount);
    if (pending_.empty() || pending_.back().variable != VariableName{*name, rest}) {
      return Complain("fixed variable doesn't match set variable");
    }
    pending_.back().fixed = true;
  }

  void Complain(const std::string& fault) const {
    ZORInsLoggers::LogLine(ZORInsLoggers::Errors,
                           "Journal:" + std::to_string(line_number_) + ": " + fault);
  }

  static constexpr char kWrongFieldCount[] = "invalid number of arguments";

  const Marks marks_;
  InterruptedRun run_;
  std::vector<Change> pending_;  // Of an action that is not known to have finished.
  std::size_t line_number_ = 0;
};

}  // namespace

std::string KeyOf(const ZORInsAction& action) {
  const auto first = action.GetMedia().FindAction(action.GetId(), action.GetFeatureName());
  const bool ambiguous = action.GetId().empty() || (first && first.get() != &action);
  const std::string order = ambiguous ? '#' + std::to_string(action.GetOrder()) : "";
  return OnOneLine(action.GetJournalKey() + order);
}

void Write(std::string_view tag, std::initializer_list<std::string_view> fields) {
  std::string line{tag};
  for (const std::string_view field : fields) line += ':' + OnOneLine(std::string{field});
  // A run that resumes from a journal without the line would repeat or skip a step.
  ZORInsLoggers::LogLineOrThrow(ZORInsLoggers::Journal, line);
}

void WriteValue(std::string_view tag, const VariableName& variable, const std::string& value) {
  Write(std::string{tag} + (HasLineBreak(value) ? "%" : ""),
        {variable.name, variable.feature, value});
}

void WriteChange(const Change& change) {
  WriteValue(change.kind == Change::Kind::kValue ? kValue : kHidden, change.variable, change.value);
  if (change.fixed) Write(kFixed, {change.variable.name, change.variable.feature});
}

void WriteAppend(const std::string& key, const AppendMark& mark) {
  // The line must be on the disk before the text it guards.
  ZORInsLoggers::LogLineOrThrow(ZORInsLoggers::Journal,
                                std::string{kAppend} + ':' + std::to_string(mark.device) + ':' +
                                    std::to_string(mark.inode) + ':' + std::to_string(mark.size) +
                                    ':' + key,
                                /*synced=*/true);
}

void WriteRewrite(const std::string& key, const std::string& digest) {
  ZORInsLoggers::LogLineOrThrow(ZORInsLoggers::Journal,
                                std::string{kRewrite} + ':' + digest + ':' + key,
                                /*synced=*/true);
}

InterruptedRun Read(const std::string& path, Marks marks) {
  if (const auto lines = ZORInsIO::ReadLines(path)) return Reader{marks}.Read(*lines);
  if (ZORInsIO::Exists(path)) {
    ZORInsLoggers::LogLine(ZORInsLoggers::Errors, "Journal: Cannot read " + path);
  }
  return {};
}

}  // namespace journal_file
