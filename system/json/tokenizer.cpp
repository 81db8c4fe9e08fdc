#include "system/json/tokenizer.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <string>

namespace sysnet::json {
namespace {

using Record = ZORSysJSONRecord;

constexpr std::size_t npos = std::string_view::npos;
constexpr std::size_t kMaxPrimitiveSize = 63;
constexpr std::size_t kUnitDigits = 4;

// The offset of the closing quotation mark, or npos for a bad or unterminated string.
std::size_t FindStringEnd(std::string_view text, std::size_t at) {
  const auto is_hex = [](unsigned char c) { return std::isxdigit(c) != 0; };
  for (; at < text.size(); ++at) {
    if (text[at] == '"') return at;
    if (text[at] != '\\') continue;
    if (++at == text.size()) break;
    const bool valid = text[at] == 'u'
                           ? std::ranges::all_of(text.substr(at + 1, kUnitDigits), is_hex)
                           : std::string_view{"\"/\\bfnrt"}.find(text[at]) != npos;
    if (!valid) break;
  }
  return npos;
}

// The offset just past the word, or npos when it holds anything but printable ASCII.
std::size_t FindPrimitiveEnd(std::string_view text, std::size_t start) {
  const std::size_t end = std::min(text.find_first_of("\t\r\n ,:]}", start), text.size());
  const auto is_printable = [](char c) { return c >= ' ' && c <= '~'; };
  return std::ranges::all_of(text.substr(start, end - start), is_printable) ? end : npos;
}

class Tokenizer {
 public:
  Tokenizer(std::string_view text, std::vector<Record>& records) : text_{text}, records_{records} {}

  Tokenized Run() {
    records_.clear();
    if (text_.size() > std::numeric_limits<int>::max()) return {Fault::kTooLarge, 0};
    while (position_ < text_.size()) {
      if (!TakeElement()) {
        Note(Fault::kBadElement);
        return {Fault::kBadElement, first_fault_.position};
      }
    }
    if (!open_.empty()) Note(Fault::kBadBrackets);
    return first_fault_;
  }

 private:
  // False for a bad string or word.
  bool TakeElement() {
    switch (const char c = text_[position_]) {
      case '{':
      case '[':
        Add(c == '{' ? Record::kObject : Record::kArray, position_, position_);
        open_.push_back(owner_ = LastRecord());
        break;
      case '}':
      case ']':
        Close(c == '}' ? Record::kObject : Record::kArray);
        break;
      case ':':
        owner_ = LastRecord();
        break;
      case ',':
        if (owner_ != Record::kNoParent && !records_[owner_].IsContainer()) {
          owner_ = records_[owner_].parent;
        }
        break;
      case '\t':
      case '\r':
      case '\n':
      case ' ':
        break;
      case '"':
        return TakeScalar(Record::kString, position_ + 1, FindStringEnd(text_, position_ + 1));
      default:
        return TakeScalar(Record::kPrimitive, position_, FindPrimitiveEnd(text_, position_));
    }
    ++position_;
    return true;
  }

  bool TakeScalar(Record::Type type, std::size_t start, std::size_t end) {
    if (end == npos) return false;
    Add(type, start, end);
    position_ = type == Record::kString ? end + 1 : end;
    return true;
  }

  void Add(Record::Type type, std::size_t start, std::size_t end) {
    Record record{type, static_cast<int>(start), static_cast<int>(end), 0, owner_, 0};
    if (owner_ != Record::kNoParent) {
      ++records_[owner_].size;
      record.depth = records_[owner_].depth;
    }
    if (record.IsContainer() && ++record.depth > kMaxDepth) Note(Fault::kTooLarge);
    records_.push_back(record);
  }

  void Close(Record::Type type) {
    if (open_.empty() || records_[open_.back()].type != type) return Note(Fault::kBadBrackets);
    Record& container = records_[open_.back()];
    open_.pop_back();
    container.end = static_cast<int>(position_) + 1;
    owner_ = container.parent;
  }

  void Note(Fault fault) {
    if (first_fault_.fault == Fault::kNone) first_fault_ = {fault, position_};
  }

  int LastRecord() const { return static_cast<int>(records_.size()) - 1; }

  std::string_view text_;
  std::vector<Record>& records_;
  std::vector<int> open_;          // The containers not yet closed, innermost last.
  int owner_ = Record::kNoParent;  // Of the next record.
  std::size_t position_ = 0;
  Tokenized first_fault_{Fault::kNone, 0};
};

bool IsReal(std::string_view text) {
  if (text.find('.') != npos) return true;
  const auto take_digits = [&] {
    if (text.starts_with('-') || text.starts_with('+')) text.remove_prefix(1);
    const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    text.remove_prefix(digits);
    return digits > 0;
  };
  if (!take_digits() || text.find_first_of("eE") != 0) return false;
  text.remove_prefix(1);
  return take_digits();
}

}  // namespace

Tokenized Tokenize(std::string_view text, std::vector<Record>& records) {
  return Tokenizer{text, records}.Run();
}

Primitive ReadPrimitive(std::string_view text) {
  if (text == "true" || text == "false") return text == "true";
  if (text == "null" || text.size() > kMaxPrimitiveSize) return std::monostate{};
  const std::string number{text};
  // The process's locale may have a decimal comma.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  if (IsReal(text)) return strtod_l(number.c_str(), nullptr, c_locale);
  return static_cast<std::int64_t>(std::strtoull(number.c_str(), nullptr, 10));
}

}  // namespace sysnet::json
