#include "engine/controllers/status/progress_bar.h"

#include "engine/core/ui/display.h"
#include "engine/core/ui/progress_bar.h"
#include "engine/media/description/media.h"
#include "engine/media/state/db.h"

ZORInsControllerProgressBar::ZORInsControllerProgressBar(std::int64_t total_duration,
                                                         std::uint64_t total_size)
    : ZORInsController{"ProgressBar"},
      title_{ZORInsController::GetTitle()},
      shown_{ZORInsDB::Require(kBaseModule, /*site=*/263).GetMedia()->IsProgressBarShown()} {
  ZORInsProgressBar::NewProgressBar(total_duration, total_size);
}

ZORInsEnum::PanelAnswer ZORInsControllerProgressBar::Display(ZORInsDisplay& display) {
  return display.Display(*this);
}

ResultCode ZORInsControllerProgressBar::Check() { return kBaseModule.Success(); }
