// The text of a path: setting, composing and splitting. File operations are in path_files.cpp.
#include "system/paths/path.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "system/paths/chain.h"
#include "system/paths/folders.h"
#include "system/paths/native_text.h"
#include "system/paths/path_text.h"
#include "system/strings/ascii_string.h"
#include "system/strings/encoding/utf.h"
#include "system/trace/trace.h"

namespace {

constexpr std::size_t npos = std::string::npos;
constexpr std::size_t kMaxGivenLength = 1024;
constexpr std::size_t kMaxLength = std::numeric_limits<std::uint16_t>::max();

// The leading part that is never split off.
struct Root {
  std::string_view text;
  ZORSysPath::Flags flags;
};

Root RootOf(std::string_view text) {
  static constexpr Root kRoots[] = {{"\x01\x02\\", ZORSysPath::kMarked},
                                    {"http://", ZORSysPath::kHttp},
                                    {"https://", ZORSysPath::kHttps},
                                    {"/", ZORSysPath::kAbsolute}};
  for (const Root& root : kRoots) {
    if (text.starts_with(root.text)) return root;
  }
  return {"", ZORSysPath::kRelative};
}

bool IsLogicalName(const std::string& text) {
  if (text.find("://") == npos) return false;
  ZORSysPathKind kind{};
  ZORSysGetPathKind(VEKUnicodeString::FromUTF8(text).ConvertToUCChar(), &kind);
  return kind == ZORSysPathKind::kLogicalName;
}

bool IsAddressCharacter(char c) { return c >= ' ' && c <= '}'; }

// The system would read a name only up to a NUL.
bool HoldsNul(std::string_view text) { return text.find('\0') != npos; }

std::string_view WithoutFinalSlash(std::string_view text) {
  if (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

std::string WithoutOuterSlashes(std::string_view text) {
  text = WithoutFinalSlash(text);
  return std::string{text.substr(text.starts_with('/') ? 1 : 0)};
}

std::string WithDot(std::string_view extension) {
  return (extension.starts_with('.') ? "" : ".") + std::string{extension};
}

VEKUnicodeString Unicode(const VEKUC2Bytes* text) {
  return VEKUnicodeString::FromUTF16(text ? text : u"");
}

VEKUnicodeString Unicode(const VEKString& text) {
  return VEKUnicodeString::FromMultiByte(text.AsBytes());
}

// Runs a getter of unicode strings for an ASCII string.
template <typename Result>
Result GetAscii(const ZORSysPath& path, Result (ZORSysPath::*get)(VEKUnicodeString&) const,
                VEKString& out) {
  VEKUnicodeString text = Unicode(out);
  const Result result = (path.*get)(text);
  out = VEKString{text};
  return result;
}

bool EqualsText(const ZORSysPath& path, const auto& text) {
  ZORSysPath other;
  return Succeeded(other.Set(text)) && path == other;
}

}  // namespace

ZORSysPath::Text::Text(const VEKUnicodeString& text) {
  if (sysnet::HoldsUnreadableBytes(text)) {
    *this = FromNative(text.AsMultiByte());
  } else {
    utf8 = text.ToUTF8();
  }
}

ZORSysPath::Text ZORSysPath::Text::FromNative(std::string_view bytes) {
  Text text;
  text.utf8 = sysnet::NativeToUTF8(bytes);
  if (!utf::IsAscii(bytes)) text.exact_bytes = bytes;
  return text;
}

std::string ZORSysPath::Text::Native() const {
  return exact_bytes.empty() ? sysnet::ToNative(utf8) : exact_bytes;
}

void ZORSysPath::Text::Append(const Text& tail) {
  // Converted piece by piece, so that a folder keeps its bytes whatever is named inside it.
  if (!exact_bytes.empty() || !utf::IsAscii(tail.utf8)) exact_bytes = Native() + tail.Native();
  utf8 += tail.utf8;
}

bool ZORSysPath::operator==(const ZORSysPath& other) const {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  return std::ranges::equal(Utf8(), other.Utf8(), {}, lower, lower);
}

bool ZORSysPath::operator==(const char* text) const { return EqualsText(*this, text); }
bool ZORSysPath::operator==(const VEKUC2Bytes* text) const { return EqualsText(*this, text); }
bool ZORSysPath::operator==(const VEKUnicodeString& text) const { return EqualsText(*this, text); }
bool ZORSysPath::operator==(const VEKString& text) const { return EqualsText(*this, text); }

HRESULT ZORSysPath::Invalidate(HRESULT result) {
  *this = ZORSysPath{};
  return result;
}

HRESULT ZORSysPath::SetText(Text text) {
  const std::string_view utf8 = text.utf8;
  if (HoldsNul(utf8)) return Invalidate(kInvalidArgument);
  if (IsLogicalName(text.utf8)) return Invalidate(kOk);
  const Root root = RootOf(utf8);
  if (utf8 == root.text && root.flags != kAbsolute) return Invalidate(kFail);
  if (root.flags == kHttp || root.flags == kHttps) {
    if (!std::ranges::all_of(utf8, IsAddressCharacter)) return Invalidate(kFail);
    if (utf8.size() > kMaxLength) return Invalidate(kPathTooLong);
  } else if (utf8.size() > kMaxGivenLength) {
    return Invalidate(kPathTooLong);
  }
  if (utf8 != root.text && utf8.ends_with('/')) {
    text.utf8.pop_back();
    if (!text.exact_bytes.empty()) text.exact_bytes.pop_back();
  }
  *this = ZORSysPath{std::move(text), root.flags};
  return kOk;
}

HRESULT ZORSysPath::Set(const char* text) {
  HRESULT result = text ? kInvalidArgument : kFail;
  if (text && *text && utf::IsValidUTF8(text)) result = SetText(Text{std::string_view{text}});
  if (Succeeded(result)) return result;
  Invalidate(result);
  Trace("BuildFromUTF8 Failed");
  return result;
}

HRESULT ZORSysPath::Set(const VEKUnicodeString& text) { return SetText(Text{text}); }
HRESULT ZORSysPath::Set(const VEKUC2Bytes* text) { return Set(Unicode(text)); }
HRESULT ZORSysPath::Set(const VEKString& text) { return Set(Unicode(text)); }

HRESULT ZORSysPath::SetToHomeDirectory() { return Set(sysnet::HomeFolder()); }
HRESULT ZORSysPath::SetToDocumentDirectory() { return Set(sysnet::DocumentFolder()); }
HRESULT ZORSysPath::SetToTempDirectory() { return Set(sysnet::kTemporaryFolder); }

HRESULT ZORSysPath::SetToDesktopDirectory() {
  const HRESULT result = SetToHomeDirectory();
  return Failed(result) ? result : Append("Desktop");
}

HRESULT ZORSysPath::SetToTempFileName(const VEKString& prefix, const ZORSysPath* directory) {
  const VEKUnicodeString text = Unicode(prefix);
  return SetToTempFileName(&text, directory);
}

HRESULT ZORSysPath::Extend(const Text& tail) {
  if (HoldsNul(tail.utf8)) return kInvalidArgument;
  if (Utf8().size() + tail.utf8.size() > kMaxLength) return kPathTooLong;
  stat_.reset();
  text_.Append(tail);
  return kOk;
}

HRESULT ZORSysPath::AppendComponent(Text component) {
  if (!IsValid()) return kFail;
  stat_.reset();
  if (!utf::IsValidUTF8(component.utf8)) return kInvalidArgument;
  if (component.utf8.size() > kMaxGivenLength) return kPathTooLong;
  if (component.utf8 == ".") return kOk;
  component.utf8 = WithoutOuterSlashes(component.utf8);
  component.exact_bytes = WithoutOuterSlashes(component.exact_bytes);
  Text tail;
  if (!Utf8().ends_with('/') && (IsAddress() || !component.utf8.empty())) tail.utf8 = "/";
  tail.Append(component);
  return Extend(tail);
}

HRESULT ZORSysPath::Append(const char* component) {
  return AppendComponent(Text{std::string_view{component ? component : ""}});
}

HRESULT ZORSysPath::Append(const VEKUnicodeString& component) {
  return AppendComponent(Text{component});
}

HRESULT ZORSysPath::Append(const VEKUC2Bytes* component) { return Append(Unicode(component)); }
HRESULT ZORSysPath::Append(const VEKString& component) { return Append(Unicode(component)); }
HRESULT ZORSysPath::Append(const ZORSysPath& component) { return AppendComponent(component.text_); }

ZORSysPath& ZORSysPath::Add(const char* component, int* result) {
  sysnet::Chain(result, [&] { return Append(component); });
  return *this;
}

ZORSysPath& ZORSysPath::Add(const VEKUnicodeString& component, int* result) {
  sysnet::Chain(result, [&] { return Append(component); });
  return *this;
}

ZORSysPath& ZORSysPath::Add(const VEKString& component, int* result) {
  return Add(Unicode(component), result);
}

ZORSysPath& ZORSysPath::Add(const ZORSysPath& component, int* result) {
  sysnet::Chain(result, [&] { return Append(component); });
  return *this;
}

HRESULT ZORSysPath::AppendToName(const Text& suffix) {
  return !IsValid() || Utf8().ends_with('/') || suffix.utf8.empty() ? kFail : Extend(suffix);
}

HRESULT ZORSysPath::AppendSuffix(const char* suffix) {
  if (!suffix) return kFail;
  return utf::IsValidUTF8(suffix) ? AppendToName(Text{std::string_view{suffix}}) : kInvalidArgument;
}

HRESULT ZORSysPath::AppendSuffix(const VEKUnicodeString& suffix) {
  return AppendToName(Text{suffix});
}

HRESULT ZORSysPath::AppendSuffix(const VEKString& suffix) { return AppendSuffix(Unicode(suffix)); }

HRESULT ZORSysPath::AddExtension(const char* extension) {
  return extension ? AppendSuffix(WithDot(extension).c_str()) : kFail;
}

HRESULT ZORSysPath::AddExtension(const VEKUC2Bytes* extension) {
  return extension ? AddExtension(Unicode(extension).ToUTF8().c_str()) : kFail;
}

HRESULT ZORSysPath::CutExtension(std::size_t dot) {
  if (dot == npos || Utf8().find('/', dot) != npos) return kFail;
  const std::string_view kept = std::string_view{Utf8()}.substr(0, dot);
  const std::string_view stem = kept.substr(kept.rfind('/') + 1);
  if (stem.empty() || stem == ".") return kFail;
  if (std::string& bytes = text_.exact_bytes; !bytes.empty()) {
    for (auto dots = std::count(Utf8().begin() + dot, Utf8().end(), '.'); dots > 0; --dots) {
      bytes.resize(std::min(bytes.rfind('.'), bytes.size()));
    }
  }
  text_.utf8.resize(dot);
  stat_.reset();
  return kOk;
}

ZORSysPath& ZORSysPath::RemExtension(int* result) {
  sysnet::Chain(result, [&] { return CutExtension(Utf8().rfind('.')); });
  return *this;
}

HRESULT ZORSysPath::RemExtension(const char* extension) {
  if (!extension) return kFail;
  const std::string ending = WithDot(extension);
  return Utf8().ends_with(ending) ? CutExtension(Utf8().size() - ending.size()) : kFail;
}

HRESULT ZORSysPath::RemExtension(const VEKUnicodeString& extension) {
  return RemExtension(Text{extension}.utf8.c_str());
}

HRESULT ZORSysPath::RemExtension(const VEKString& extension) {
  return RemExtension(Unicode(extension));
}

HRESULT ZORSysPath::SplitLast(ZORSysPath& parent, ZORSysPath& name) const {
  if (!IsValid()) return kFail;
  const std::size_t separator = WithoutFinalSlash(Utf8()).rfind('/');
  if (separator == npos || (!IsAbsolute() && separator <= RootOf(Utf8()).text.size())) {
    name = *this;
    return kFalse;
  }
  Text before, after;
  for (const auto form : {&Text::utf8, &Text::exact_bytes}) {
    const std::string_view text = WithoutFinalSlash(text_.*form);
    if (text.empty()) continue;
    const std::size_t at = text.rfind('/');
    before.*form = text.substr(0, std::max<std::size_t>(at, 1));
    after.*form = text.substr(at + 1);
  }
  parent = ZORSysPath{std::move(before), flags_};
  if (!after.utf8.empty()) name = ZORSysPath{std::move(after), kRelative};
  return kOk;
}

ZORSysPath ZORSysPath::GetParent(int* result) const {
  ZORSysPath parent, name;
  sysnet::Chain(result, [&] { return SplitLast(parent, name); });
  return parent;
}

ZORSysPath ZORSysPath::GetName(int* result) const {
  ZORSysPath parent, name;
  sysnet::Chain(result, [&] { return SplitLast(parent, name); });
  return name;
}

HRESULT ZORSysPath::GetExtension(VEKUnicodeString& extension) const {
  const std::string_view name = std::string_view{Utf8()}.substr(Utf8().rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == npos || dot == 0 || dot + 1 == name.size()) return kFail;
  extension = VEKUnicodeString::FromUTF8(name.substr(dot + 1));
  return kOk;
}

HRESULT ZORSysPath::GetFileName(VEKUnicodeString& name) const {
  const HRESULT result = GetExtension(name);
  name = Failed(result) ? VEKUnicodeString{} : GetName().ToString();
  return result;
}

HRESULT ZORSysPath::Split(ZORSysPath& grandparent, VEKUnicodeString& parent_name,
                          VEKUnicodeString& stem, VEKUnicodeString& extension) const {
  if (Failed(GetExtension(extension))) return kFail;
  const std::string name = GetName().Utf8();
  stem = VEKUnicodeString::FromUTF8(name.substr(0, name.find('.')));
  const ZORSysPath parent = GetParent();
  parent_name = parent.GetName().ToString();
  grandparent = parent.GetParent();
  return kOk;
}

HRESULT ZORSysPath::Split(ZORSysPath& grandparent, VEKString& parent_name, VEKString& stem,
                          VEKString& extension) const {
  VEKUnicodeString unicode_parent, unicode_stem, unicode_extension;
  if (Failed(Split(grandparent, unicode_parent, unicode_stem, unicode_extension))) return kFail;
  parent_name = VEKString{unicode_parent};
  stem = VEKString{unicode_stem};
  extension = VEKString{unicode_extension};
  return kOk;
}

HRESULT ZORSysPath::GetAsString(VEKUnicodeString& text) const {
  if (!IsValid()) return kFail;
  text = VEKUnicodeString::FromUTF8(Utf8());
  return kOk;
}

VEKUnicodeString ZORSysPath::ToString(int* result) const {
  VEKUnicodeString text;
  sysnet::Chain(result, [&] { return GetAsString(text); });
  return text;
}

HRESULT ZORSysPath::GetExtension(VEKString& extension) const {
  return GetAscii(*this, &ZORSysPath::GetExtension, extension);
}

HRESULT ZORSysPath::GetFileName(VEKString& name) const {
  return GetAscii(*this, &ZORSysPath::GetFileName, name);
}

HRESULT ZORSysPath::GetAsString(VEKString& text) const {
  return GetAscii(*this, &ZORSysPath::GetAsString, text);
}

bool ZORSysPath::GetRealPath(VEKString& real_path) const {
  return GetAscii(*this, &ZORSysPath::GetRealPath, real_path);
}

void ZORSysPath::Trace(const char* label) const {
  // Asked for each time, so that it follows a restart of the trace facility.
  if (const auto trace = ZORSysTraceManager::CreateTrace("ZORSysPath")) {
    trace->Info("%s : Path is %s", label ? label : "", Utf8().c_str());
  }
}
