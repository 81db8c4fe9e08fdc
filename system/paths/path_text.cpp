#include "system/paths/path_text.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "system/app/environment.h"
#include "system/paths/c_text.h"
#include "system/paths/path.h"
#include "system/strings/encoding/utf.h"

namespace {

using Kind = ZORSysPathKind;
using Units = std::u16string_view;

constexpr Units kMarker = u"\x01\x02\\";
constexpr Units kHttp = u"http://";
constexpr Units kHttps = u"https://";
constexpr Units kSchemeEnd = u"://";

Kind KindOf(Units text) {
  static constexpr std::pair<Units, Kind> kPrefixes[] = {{kMarker, Kind::kMarked},
                                                         {kHttp, Kind::kHttp},
                                                         {kHttps, Kind::kHttps},
                                                         {u"/", Kind::kAbsolute},
                                                         {u"VEKDLN://", Kind::kLogicalName}};
  for (const auto& [prefix, kind] : kPrefixes) {
    if (text.size() > prefix.size() && text.starts_with(prefix)) return kind;
  }
  if (text.find(kSchemeEnd) != text.npos) return Kind::kOtherScheme;
  return text.size() > 1 ? Kind::kRelative : Kind::kNone;
}

Units WithoutMarker(Units text) {
  return text.substr(text.starts_with(kMarker) ? kMarker.size() : 0);
}

// The text behind the last separator; all of it when there is none.
Units LastComponent(Units text) {
  std::size_t separator = text.rfind('/');
  if (separator == text.npos) separator = text.rfind('\\');
  return text.substr(separator + 1);
}

std::u16string Joined(Units path, Units component) {
  return std::u16string{path}.append(path.ends_with('/') ? u"" : u"/").append(component);
}

}  // namespace

HRESULT ZORSysGetPathKind(const VEKUC2Bytes* text, Kind* kind, int length) {
  if (!text || !kind) return kInvalidHandle;
  *kind = KindOf(length > 0 ? Units{text, text + length} : Units{text});
  return *kind == Kind::kNone ? kFail : kOk;
}

HRESULT ZORSysCheckPathName(const VEKUC2Bytes* text, char** native, bool strict) {
  if (!text) return kInvalidHandle;
  const Units path = WithoutMarker(text);
  Units name = path.substr(path.rfind('/') + 1);
  if (path.starts_with(kHttp) || path.starts_with(kHttps)) name = name.substr(0, name.find('?'));
  const auto is_allowed = [](VEKUC2Bytes unit) { return unit >= ' ' && utf::IsAscii(unit); };
  if (!std::ranges::all_of(name, is_allowed)) return kBadPathName;
  if (strict && name.find_first_of(u"*?:|<>\"\\") != name.npos) return kBadPathName;
  if (native) *native = ZORSysUC2ToNewChar(text);
  return kOk;
}

HRESULT ZORSysGetParentDirectory(const VEKUnicodeString& path, VEKUnicodeString& directory,
                                 VEKUnicodeString* name) {
  if (&path == &directory && &path == name) return kInvalidArgument;
  const std::u16string whole{path.AsUTF16()};
  const Units searched = WithoutMarker(whole);
  const Units last = LastComponent(searched);
  const bool has_separator = last.size() < searched.size();
  directory = VEKUnicodeString::FromUTF16(
      Units{whole}.substr(0, has_separator ? whole.size() - last.size() - 1 : 0));
  if (name) *name = VEKUnicodeString::FromUTF16(has_separator ? last : whole);
  return kOk;
}

HRESULT ZORSysAppendToPath(VEKUnicodeString& path, const VEKUnicodeString& component) {
  if (path.IsEmpty()) return kInvalidArgument;
  path = (path.AsUTF16().ends_with('/') ? path : path + "/") + component;
  return kOk;
}

HRESULT ZORSysAppendToPathBuffer(VEKUC2Bytes*& path, const VEKUC2Bytes* component) {
  if (!path) return kInvalidArgument;
  delete[] std::exchange(path, ZORSysUC2NewCopy(Joined(path, component ? component : u"").c_str()));
  return kOk;
}

int ZORSysSearchInPathList(const VEKUnicodeString& name, VEKUnicodeString& found,
                           const VEKUnicodeString* directories) {
  VEKUnicodeString list;
  if (directories) {
    list = *directories;
  } else {
    ZORGetEnvInt("VEKInstallPath", &list);
  }
  for (Units rest = list.AsUTF16(); !rest.empty();) {
    const Units part = rest.substr(0, rest.find(':'));
    rest.remove_prefix(std::min(part.size() + 1, rest.size()));
    ZORSysPath candidate{VEKUnicodeString::FromUTF16(part)};
    if (Succeeded(candidate.Append(name)) && (candidate.IsFile() || candidate.IsDirectory())) {
      candidate.GetAsString(found);
      return 1;
    }
  }
  return 0;
}
