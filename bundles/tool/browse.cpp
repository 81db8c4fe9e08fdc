#include <string>

#include "bundles/neighbours.h"
#include "bundles/tool/open_resource.h"
#include "bundles/tool/tool_run.h"
#include "platform/bundles/bundle_handler.h"
#include "platform/bundles/entry_path.h"
#include "platform/bundles/index_table.h"
#include "system/paths/path.h"

namespace {

// One line for each resource of the bundle file: its path and its size.
int DumpAll(const ToolRun& run) {
  run.trace.Info("Dumping all resources...");
  const char* const file = run.options.from_file;
  ZORSysBundleHandlerImpl reader;
  if (file == nullptr || !ZORSysPath{run.BundleToRead(file).c_str()}.IsFile() ||
      Failed(reader.OpenBundle(run.BundleToRead(file)))) {
    run.trace.Error(Here{}, "Cannot read the bundle file '%s'; name one with --from-file",
                    file != nullptr ? file : "");
    return kCommandFailed;
  }
  for (const ZORSysIndexEntry* entry : reader.Resources()) {
    run.trace.Info(". %s : %lld B", entry->GetPath().Joined().c_str(),
                   static_cast<long long>(entry->GetRawSize()));
  }
  return 0;
}

}  // namespace

int Browse(const ToolRun& run) {
  const char* const name = run.options.name;
  if (name == nullptr) return DumpAll(run);
  run.verbose.Info("Root path is '%s'", run.options.from_file ? run.options.from_file : "");
  const ZORSysPath source{run.options.from_file};
  if (!source.IsValid()) {
    run.trace.Error(Here{}, "!!! Input directory is NOT correct !!!");
    return kCommandFailed;
  }

  const bool names_bundle = source.IsFile();
  const std::string folder = (names_bundle ? FolderOf(source) : source).Native();
  const std::string bundle_name = source.GetName().Native();
  if (names_bundle) {
    run.verbose.Info("Bundle name is '%s'", bundle_name.c_str());
    run.verbose.Info("Bundle path is '%s'", folder.c_str());
  }

  OpenResource resource{run};
  if (Failed(resource.OpenBundle(folder, names_bundle ? bundle_name.c_str() : nullptr)) ||
      Failed(resource.Find())) {
    if (names_bundle) {
      run.trace.Warning("Ressource '%s' NOT found within '%s'", name, bundle_name.c_str());
    } else {
      run.trace.Warning("Ressource '%s' NOT found from path '%s'", name, folder.c_str());
    }
    return kCommandFailed;
  }
  // Named by the path that was given, not by the descriptor that it was read through.
  const std::string bundle =
      names_bundle ? source.Native() : EntryPath::JoinPath(folder, ZORSysRscGetBundleName());
  const std::string entire_path = EntryPath::JoinPath(bundle, resource.relative_path());
  run.trace.Info(". File entire path : %s", entire_path.c_str());
  run.trace.Info(". File size        : %ld B", static_cast<long>(resource.size()));
  return 0;
}
