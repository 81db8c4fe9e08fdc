#include "console/app/progress_line.h"

#include <algorithm>
#include <chrono>
#include <iostream>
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

ProgressLine::ProgressLine() : terminal_{std::cout.rdbuf()}, screen_{*this, *terminal_} {
  std::cout.rdbuf(&screen_);
}

ProgressLine::~ProgressLine() {
  Stop();
  std::cout.flush();
  std::cout.rdbuf(terminal_);
}

void ProgressLine::Start() {
  if (!IsScreenATerminal() || painter_.joinable()) return;
  painter_ = std::jthread{[this](const std::stop_token& stop) { DrawUntil(stop); }};
}

void ProgressLine::Stop() {
  painter_ = {};
  const std::lock_guard lock{mutex_};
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
  WriteToTerminal(kEraseLine + Describe(*progress).substr(0, ScreenColumns() - 1));
  drawn_ = true;
}

void ProgressLine::Erase() {
  if (drawn_) WriteToTerminal(kEraseLine);
  drawn_ = false;
}

void ProgressLine::WriteToTerminal(std::string_view text) {
  terminal_->sputn(text.data(), static_cast<std::streamsize>(text.size()));
  terminal_->pubsync();
}

auto ProgressLine::Screen::overflow(int_type character) -> int_type {
  if (traits_type::eq_int_type(character, traits_type::eof()))
    return traits_type::not_eof(character);
  const Pause pause{line_};
  return terminal_.sputc(traits_type::to_char_type(character));
}

std::streamsize ProgressLine::Screen::xsputn(const char* text, std::streamsize count) {
  const Pause pause{line_};
  return terminal_.sputn(text, count);
}

int ProgressLine::Screen::sync() {
  const std::lock_guard lock{line_.mutex_};
  return terminal_.pubsync();
}

}  // namespace console
