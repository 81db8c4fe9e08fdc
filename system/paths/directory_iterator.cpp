#include "system/paths/directory_iterator.h"

#include "system/paths/chain.h"
#include "system/paths/directory_handle.h"
#include "system/strings/ascii_string.h"

using Iterator = ZORSysDirectoryIterator;

Iterator::ZORSysDirectoryIterator() = default;
Iterator::ZORSysDirectoryIterator(Iterator&& other) noexcept = default;
Iterator& Iterator::operator=(Iterator&& other) noexcept = default;
Iterator::~ZORSysDirectoryIterator() = default;

Iterator::ZORSysDirectoryIterator(const Iterator& other) { *this = other; }

Iterator& Iterator::operator=(const Iterator& other) {
  origin_ = other.origin_;
  folder_ = other.folder_;
  pattern_ = other.pattern_;
  options_ = other.options_;
  Restart();
  return *this;
}

HRESULT Iterator::Start(const ZORSysPath& folder, const VEKUnicodeString& pattern,
                        ZORSysPatternOptions options) {
  origin_ = &folder;
  folder_ = folder;
  pattern_ = pattern;
  options_ = options;
  return Restart();
}

HRESULT Iterator::Restart() {
  delivered_ = 0;
  listing_ = std::make_unique<ZORSysDirectoryHandle>();
  const HRESULT result =
      SettleOnEntry(folder_.IsDirectory() ? listing_->Open(folder_, pattern_, options_) : kFail);
  return result == kNoMoreEntries ? kFalse : result;
}

// Goes on from a read that answered `read` to the next entry that is delivered, or to the end.
HRESULT Iterator::SettleOnEntry(HRESULT read) {
  while (Succeeded(read) && listing_->IsOnDotEntry()) read = listing_->Read();
  if (Succeeded(read)) {
    state_ = State::kOnEntry;
    ++delivered_;
  } else {
    state_ = read == kNoMoreEntries ? State::kAtEnd : State::kFailed;
    listing_.reset();
  }
  return read;
}

HRESULT Iterator::Next() {
  if (state_ == State::kFailed) return kFail;
  return SettleOnEntry(listing_ ? listing_->Read() : kNoMoreEntries);
}

Iterator& Iterator::operator++() {
  Next();
  return *this;
}

bool Iterator::operator==(const Iterator& other) const {
  if (origin_ != other.origin_) return false;
  if ((state_ == State::kOnEntry) != (other.state_ == State::kOnEntry)) return false;
  if (state_ == State::kAtEnd || other.state_ == State::kAtEnd) return true;
  return options_ == other.options_ && pattern_ == other.pattern_ && delivered_ == other.delivered_;
}

HRESULT Iterator::GetCurrentPath(ZORSysPath& path) const {
  if (state_ == State::kFailed) return kFail;
  path = folder_;
  if (!listing_) return kInvalidArgument;
  return path.AppendComponent(ZORSysPath::Text::FromNative(listing_->name()));
}

HRESULT Iterator::GetCurrentName(VEKUnicodeString& name) const {
  name = VEKUnicodeString{};
  return state_ == State::kFailed ? kFail : ZORSysGetDirectoryEntryName(listing_.get(), name);
}

Iterator ZORSysPath::Begin(int* result) const { return Begin(VEKUnicodeString{}, {}, result); }

Iterator ZORSysPath::Begin(const VEKUnicodeString& pattern, ZORSysPatternOptions options,
                           int* result) const {
  Iterator iterator;
  iterator.origin_ = this;  // Equals the end even when an earlier failure skips the start.
  sysnet::Chain(result, [&] { return iterator.Start(*this, pattern, options); });
  return iterator;
}

Iterator ZORSysPath::Begin(const VEKString& pattern, ZORSysPatternOptions options,
                           int* result) const {
  return Begin(VEKUnicodeString::FromMultiByte(pattern.AsBytes()), options, result);
}

Iterator ZORSysPath::Begin(const char* pattern, ZORSysPatternOptions options, int* result) const {
  return Begin(VEKUnicodeString::FromUTF8(pattern ? pattern : ""), options, result);
}

HRESULT ZORSysPath::GetDirectoryIterator(Iterator& iterator) const {
  return iterator.Start(*this, {}, {});
}

Iterator ZORSysPath::End() const {
  Iterator end;
  end.origin_ = this;
  end.folder_ = *this;
  end.state_ = Iterator::State::kAtEnd;
  return end;
}
