// replace_entries BUNDLE COUNT: writes COUNT entries the way an upgrade does, replacing old ones.
#include <string>

#include "bundles/bundle_api.h"
#include "system/paths/path.h"

namespace {

constexpr int kFolders = 20;  // Few, so that their list files grow with the count.

bool Replace(void* factory, const std::string& root, int number) {
  const std::string path =
      root + "/folder" + std::to_string(number % kFolders) + "/entry" + std::to_string(number);
  const std::string content(200 + number % 1600, static_cast<char>(number));
  void* entry = nullptr;
  return Succeeded(ZORSysRscBundleEntryOpen(factory, &entry, ZORSysPath{path.c_str()}, 1,
                                            content.size(), /*replace=*/true,
                                            /*compress=*/false)) &&
         Succeeded(ZORSysRscBundleEntryWrite(entry, content.data(), content.size(), nullptr)) &&
         Succeeded(ZORSysRscBundleEntryClose(&entry));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const ZORSysPath bundle{argv[1]};
  const ZORSysPath root = bundle.GetParent();
  const char* const no_marker = nullptr;
  void* factory = nullptr;
  bool ok = Succeeded(ZORSysRscBundleInitialize(&factory, bundle, &root, no_marker, 0));
  for (int left = std::stoi(argv[2]); ok && left > 0; --left)
    ok = Replace(factory, root.Utf8(), left);
  return Succeeded(ZORSysRscBundleFinalize(&factory)) && ok ? 0 : 1;
}
