// VEKUnicodeString: the operations that change text or cut it up.
#include <algorithm>
#include <limits>

#include "system/containers/string_vector.h"
#include "system/nls/code_page.h"
#include "system/strings/text_algorithms.h"
#include "system/strings/unicode_string.h"

namespace {

using CaseMap = char32_t (*)(char32_t);

// Writes behind the first `length` units of a reserved buffer, unless the reservation failed.
template <typename Unit>
void WriteTail(VEKInterUnicodeString* buffer, std::size_t length,
               std::basic_string_view<Unit> tail) {
  if (buffer == VEKInterUnicodeString::Empty()) return;
  buffer->SetLength(length + tail.copy(buffer->Text<Unit>() + length, tail.size()));
}

template <typename Unit>
void FillWithCopies(VEKInterUnicodeString* buffer, std::basic_string_view<Unit> text) {
  for (std::size_t written = 0; written < buffer->length();)
    written += text.copy(buffer->Text<Unit>() + written, text.size());
}

template <typename Unit, typename... FindFirst>
std::basic_string<Unit> Replaced(std::basic_string_view<Unit> text,
                                 std::basic_string_view<Unit> what,
                                 std::basic_string_view<Unit> replacement, FindFirst... find) {
  std::basic_string<Unit> result;
  std::basic_string_view<Unit> joint;
  const auto append = [&](auto piece) {
    result.append(joint).append(piece);
    joint = replacement;
  };
  text_algorithms::ForEachPiece(text, what, append, find...);
  return result;
}

// A character whose mapped form has another size is left alone.
std::u16string CaseMapped(std::u16string_view text, CaseMap map) {
  std::u16string result{text};
  for (std::size_t i = 0; i < text.size();) {
    const utf::Character character = utf::ReadUTF16(text.substr(i));
    const char32_t mapped = map(character.code);
    if (utf::UTF16Size(mapped) == character.size) utf::WriteUTF16(mapped, &result[i]);
    i += character.size;
  }
  return result;
}

// Appends the mapped first character of `text` and returns the bytes it took. What the code page
// cannot decode, or cannot encode once mapped, is copied as it is.
std::size_t AppendCaseMapped(std::string& result, std::string_view text, CaseMap map) {
  const ZORSysCodePage& page = ZORSysCodePage::GetEnvConverter();
  const auto character = page.ReadCharacter(text);
  std::string_view bytes = text.substr(0, character ? character->size : 1);
  const std::size_t taken = bytes.size();
  const VEKUnicodeChar mapped{character ? map(character->code) : U'\0'};
  if (character && mapped.GetCode() != character->code) {
    const auto read_back = page.ReadCharacter(mapped.GetMultiByte());
    if (read_back && read_back->code == mapped.GetCode()) bytes = mapped.GetMultiByte();
  }
  result += bytes;
  return taken;
}

std::string CaseMapped(std::string_view text, CaseMap map) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (utf::IsAscii(text[i])) {
      result += static_cast<char>(map(static_cast<char32_t>(text[i++])));
    } else {
      i += AppendCaseMapped(result, text.substr(i), map);
    }
  }
  return result;
}

}  // namespace

VEKUnicodeString::VEKUnicodeString(const VEKUnicodeChar& character, std::size_t times) {
  if (character.GetCode() != 0)
    buffer_ = VEKInterUnicodeString::CreateRepeated(character.GetCode(), times);
}

VEKUnicodeString::VEKUnicodeString(const VEKUnicodeString& text, std::size_t times) {
  if (times > std::numeric_limits<int>::max()) return;
  const std::size_t length = text.buffer_->length() * times;
  if (text.HoldsUTF16()) {
    buffer_ = VEKInterUnicodeString::CreateUnicode(length);
    FillWithCopies(buffer_, text.AsUTF16());
  } else {
    buffer_ = VEKInterUnicodeString::CreateChar(length);
    FillWithCopies(buffer_, text.AsMultiByte());
  }
}

void VEKUnicodeString::AppendMultiByte(std::string_view text) {
  if (text.empty()) return;
  const std::size_t length = AsMultiByte().size();
  buffer_ = buffer_->ReserveAsChar(length + text.size(), /*keep=*/true, /*grow=*/true);
  WriteTail(buffer_, length, text);
}

void VEKUnicodeString::AppendUTF16(std::u16string_view text) {
  if (text.empty()) return;
  const std::size_t length = AsUTF16().size();
  buffer_ = buffer_->ReserveAsUnicode(length + text.size(), /*keep=*/true, /*grow=*/true);
  WriteTail(buffer_, length, text);
}

VEKUnicodeString& VEKUnicodeString::Append(const VEKUnicodeString& text) {
  if (buffer_ == VEKInterUnicodeString::Empty()) return *this = text;
  const VEKUnicodeString held = text;  // It may be this very string.
  if (HoldsUTF16() || held.HoldsUTF16()) {
    AppendUTF16(held.AsUTF16());
  } else {
    AppendMultiByte(held.AsMultiByte());
  }
  return *this;
}

VEKUnicodeString& VEKUnicodeString::Append(const VEKUnicodeChar& character) {
  AppendUTF16(character.ToUTF16());
  return *this;
}

VEKUnicodeString& VEKUnicodeString::Append(const VEKUnicodeString& first,
                                           const VEKUnicodeString& second,
                                           const VEKUnicodeString& third) {
  for (const VEKUnicodeString& held : {first, second, third}) {
    if (HoldsUTF16()) {
      AppendUTF16(held.AsUTF16());
    } else {
      AppendMultiByte(held.AsMultiByte());
    }
  }
  return *this;
}

