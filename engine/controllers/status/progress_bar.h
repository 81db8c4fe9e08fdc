// The panel behind which a group of actions runs.
#pragma once

#include <cstdint>
#include <string>

#include "engine/controllers/controller.h"

// The engine goes on while this panel is displayed. The constructor therefore looks up all that a
// front end may ask for, which is GetTitle() and IsShown(); the progress is in ZORInsProgressBar.
class ZORInsControllerProgressBar final : public ZORInsController {
 public:
  // Totals in milliseconds and bytes. Makes the current ZORInsProgressBar.
  ZORInsControllerProgressBar(std::int64_t total_duration, std::uint64_t total_size);

  using ZORInsController::GetTitle;
  std::string GetTitle() const override { return title_; }
  // False when the media hides the bar.
  bool IsShown() const { return shown_; }

  bool IsBackButtonEnabled() const override { return false; }
  bool AllowQuit() const override { return false; }

  PanelAnswer Display(ZORInsDisplay& display) override;
  ResultCode Check() override;
  void Commit() override {}

 private:
  bool SetDefaultValue_impl(bool /*silent*/) override { return true; }

  std::string title_;
  bool shown_;
};
