#include "engine/core/ui/progress_bar.h"

#include <algorithm>
#include <mutex>

#include "engine/core/byte_units.h"
#include "engine/core/msg_catalog.h"
#include "engine/core/ui/communication.h"

namespace {

std::mutex current_mutex;
std::shared_ptr<ZORInsProgressBar> current;

std::string WithUnit(std::uint64_t number, const char* unit_key) {
  return std::to_string(number) + ' ' + EngineMessage(unit_key);
}

}  // namespace

ZORInsProgressBar::ZORInsProgressBar(std::int64_t total_duration, std::uint64_t total_size)
    : total_duration_(std::max<std::int64_t>(total_duration, 1)), total_size_(total_size) {}

void ZORInsProgressBar::NewProgressBar(std::int64_t total_duration, std::uint64_t total_size) {
  ZORInsCommunication::GetInstance().ResetProgress();
  const std::lock_guard lock{current_mutex};
  current = std::make_shared<ZORInsProgressBar>(total_duration, total_size);
}

void ZORInsProgressBar::DeleteProgressBar() {
  const std::lock_guard lock{current_mutex};
  current.reset();
}

std::shared_ptr<ZORInsProgressBar> ZORInsProgressBar::GetProgressBar() {
  const std::lock_guard lock{current_mutex};
  return current;
}

std::int64_t ZORInsProgressBar::GetProgress() const {
  return ZORInsCommunication::GetInstance().GetDuration() * 100 / total_duration_;
}

std::uint64_t ZORInsProgressBar::GetInstalledSizeCurrent() const {
  return ZORInsCommunication::GetInstance().GetDiskSpace();
}

std::string ZORInsProgressBar::ToReadableSize(std::uint64_t bytes) {
  if (bytes > kMegabyte) return WithUnit(bytes / kMegabyte, "SelectProduct.SizeMb");
  if (bytes > kKilobyte) return WithUnit(bytes / kKilobyte, "SelectProduct.SizeKb");
  return WithUnit(bytes, "SelectProduct.SizeB");
}