VEKUnicodeString VEKUnicodeString::operator+(const VEKUnicodeString& text) const {
  VEKUnicodeString sum{*this};
  sum.Append(text);
  return sum;
}

VEKUnicodeChar VEKUnicodeString::operator[](std::size_t index) const {
  const std::u16string_view units = AsUTF16();
  if (index >= units.size()) return {};
  return VEKUnicodeChar{utf::ReadUTF16(units.substr(index)).code};
}

VEKUnicodeString VEKUnicodeString::SubString(int start, int length) const {
  if (!text_algorithms::IsRangeInside(start, length, AsUTF16().size())) return {};
  return FromUTF16(AsUTF16().substr(start, length));
}

void VEKUnicodeString::ReplaceSubString(int start, int length,
                                        const VEKUnicodeString& replacement) {
  const std::size_t old_size = AsUTF16().size();
  if (!text_algorithms::IsRangeInside(start, length, old_size)) return;
  const VEKUnicodeString held = replacement;  // It may be this very string.
  const std::u16string_view inserted = held.AsUTF16();
  const std::size_t new_size = old_size - length + inserted.size();
  if (new_size == 0) {
    *this = {};
    return;
  }
  buffer_ = buffer_->ReserveAsUnicode(std::max(old_size, new_size), /*keep=*/true, /*grow=*/true);
  if (buffer_ == VEKInterUnicodeString::Empty()) return;
  VEKUC2Bytes* const range = buffer_->Text<VEKUC2Bytes>() + start;
  std::u16string::traits_type::move(range + inserted.size(), range + length,
                                    old_size - start - length);
  inserted.copy(range, inserted.size());
  buffer_->SetLength(new_size);
}

int VEKUnicodeString::ReplaceSubString(const VEKUnicodeString& what,
                                       const VEKUnicodeString& replacement) {
  const int position = SearchSubString(what);
  if (position != kNoPosition) ReplaceSubString(position, what.GetLengthInChar(), replacement);
  return position;
}

void VEKUnicodeString::ReplaceAll(const VEKUnicodeString& what,
                                  const VEKUnicodeString& replacement) {
  if (HoldsUTF16() || what.HoldsUTF16() || replacement.HoldsUTF16()) {
    const std::u16string result = Replaced(AsUTF16(), what.AsUTF16(), replacement.AsUTF16());
    if (result != AsUTF16()) *this = FromUTF16(result);
  } else {
    const text_algorithms::MultiByteCharacters characters;
    const auto find_whole = [&](std::string_view text, std::string_view part) {
      return text_algorithms::FindWhole(text, part, characters);
    };
    const std::string result =
        characters.IsByBytes()
            ? Replaced(AsMultiByte(), what.AsMultiByte(), replacement.AsMultiByte())
            : Replaced(AsMultiByte(), what.AsMultiByte(), replacement.AsMultiByte(), find_whole);
    if (result != AsMultiByte()) *this = FromMultiByte(result);
  }
}

void VEKUnicodeString::Resize(int length, const VEKUnicodeChar& fill, int truncate) {
  const int missing = std::max(length, 0) - GetLengthInChar();
  if (length <= 0) {
    *this = {};
  } else if (missing > 0) {
    const std::size_t times = missing / utf::UTF16Size(fill.GetCode());
    Append(Adopt(VEKInterUnicodeString::CreateRepeated(fill.GetCode(), times)));
  } else if (missing < 0 && truncate) {
    Remove(length, -missing);
  }
}

VEKUnicodeString& VEKUnicodeString::ToUpper() {
  MapCase(VEKUnicodeChar::UpperCaseOf);
  return *this;
}

VEKUnicodeString& VEKUnicodeString::ToLower() {
  MapCase(VEKUnicodeChar::LowerCaseOf);
  return *this;
}

void VEKUnicodeString::MapCase(CaseMap map) {
  if (HoldsUTF16()) {
    const std::u16string result = CaseMapped(AsUTF16(), map);
    if (result != AsUTF16()) *this = FromUTF16(result);
  } else {
    const std::string result = CaseMapped(AsMultiByte(), map);
    if (result != AsMultiByte()) *this = FromMultiByte(result);
  }
}

VEKUnicodeString VEKUnicodeString::Strip(VEKStripMode mode, const VEKUnicodeChar& character) const {
  if (character.GetCode() == 0) return *this;
  if (HoldsUTF16() || character.GetCode() > U'~') {
    const auto result = text_algorithms::Strip<VEKUC2Bytes>(AsUTF16(), mode, character.ToUTF16(),
                                                            text_algorithms::CharacterSize);
    return result.size() == AsUTF16().size() ? *this : FromUTF16(result);
  }
  const char byte = static_cast<char>(character.GetCode());
  const auto result = text_algorithms::Strip<char>(AsMultiByte(), mode, {&byte, 1},
                                                   text_algorithms::MultiByteCharacters{});
  return result.size() == AsMultiByte().size() ? *this : FromMultiByte(result);
}

void VEKUnicodeString::Split(const VEKUnicodeString& separator,
                             ZORVectorOfUnicodeString& pieces) const {
  // Either may be an element of `pieces`.
  const VEKUnicodeString held = *this;
  const VEKUnicodeString held_separator = separator;
  pieces.Clear();
  text_algorithms::ForEachPiece(held.AsUTF16(), held_separator.AsUTF16(),
                                [&](auto piece) { pieces.PushBack(FromUTF16(piece)); });
}
