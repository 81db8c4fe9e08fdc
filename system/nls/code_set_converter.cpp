#include "system/nls/code_set_converter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "system/nls/c_locale.h"
#include "system/nls/iconv_wrapper.h"

namespace {

constexpr VEKUC2Bytes kReplacement = u'?';
constexpr const char* kUTF16Name =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

class UTF8Converter final : public CodeSetConverter {
 public:
  std::size_t Decode(std::string_view& text, std::span<VEKUC2Bytes> out) const override {
    if (out.size() >= text.size()) {
      const std::size_t written = utf::ToUTF16(text, out.data());
      text.remove_prefix(text.size());
      return written;
    }
    std::size_t written = 0;
    for (std::string_view rest = text; !rest.empty(); text = rest) {
      const auto code = utf::TakeUTF8(rest);
      if (!code) continue;
      if (written + utf::UTF16Size(*code) > out.size()) break;
      written += utf::WriteUTF16(*code, &out[written]);
    }
    return written;
  }

  std::size_t Encode(std::u16string_view text, std::span<char> out) const override {
    return utf::ToUTF8(text, out.data());
  }

  std::optional<utf::Character> Read(std::string_view text) const override {
    return utf::ReadStrictUTF8(text);
  }

  std::optional<char32_t> Take(std::string_view& text) const override {
    return utf::TakeUTF8(text);
  }
};

class IdentityConverter : public CodeSetConverter {
 public:
  std::size_t Decode(std::string_view& text, std::span<VEKUC2Bytes> out) const override {
    const std::string_view taken = text.substr(0, out.size());
    std::ranges::transform(taken, out.begin(), [](unsigned char byte) { return byte; });
    text.remove_prefix(taken.size());
    return taken.size();
  }

  std::size_t Encode(std::u16string_view text, std::span<char> out) const override {
    std::ranges::transform(text, out.begin(), [](auto unit) { return static_cast<char>(unit); });
    return text.size();
  }

  std::optional<utf::Character> Read(std::string_view text) const override {
    return utf::Character{static_cast<unsigned char>(text.front()), 1};
  }
};

// One use of the calling thread's descriptor, writing into `out`. Leaves the shift state reset.
template <typename Unit>
class IconvRun {
 public:
  IconvRun(IConvDesc_t handle, std::span<Unit> out)
      : descriptor_{ZORSysIConvTSWrap::GetDescriptor(handle)},
        capacity_{out.size()},
        out_{reinterpret_cast<char*>(out.data())},
        room_{out.size_bytes()} {}
  ~IconvRun() {
    if (IsPossible()) iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
  }
  IconvRun(const IconvRun&) = delete;
  IconvRun& operator=(const IconvRun&) = delete;

  bool IsPossible() const { return descriptor_ != ZORSysIConvTSWrap::NoDescriptor(); }
  bool IsFull() const { return room_ == 0; }

  // Takes from `text` until it is empty or there is an error, whose number is returned.
  template <typename From>
  int Convert(std::basic_string_view<From>& text) {
    while (!text.empty()) {
      const std::size_t offered = std::min(text.size(), kWindow);
      const bool is_last = offered == text.size();
      auto* in = reinterpret_cast<char*>(const_cast<From*>(text.data()));
      std::size_t left = offered * sizeof(From);
      const int error = iconv(descriptor_, &in, &left, &out_, &room_) == kIconvFailed ? errno : 0;
      const std::size_t taken = offered - left / sizeof(From);
      text.remove_prefix(taken);
      const bool cut_by_window = error == EINVAL && !is_last && taken > 0;
      if (error != 0 && !cut_by_window && !text.empty()) return error;
    }
    return 0;
  }

  // Requires !IsFull().
  void WriteReplacement() {
    const Unit unit = kReplacement;
    std::memcpy(out_, &unit, sizeof unit);
    out_ += sizeof unit;
    room_ -= sizeof unit;
  }

  // Sends what follows to `out`; what was written before still counts.
  void Redirect(std::span<Unit> out) {
    written_ = Written();
    capacity_ = out.size();
    out_ = reinterpret_cast<char*>(out.data());
    room_ = out.size_bytes();
  }

  // Writes what the converter still holds back, such as the shift back to ASCII. Returns the error
  // number, or 0.
  int Flush() {
    return iconv(descriptor_, nullptr, nullptr, &out_, &room_) == kIconvFailed ? errno : 0;
  }

  std::size_t Written() const { return written_ + capacity_ - room_ / sizeof(Unit); }

  // Flushes, and returns the units written in all.
  std::size_t Finish() {
    Flush();
    return Written();
  }

 private:
  static constexpr auto kIconvFailed = static_cast<std::size_t>(-1);
  // iconv works through all it is offered before it reports an error, and again after each one.
  static constexpr std::size_t kWindow = 128;

