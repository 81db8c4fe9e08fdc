#include "console/app/progress_line.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "console/app/screen.h"
#include "engine/core/ui/progress_bar.h"

namespace console {
namespace {

constexpr std::chrono::milliseconds kRedrawInterval{200};
constexpr std::size_t kBarColumns = 40;
constexpr char kEraseLine[] = "\r\033[K";

std::string Describe(const ZORInsProgressBar& progress) {
  const auto per_cent = std::clamp<std::int64_t>(progress.GetProgress(), 0, 100);
  std::string bar(kBarColumns * per_cent / 100, '#');
  bar.resize(kBarColumns, '.');
  std::string text = '[' + bar + "] " + std::to_string(per_cent) + '%';
  if (progress.GetInstalledSizeTotal() != 0) {
    text += "  " + ZORInsProgressBar::ToReadableSize(progress.GetInstalledSizeCurrent()) + " of " +
            ZORInsProgressBar::ToReadableSize(progress.GetInstalledSizeTotal());
  }
  return text;
}

}  // namespace

void ProgressLine::Start() {
  if (!IsScreenATerminal() || painter_.joinable()) return;
  painter_ = std::jthread{[this](const std::stop_token& stop) { DrawUntil(stop); }};
}

void ProgressLine::Stop() {
  painter_ = {};
  Erase();
}

void ProgressLine::DrawUntil(const std::stop_token& stop) {
  std::unique_lock lock{mutex_};
  while (!stop.stop_requested()) {
    Draw();
    stopped_.wait_for(lock, stop, kRedrawInterval, [] { return false; });
  }
}

void ProgressLine::Draw() {
  const auto progress = ZORInsProgressBar::GetProgressBar();
  if (!progress) return Erase();
  // A line that fills the row would move the cursor to the next one.
  Write(kEraseLine + Describe(*progress).substr(0, ScreenColumns() - 1));
  drawn_ = true;
}

void ProgressLine::Erase() {
  if (drawn_) Write(kEraseLine);
  drawn_ = false;
}

}  // namespace console
