#include "bundles/writer/jobs.h"

#include <fcntl.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "bundles/writer/workspace.h"
#include "platform/bundles/bundle_handler.h"
#include "platform/bundles/codec.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/resolution.h"
#include "system/paths/errors.h"

namespace {

void CompleteIndexEntry(BundleWorkspace& workspace, ZORSysIndexEntry& entry,
                        const EntryStorage& storage, bool compression_wanted) {
  const BundleTrace& trace = workspace.trace();
  const EntryPath path = entry.GetPath();  // Once complete, the entry may be deleted at any time.
  const HRESULT result = workspace.index().UpdateIndexEntry(entry, storage);
  if (Succeeded(result)) {
    trace.Info(
        "File included - Ctype: %d (want:%d), sec: %d, lib: %d, offset: %llu, size: %u (Raw %u)",
        storage.compressed, compression_wanted, storage.secable, storage.lib,
        TracedNumber{storage.offset}, storage.stored_size, storage.raw_size);
    trace.Info("    %s in %s", path.name.c_str(), path.folder.c_str());
    return;
  }
  trace.Error(Here{}, "Failed to update index entry for %s", path.name.c_str());
  trace.Error(Here{},
              "FAILED to include - CType: %d, sec: %d, lib: %d, offset: %llu, size: %u (Raw %u)",
              storage.compressed, storage.secable, storage.lib, TracedNumber{storage.offset},
              storage.stored_size, storage.raw_size);
  trace.Error(Here{}, "    %s in %s", path.name.c_str(), path.folder.c_str());
  workspace.ReportBundleFailure({result, path.folder, path.name});
}

bool IsCompressionTried(const ZORSysBundleEntryData& data, std::size_t raw_size) {
  return data.compress && raw_size > 0 && raw_size < kLz4SizeLimit &&
         CheckIfCompressible(data.index_entry->GetFileName());
}

}  // namespace

bool CheckIfCompressible(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = name.substr(dot + 1);
  const std::size_t jpg = extension.find("jpg");
  return (jpg != std::string_view::npos ? jpg : extension.find("jpeg")) != 0;
}

std::uint64_t InFlightSize(const ZORSysBundleEntryData& data, std::uint64_t raw_size) {
  return raw_size + (IsCompressionTried(data, raw_size) ? ZORSysLZ4CompressBound(raw_size) : 0);
}

void HoldBack(BundleWorkspace& workspace, EntryDataPtr data) {
  const EntryPath path = data->index_entry->GetPath();
  workspace.trace().Info("Pushing secable file for later writing : %s/%s", path.folder.c_str(),
                         path.name.c_str());
  const HRESULT result = workspace.held_back().Add(std::move(data), workspace.working_file());
  if (Failed(result)) workspace.ReportBundleFailure({result, path.folder, path.name});
}

void ZORSysBundleWorkerJob::Run() {
  ZORSysIndexEntry& entry = *data_->index_entry;
  const EntryPath& path = entry.GetPath();
  const bool compression_wanted = data_->compress;
  EntryStorage storage{.raw_size = static_cast<std::uint32_t>(data_->bytes.size()),
                       .secable = data_->secable,
                       .lib = data_->lib};

  if (const HRESULT result = ZORSysComputeCrc(data_->bytes.view(), storage.checksum);
      Failed(result)) {
    workspace_.trace().Error(Here{}, "Failed to compute CRC for %s", path.name.c_str());
    workspace_.ReportBundleFailure({result, path.folder, path.name});
    return;
  }
  storage.compressed = CompressIfSmaller();
  storage.stored_size = data_->bytes.size();
  data_->charge.Lower(storage.stored_size);  // Only the stored form is left.
  storage.offset = workspace_.Reserve(storage.stored_size);

  if (storage.stored_size > 0)
    workspace_.PushEntryJobToUtilityThread(
        std::make_unique<ZORSysBundleIOJob>(workspace_, path, std::move(data_), storage.offset));
  // Before the entry is complete, so that a later deletion finds the record to remove.
  if (!IsListFile(path.folder, path.name))
    workspace_.PushEntryJobToUtilityThread(
        std::make_unique<ZORSysBundleAddToListFileJob>(workspace_, entry));
  CompleteIndexEntry(workspace_, entry, storage, compression_wanted);
}

bool ZORSysBundleWorkerJob::CompressIfSmaller() {
  const std::string_view raw = data_->bytes.view();
  if (raw.size() >= kLz4SizeLimit) {
    workspace_.trace().Warning(
        "File size is too big for LZ4 compression function, storing without compression "
        "(FileSize/Max) : %zu/%zu",
        raw.size(), kLz4SizeLimit);
    return false;
  }
  if (!IsCompressionTried(*data_, raw.size())) return false;

  ByteBuffer block;
  if (!block.Resize(ZORSysLZ4CompressBound(raw.size()))) return false;
  const std::size_t size = ZORSysLz4Compress(raw, std::span{block.data(), block.size()});
  if (size == 0 || size >= raw.size() || !block.Resize(size)) return false;
  data_->bytes = std::move(block);
  return true;
}

