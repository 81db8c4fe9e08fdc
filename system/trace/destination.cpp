#include "system/trace/destination.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <optional>

#include "system/strings/unicode_string.h"
#include "system/trace/memory_ring.h"
#include "system/trace/rotation.h"
#include "system/trace/trace_folder.h"

namespace {

using Settings = ZORSysTraceSettings;

std::FILE* StandardStreamNamed(const std::string& name) {
  if (name == Settings::kStandardError) return stderr;
  if (name == Settings::kStandardOutput || name == Settings::kCommonOutput) return stdout;
  return nullptr;
}

// Plain ASCII needs no code page, whose set-up may itself be what is being traced.
std::string InUTF8(const std::string& text) {
  if (std::ranges::all_of(text, [](char byte) { return isascii(byte); })) return text;
  return VEKUnicodeString{text.c_str(), text.size()}.ToUTF8();
}

// No system log stands behind it: the lines are accepted and dropped.
class ZORSysTraceSystemObj : public ZORSysTraceObjBase {
 public:
  explicit ZORSysTraceSystemObj(Settings settings) : ZORSysTraceObjBase{std::move(settings)} {}

  bool Open() override { return false; }
  bool Write(std::string_view, const std::string&) override { return true; }
};

class ZORSysTraceStreamObj : public ZORSysTraceObjBase {
 public:
  explicit ZORSysTraceStreamObj(Settings settings) : ZORSysTraceObjBase{std::move(settings)} {}

  // The folder goes last, with the members, once the file in it is gone.
  ~ZORSysTraceStreamObj() override {
    if (folder_) RemoveTraceFileIfEmpty(FilePath());
  }

  bool Open() override {
    std::FILE* const standard = StandardStreamNamed(settings().name);
    if (!standard) return OpenFile();
    if (settings().ring_size == 0) standard_stream_ = standard;  // A ring needs a file.
    return standard_stream_ != nullptr;
  }

  bool Write(std::string_view tag, const std::string& text) override {
    std::string line = ring_ ? text : std::string{tag} + text;
    if (rotation_) line = InUTF8(line);

    const std::lock_guard lock{mutex_};
    if (ring_) {
      ring_->Write(line);
      return true;
    }
    if (rotation_) return rotation_->Write(line) == line.size();
    if (!standard_stream_) return file_ && file_.WriteAll(line.data(), line.size());
    return std::fwrite(line.data(), line.size(), 1, standard_stream_) == 1 &&
           std::fflush(standard_stream_) == 0;
  }

 private:
  std::string FilePath() const { return folder_->path() + '/' + settings().name; }

  bool OpenFile() {
    // The name may come from an option file that anybody can write, so it must not leave the
    // folder.
    if (settings().name.find('/') != std::string::npos) return false;
    folder_ = ZORSysTraceFolder::Make(settings().local_time);
    if (!folder_) return false;

    if (settings().ring_size > 0) {
      ring_ = ZORSysTraceMemoryObj::Open(FilePath(), settings().ring_size);
      return ring_ != nullptr;
    }
    if (settings().rotation_size > 0 && settings().rotation_count > 0)
      return rotation_.emplace(FilePath(), settings().rotation_size, settings().rotation_count)
          .Open();
    file_ = OpenTraceFile(FilePath(), O_WRONLY | O_APPEND);
    if (!file_) standard_stream_ = stdout;
    return true;
  }

  std::mutex mutex_;
  // Declared before the outputs, so that it outlives the files in it.
  std::optional<ZORSysTraceFolder> folder_;

  // At most one of these is the output.
  std::FILE* standard_stream_ = nullptr;
  ZORSysDescriptor file_;
  std::optional<ZORSysTraceRotate> rotation_;
  std::unique_ptr<ZORSysTraceMemoryObj> ring_;
};

}  // namespace

std::unique_ptr<ZORSysTraceObjBase> ZORSysTraceObjBase::Create(Settings settings) {
  if (settings.is_system_log) return std::make_unique<ZORSysTraceSystemObj>(std::move(settings));
  return std::make_unique<ZORSysTraceStreamObj>(std::move(settings));
}
