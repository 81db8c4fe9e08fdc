#include "bundles/marker/marker_search.h"

#include <string>
#include <string_view>

#include "platform/environment/environment.h"
#include "system/app/environment.h"

namespace {

constexpr char kMarkerVariable[] = "VEKBundleFMPath";
constexpr char kMarkerUnderRoot[] = "tools/config/BundleFilesMarker.xml";

}  // namespace

std::optional<ZORSysPath> FindMarkerFile(const char* marker_roots) {
  if (marker_roots == nullptr) return std::nullopt;
  std::string_view roots = marker_roots;
  while (true) {
    const std::size_t separator = roots.find_first_of(",:");
    ZORSysPath candidate{std::string{roots.substr(0, separator)}.c_str()};
    candidate.Append(kMarkerUnderRoot);
    if (separator == std::string_view::npos || candidate.IsFile()) return candidate;
    roots.remove_prefix(separator + 1);
  }
}

std::optional<ZORSysPath> MarkerFileOfProcessEnvironment() {
  const std::optional<std::string> value = VEKGetEnv(kMarkerVariable);
  if (!value) return std::nullopt;
  return ZORSysPath{value->c_str()};
}

std::optional<ZORSysPath> MarkerFileOfApplicationEnvironment() {
  if (std::optional<ZORSysPath> marker = MarkerFileOfProcessEnvironment()) return marker;
  VEKUnicodeString value;
  if (!ZORGetEnvInt(kMarkerVariable, &value) || value == "") return std::nullopt;
  return ZORSysPath{value};
}