void ZORSysBundleReaderJob::Run() {
  if (const HRESULT result = ReadFile(); Failed(result)) {
    workspace_.ReportEntryFailure({result, path_});
    workspace_.index().RemoveEntry(&data_->index_entry);
  } else if (data_->secable) {
    HoldBack(workspace_, std::move(data_));
  } else {
    ZORSysBundleWorkerJob{workspace_, std::move(data_)}.Run();
  }
}

namespace {

// For root, the file as the file layer reaches it, following no link that another user could have
// put into the tree that is packed, nor a hard link of hers (ZORInsIO::OpenToCopy), and opened
// again through the descriptor, which names that very file; nothing when the walk could not open
// it, with the reason in errno: the path may lead elsewhere by now. For others, the path.
std::optional<std::string> CheckedPath(const std::string& path, ZORInsIO::FileDescriptor& checked) {
  if (!ZORInsIO::GuardsPaths()) return path;
  checked = ZORInsIO::OpenToCopy(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!checked) return std::nullopt;
  return "/proc/self/fd/" + std::to_string(checked.Get());
}

}  // namespace

HRESULT ZORSysBundleReaderJob::ReadFile() {
  const BundleTrace& trace = workspace_.trace();
  ZORSysFileDescriptor file;
  ZORInsIO::FileDescriptor checked;
  std::optional<std::string> opened;
  try {
    opened = CheckedPath(path_, checked);
  } catch (const std::exception& refusal) {
    trace.Error(Here{}, "%s", refusal.what());
    return ZORSysCallRefused("open", path_, refusal.what());
  }
  if (!opened) {
    const HRESULT result = ZORSysCallFailed("open", path_, errno);
    trace.Error(Here{}, "Failed to open file %s", path_.c_str());
    return result;
  }
  if (const HRESULT result = file.Open(*opened, ZORSysFileDescriptor::Mode::kRead);
      Failed(result)) {
    trace.Error(Here{}, "Failed to open file %s", path_.c_str());
    return result;
  }
  std::uint64_t size = 0;
  if (Failed(file.GetSize(&size)) || size > kMaxBundleEntrySize) {
    trace.Error(Here{}, "Failed to get size - size: %llu - file %s", TracedNumber{size},
                path_.c_str());
    return kFail;
  }
  const HRESULT result = ZORSysBundleRead(data_->bytes, size, file, 0);
  if (Failed(result)) trace.Error(Here{}, "Failed to read - file %s", path_.c_str());
  return result;
}

void ZORSysBundleMoveOffsetJob::Run() {
  for (ZORSysIndexEntry* entry : workspace_.index().GetEntries()) {
    const TracedNumber old_offset = entry->GetOffset();
    const TracedNumber new_offset = compaction_.NewOffset(old_offset);
    if (new_offset == old_offset) continue;
    entry->SetOffset(new_offset);
    workspace_.trace().Info("  %s at offset %llu moved to %llu", entry->GetFileName().c_str(),
                            old_offset, new_offset);
  }
}

void ZORSysBundleIOJob::Run() {
  WorkingFile& working = workspace_.working_file();
  HRESULT result = working.file().Write(data_->bytes.view(), offset_);
  if (Failed(result)) result = ZORSysCallFailed("write", working.WorkingPath(), errno);
  if (Failed(result)) workspace_.ReportBundleFailure({result, path_.folder, path_.name});
}

ZORSysBundleAddToListFileJob::ZORSysBundleAddToListFileJob(BundleWorkspace& workspace,
                                                           const ZORSysIndexEntry& entry)
    : workspace_{workspace}, path_{entry.GetPath()}, name_hash_{entry.GetFileNameHash()} {}

void ZORSysBundleAddToListFileJob::Run() { workspace_.list_files().Add(path_, name_hash_); }

void ZORSysBundleRemoveFromListFileJob::Run() {
  if (Failed(workspace_.list_files().Remove(path_)))
    workspace_.trace().Error(Here{}, "Failed to remove to ListFile list %s", path_.name.c_str());
}

void ZORSysBundleCopySecable::Run() {
  WorkingFile& working = workspace_.working_file();
  const HRESULT result = workspace_.old_secable_part().Save(working);
  if (Failed(result)) workspace_.ReportBundleFailure({result, working.target()});
}

void ZORSysBundleMoveContent::Run() {
  WorkingFile& working = workspace_.working_file();
  const HRESULT result = compaction_.MoveContent(working.file());
  if (Failed(result)) workspace_.ReportBundleFailure({result, working.target()});
}
