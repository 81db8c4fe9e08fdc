#include "system/strings/storage/string_buffer.h"

#include <algorithm>
#include <limits>
#include <new>
#include <span>
#include <type_traits>

#include "system/app/environment.h"
#include "system/nls/code_page.h"
#include "system/strings/storage/recycle_pool.h"

namespace {

// The terminator and the rounding of the block must still fit the 32-bit capacity.
constexpr std::size_t kMaxLength =
    std::numeric_limits<std::int32_t>::max() - recycle_pool::kGranularity;

template <typename Unit>
std::int32_t HashOf(std::basic_string_view<Unit> text) {
  constexpr std::uint32_t kMultiplier = 37;
  std::uint32_t key = 0;
  for (const Unit unit : text) key = key * kMultiplier + static_cast<std::uint32_t>(unit);
  return static_cast<std::int32_t>(key & std::numeric_limits<std::int32_t>::max());
}

}  // namespace

// The terminated text follows.
struct VEKInterUnicodeString::SecondView {
  template <typename Unit>
  Unit* Text() {
    return reinterpret_cast<Unit*>(this + 1);
  }

  std::size_t block_size;
  std::size_t length;
};

constinit VEKInterUnicodeString VEKInterUnicodeString::empty_;

VEKInterUnicodeString* VEKInterUnicodeString::InitInPlace(void* memory, std::size_t capacity,
                                                          bool unicode) {
  static_assert(offsetof(VEKInterUnicodeString, first_unit_) == kHeaderSize);
  auto* buffer = new (memory) VEKInterUnicodeString;
  buffer->capacity_ = static_cast<std::int32_t>(capacity);
  if (unicode) buffer->flags_.store(kUnicode, std::memory_order_relaxed);
  return buffer;
}

template <typename Unit>
VEKInterUnicodeString* VEKInterUnicodeString::Create(std::size_t count) {
  if (count == 0 || count > kMaxLength) return Empty();
  const std::size_t size = recycle_pool::GrantedSize(kHeaderSize + (count + 1) * sizeof(Unit));
  void* const block = recycle_pool::Allocate(size);
  if (!block) return Empty();
  VEKInterUnicodeString* buffer =
      InitInPlace(block, (size - kHeaderSize) / sizeof(Unit), std::is_same_v<Unit, VEKUC2Bytes>);
  buffer->SetLength(count);
  return buffer;
}

VEKInterUnicodeString* VEKInterUnicodeString::CreateChar(std::size_t count) {
  return Create<char>(count);
}

VEKInterUnicodeString* VEKInterUnicodeString::CreateUnicode(std::size_t count) {
  return Create<VEKUC2Bytes>(count);
}

VEKInterUnicodeString* VEKInterUnicodeString::CreateRepeated(char32_t code, std::size_t count) {
  if (count > kMaxLength) return Empty();
  VEKInterUnicodeString* buffer = CreateUnicode(count * utf::UTF16Size(code));
  for (std::size_t written = 0; written < buffer->length();)
    written += utf::WriteUTF16(code, buffer->Text<VEKUC2Bytes>() + written);
  return buffer;
}

int VEKInterUnicodeString::Release() {
  if (this == Empty()) return -1;
  const int remaining = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (remaining == 0) {
    _DeleteSecondView();
    const std::size_t unit_size = IsUnicode() ? sizeof(VEKUC2Bytes) : sizeof(char);
    recycle_pool::Release(this, kHeaderSize + capacity() * unit_size);
  }
  return remaining;
}

template <typename Unit>
VEKInterUnicodeString* VEKInterUnicodeString::Replace(std::size_t count,
                                                      std::basic_string_view<Unit> kept) {
  VEKInterUnicodeString* replacement = Create<Unit>(count);
  replacement->SetLength(kept.copy(replacement->Text<Unit>(), replacement->length()));
  Release();
  return replacement;
}

template <typename Unit>
VEKInterUnicodeString* VEKInterUnicodeString::Reserve(std::size_t count, bool keep, bool grow) {
  const bool fits = count < capacity();
  if (fits && references_.load(std::memory_order_acquire) == 1) {
    if (!keep) SetLength(0);
    return this;
  }
  if (grow && !fits) count = std::max(count, std::min(capacity() + capacity() / 2, kMaxLength));
  return Replace<Unit>(count, {Text<Unit>(), keep ? length() : 0});
}

VEKInterUnicodeString* VEKInterUnicodeString::ReserveChar(std::size_t count, bool keep, bool grow) {
  return Reserve<char>(count, keep, grow);
}

