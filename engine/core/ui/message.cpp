#include "engine/core/ui/message.h"

#include <exception>
#include <optional>

#include "engine/controllers/controller.h"
#include "engine/core/error_queue.h"
#include "engine/core/ui/display.h"
#include "engine/core/ui/modal_dialog.h"

namespace {

using ZORInsEnum::PanelAnswer;

// Nothing, with the reason on the error queue, when the panel could not be shown.
std::optional<PanelAnswer> ShowPanel(ZORInsController& panel, ZORInsDisplay& display) {
  try {
    return panel.Display(display);
  } catch (const ZORInsError::Exception& error) {
    ZORInsErrorQueue::Push(error, ZORInsErrorQueue::Tech);
  } catch (const std::exception& error) {
    ZORInsErrorQueue::Push(error.what(), ZORInsErrorQueue::Tech);
  }
  ZORInsErrorQueue::Push("Failed to display Controller " + panel.GetControllerId(),
                         ZORInsErrorQueue::Tech);
  return std::nullopt;
}

}  // namespace

void ZORInsMessageDisplay::Dispatch(ZORInsDisplay& display) {
  display.Clear();
  std::optional<PanelAnswer> answer = PanelAnswer::kQuit;
  for (const auto& controller : controllers_) {
    answer = ShowPanel(*controller, display);
    if (!answer) break;
  }
  display.SendAnswer(answer.value_or(PanelAnswer::kDisplayFailed));
}

ZORInsMessageModalDialog::ZORInsMessageModalDialog(std::unique_ptr<ZORInsModalDialog> dialog)
    : ZORInsMessage(Type::ModalDialog), dialog_(std::move(dialog)) {}

ZORInsMessageModalDialog::~ZORInsMessageModalDialog() = default;

void ZORInsMessageModalDialog::Dispatch(ZORInsDisplay& display) {
  display.ShowModalDialog(*dialog_);
}

void ZORInsMessageProgressBar::Dispatch(ZORInsDisplay& display) {
  display.Clear();
  if (controller_) controller_->Display(display);
}

void ZORInsMessageProgressInfo::Dispatch(ZORInsDisplay& display) {
  display.ShowProgressInfo(text_);
}

void ZORInsMessageProgressLabel::Dispatch(ZORInsDisplay& display) {
  display.ShowProgressLabel(text_);
}

void ZORInsMessageExit::Dispatch(ZORInsDisplay& display) { display.Exit(); }
