#include "bundles/writer/finalization.h"

#include <memory>
#include <string>
#include <utility>

#include "bundles/writer/jobs.h"
#include "bundles/writer/workspace.h"
#include "platform/bundles/result_codes.h"

namespace {

HRESULT Settle(BundleWorkspace& workspace) {
  workspace.WaitForAllJobs();
  return workspace.GetFailure();
}

HRESULT WriteHeldBackEntries(BundleWorkspace& workspace) {
  workspace.trace().Info("Writing secable part");
  HeldBackEntries& held_back = workspace.held_back();
  for (HeldBackEntries::Held& held : held_back.TakeAll()) {
    // Back into memory one by one, under the same limit as every other entry.
    workspace.ChargeBuffer(*held.data, held.size);
    if (const HRESULT result = held_back.Restore(held); Failed(result)) return result;
    workspace.Submit(std::make_unique<ZORSysBundleWorkerJob>(workspace, std::move(held.data)));
  }
  return Settle(workspace);
}

// The tool refuses to unpack a bundle with such an entry, so an update must not hide it among
// sound ones: the caller is to delete or replace it.
HRESULT RefuseDamagedEntries(BundleWorkspace& workspace) {
  for (const std::string& path : workspace.damaged_entries()) {
    workspace.trace().Error(Here{},
                            "Entry %s of %s is damaged: its stored data does not match its "
                            "checksum. Delete or replace it.",
                            path.c_str(), workspace.working_file().target().c_str());
  }
  return workspace.damaged_entries().empty() ? kOk : kBundleEntryDamaged;
}

// Those that a caller opened and never closed.
void DropIncompleteEntries(ZORSysBundleIndexTable& index) {
  for (ZORSysIndexEntry* entry : index.GetEntries())
    if (!entry->IsComplete()) index.RemoveEntry(&entry);
}

bool NeverGotAnEntry(BundleWorkspace& workspace) {
  return !workspace.IsReopened() && workspace.index().GetNbFile() == 0 &&
         workspace.end_offset() == BundleHeader::kSize;
}

HRESULT DeleteBundle(BundleWorkspace& workspace) { return workspace.working_file().RemoveTarget(); }

HRESULT PlaceOldSecablePart(BundleWorkspace& workspace) {
  OldSecablePart& part = workspace.old_secable_part();
  const std::uint64_t offset = workspace.Reserve(part.size());
  const std::uint64_t shift = offset - part.offset();
  workspace.index().ShiftMarkedSecableOffset(shift);
  workspace.holes().AddShifted(part.holes(), shift);

  if (shift == 0 || part.size() == 0) {
    workspace.trace().Info("No need to recopy the temporary stored secable part");
    return kOk;
  }
  const HRESULT result = part.Restore(workspace.working_file().file(), offset, workspace.trace());
  workspace.trace().Info("Emptying list of jobs to write list file part offset");
  return result;
}

HRESULT WriteListFile(BundleWorkspace& workspace, const std::string& name, const ListFile& list) {
  HRESULT result = kOk;
  ZORSysIndexEntry* stale = nullptr;
  if (Succeeded(workspace.index().GetIndexEntryForName(&stale, name, "")))
    result = workspace.RemoveStoredEntry(stale);

  auto data = std::make_unique<ZORSysBundleEntryData>();
  data->compress = true;
  if (Succeeded(result)) data->index_entry = workspace.index().InsertIndexEntry(name, "", &result);
  if (Failed(result)) return result;
  if (!data->bytes.Append(list.Serialize())) return kFail;
  // On this thread, so that the lists lie in the file in their own order.
  ZORSysBundleWorkerJob{workspace, std::move(data)}.Run();
  return kOk;
}

HRESULT WriteListFiles(BundleWorkspace& workspace) {
  workspace.trace().Info("Writing list files");
  for (const auto& [name, list] : workspace.list_files().lists()) {
    const HRESULT result = WriteListFile(workspace, name, list);
    if (Succeeded(result)) continue;
    workspace.trace().Error(Here{}, "Error writing list files");
    return result;
  }
  return Settle(workspace);
}

HRESULT CloseHoles(BundleWorkspace& workspace, BundleHeader& header) {
  const std::size_t count = workspace.holes().size_by_offset().size();
  if (count == 0) return kOk;
  workspace.trace().Info("Shrinking created freespace by bundle update (%zu to fill)", count);

  const Compaction compaction{workspace.holes(), workspace.end_offset()};
  workspace.Submit(std::make_unique<ZORSysBundleMoveOffsetJob>(workspace, compaction));
  workspace.PushEntryJobToUtilityThread(
      std::make_unique<ZORSysBundleMoveContent>(workspace, compaction));
  header.secable_part_offset = compaction.NewOffset(header.secable_part_offset);
  header.list_file_offset = compaction.NewOffset(header.list_file_offset);
  header.index_offset = compaction.NewOffset(header.index_offset);
  return Settle(workspace);
}

HRESULT WriteHeaderAndIndex(BundleWorkspace& workspace, const BundleHeader& header) {
  workspace.trace().Info("Writing index table");
  ZORSysFileDescriptor& file = workspace.working_file().file();
  std::string index;
  HRESULT result = workspace.index().GetSerializedBuffer(&index);
  if (Succeeded(result)) result = file.Write(header.Serialize(), 0);
  if (Succeeded(result)) result = file.Write(index, header.index_offset);
  return Succeeded(result) ? file.Truncate(header.index_offset + index.size()) : result;
}

}  // namespace

HRESULT CompleteBundle(BundleWorkspace& workspace) {
  workspace.trace().Info("Emptying list of jobs to write secable part offset");
  if (const HRESULT settled = Settle(workspace); Failed(settled)) return settled;
  if (const HRESULT refused = RefuseDamagedEntries(workspace); Failed(refused)) return refused;

  BundleHeader header;
  header.secable_part_offset = workspace.end_offset();
  if (const HRESULT held = WriteHeldBackEntries(workspace); Failed(held)) return held;
  DropIncompleteEntries(workspace.index());
  if (NeverGotAnEntry(workspace)) return DeleteBundle(workspace);
  if (const HRESULT placed = PlaceOldSecablePart(workspace); Failed(placed)) return placed;

  header.list_file_offset = workspace.end_offset();
  if (const HRESULT lists = WriteListFiles(workspace); Failed(lists)) return lists;

  header.index_offset = workspace.end_offset();
  if (const HRESULT closed = CloseHoles(workspace, header); Failed(closed)) return closed;
  if (const HRESULT index = WriteHeaderAndIndex(workspace, header); Failed(index)) return index;
  return workspace.working_file().Commit();
}