VEKInterUnicodeString* VEKInterUnicodeString::ReserveUnicode(std::size_t count, bool keep,
                                                             bool grow) {
  return Reserve<VEKUC2Bytes>(count, keep, grow);
}

VEKInterUnicodeString* VEKInterUnicodeString::ReserveAsChar(std::size_t count, bool keep,
                                                            bool grow) {
  if (!IsUnicode()) return ReserveChar(count, keep, grow);
  return Replace(count, keep ? GetMultiByteView() : "");
}

VEKInterUnicodeString* VEKInterUnicodeString::ReserveAsUnicode(std::size_t count, bool keep,
                                                               bool grow) {
  if (IsUnicode()) return ReserveUnicode(count, keep, grow);
  return Replace(count, keep ? GetUnicodeView() : u"");
}

VEKInterUnicodeString* VEKInterUnicodeString::Unshare() {
  return IsUnicode() ? ReserveUnicode(length(), /*keep=*/true, /*grow=*/false)
                     : ReserveChar(length(), /*keep=*/true, /*grow=*/false);
}

void VEKInterUnicodeString::SetLength(std::size_t length) {
  if (this == Empty()) return;
  length_ = static_cast<std::int32_t>(length);
  if (IsUnicode()) {
    Text<VEKUC2Bytes>()[length] = u'\0';
  } else {
    Text<char>()[length] = '\0';
  }
  _DeleteSecondView();
  flags_.store(flags_.load(std::memory_order_relaxed) | kHashOutOfDate, std::memory_order_relaxed);
}

void VEKInterUnicodeString::_DeleteSecondView() {
  if (SecondView* view = second_view_.load(std::memory_order_relaxed)) {
    second_view_.store(nullptr, std::memory_order_relaxed);
    recycle_pool::Release(view, view->block_size);
  }
}

template <typename Unit, typename Convert>
std::basic_string_view<Unit> VEKInterUnicodeString::GetSecondView(std::size_t max_length,
                                                                  Convert convert) {
  static constexpr Unit kNoText[1] = {};
  if (length_ == 0) return kNoText;
  SecondView* published = second_view_.load(std::memory_order_acquire);
  if (published) return {published->Text<Unit>(), published->length};

  const std::size_t size = sizeof(SecondView) + (max_length + 1) * sizeof(Unit);
  void* const block = recycle_pool::Allocate(size);
  if (!block) {
    ZORDebugBreak(1);
    return kNoText;
  }
  auto* view = new (block) SecondView{size, 0};
  const std::size_t needed =
      convert(ZORSysCodePage::GetEnvConverter(), std::span{view->Text<Unit>(), max_length});
  if (needed > max_length) {  // A code set with shifts or escapes.
    recycle_pool::Release(block, size);
    return GetSecondView<Unit>(needed, convert);
  }
  view->length = needed;
  view->Text<Unit>()[view->length] = Unit{};
  if (!second_view_.compare_exchange_strong(published, view, std::memory_order_acq_rel)) {
    recycle_pool::Release(block, size);
    view = published;
  }
  return {view->Text<Unit>(), view->length};
}

std::u16string_view VEKInterUnicodeString::GetUnicodeView() {
  if (IsUnicode()) return {Text<VEKUC2Bytes>(), length()};
  return GetSecondView<VEKUC2Bytes>(length(),
                                    [this](const ZORSysCodePage& page, std::span<VEKUC2Bytes> out) {
                                      return page.ToUTF16(GetMultiByteView(), out.data());
                                    });
}

std::string_view VEKInterUnicodeString::GetMultiByteView() {
  if (!IsUnicode()) return {Text<char>(), length()};
  return GetSecondView<char>(length() * ZORSysCodePage::kMaxBytesPerUnit,
                             [this](const ZORSysCodePage& page, std::span<char> out) {
                               return page.ToMultiByte(GetUnicodeView(), out);
                             });
}

std::int32_t VEKInterUnicodeString::GetHashKey() {
  if (flags_.load(std::memory_order_acquire) & kHashOutOfDate) {
    const bool bytes_are_units = !IsUnicode() && utf::IsAscii(GetMultiByteView());
    hash_key_.store(bytes_are_units ? HashOf(GetMultiByteView()) : HashOf(GetUnicodeView()),
                    std::memory_order_relaxed);
    flags_.fetch_and(static_cast<std::uint16_t>(~kHashOutOfDate), std::memory_order_release);
  }
  return hash_key_.load(std::memory_order_relaxed);
}