  iconv_t descriptor_;
  std::size_t capacity_;
  char* out_;
  std::size_t room_;
  std::size_t written_ = 0;  // Before the last Redirect.
};

// Falls back on identity whenever the thread has no descriptor.
class IconvConverter final : public IdentityConverter {
 public:
  IconvConverter(IConvDesc_t to_utf16, IConvDesc_t from_utf16, const char* locale_name)
      : to_utf16_{to_utf16},
        from_utf16_{from_utf16},
        locale_{newlocale(LC_CTYPE_MASK, locale_name, nullptr)} {}

  std::size_t Decode(std::string_view& text, std::span<VEKUC2Bytes> out) const override {
    IconvRun run{to_utf16_, out};
    if (!run.IsPossible()) return IdentityConverter::Decode(text, out);
    for (int error; (error = run.Convert(text)) != 0 && error != E2BIG && !run.IsFull();) {
      if (error == EINVAL) {
        std::fputs("iconv EINVAL error: input buffer was truncated.\n", stderr);
      } else if (error != EILSEQ) {
        std::fprintf(stderr, "iconv errno is: %d\n", error);
      }
      text.remove_prefix(RejectedSize(text));
      run.WriteReplacement();
    }
    return run.Finish();
  }

  // A code set with shifts (ISO-2022-JP) or escapes (UTF-7) may need more than `out` holds: what
  // does not fit goes on to a scratch buffer, to learn the size of the whole text.
  std::size_t Encode(std::u16string_view text, std::span<char> out) const override {
    IconvRun run{from_utf16_, out};
    if (!run.IsPossible()) return IdentityConverter::Encode(text, out);
    std::array<char, kOverflowSize> overflow;
    const auto make_room = [&] { run.Redirect(overflow); };
    for (int error; (error = run.Convert(text)) != 0;) {
      if (error == E2BIG) {
        make_room();
      } else {
        text.remove_prefix(1);
        WriteReplacement(run, make_room);
      }
    }
    while (run.Flush() == E2BIG) make_room();
    return run.Written();
  }

  // Offers iconv one byte more each time, which needs no locale.
  std::optional<utf::Character> Read(std::string_view text) const override {
    for (std::size_t size = 1; size <= std::min<std::size_t>(text.size(), MB_LEN_MAX); ++size) {
      VEKUC2Bytes units[utf::kMaxUTF16Size];
      IconvRun<VEKUC2Bytes> run{to_utf16_, units};
      if (!run.IsPossible()) return IdentityConverter::Read(text);
      std::string_view bytes = text.substr(0, size);
      const int error = run.Convert(bytes);
      if (error != 0 && error != EINVAL) break;
      if (const std::size_t count = run.Finish(); error == 0 && count > 0)
        return utf::Character{utf::ReadUTF16({units, count}).code, size};
    }
    return std::nullopt;
  }

 private:
  // Room for any one unit with the shifts around it.
  static constexpr std::size_t kOverflowSize = 64;

  // Through the converter, which may first have to shift back to where '?' is; as the byte itself
  // in a code set without it.
  static void WriteReplacement(IconvRun<char>& run, auto make_room) {
    for (;;) {
      std::u16string_view replacement{&kReplacement, 1};
      const int error = run.Convert(replacement);
      if (error == 0) return;
      if (error != E2BIG) break;
      make_room();
    }
    if (run.IsFull()) make_room();
    run.WriteReplacement();
  }

  std::size_t RejectedSize(std::string_view text) const {
    if (!locale_) return 1;
    const locale_t previous = uselocale(locale_.get());
    const std::size_t size = ZORSysCLocale::CharacterSize(text, nullptr);
    uselocale(previous);
    return std::max<std::size_t>(size, 1);
  }

  IConvDesc_t to_utf16_;
  IConvDesc_t from_utf16_;
  ZORSysCLocale::Handle locale_;
};

}  // namespace

std::unique_ptr<CodeSetConverter> CodeSetConverter::ForUTF8() {
  return std::make_unique<UTF8Converter>();
}

std::unique_ptr<CodeSetConverter> CodeSetConverter::ForIdentity() {
  return std::make_unique<IdentityConverter>();
}

std::unique_ptr<CodeSetConverter> CodeSetConverter::ForIconv(const char* code_set,
                                                             const char* locale_name) {
  IConvDesc_t to_utf16 = 0;
  IConvDesc_t from_utf16 = 0;
  if (Failed(ZORSysIConvTSWrap::Register(kUTF16Name, code_set, &to_utf16)) ||
      Failed(ZORSysIConvTSWrap::Register(code_set, kUTF16Name, &from_utf16)))
    return nullptr;
  return std::make_unique<IconvConverter>(to_utf16, from_utf16, locale_name);
}

std::optional<char32_t> CodeSetConverter::Take(std::string_view& text) const {
  const utf::Character character = Read(text).value_or(utf::Character{kReplacement, 1});
  text.remove_prefix(character.size);
  return character.code;
}
