// What the engine thread asks of the user-interface thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

class ZORInsController;
class ZORInsDisplay;
class ZORInsModalDialog;

// A message owns or shares all that it shows, since the engine may move on while it is dispatched.
class ZORInsMessage {
 public:
  enum class Type { Display, ModalDialog, ProgressBar, ProgressInfo, ProgressLabel, Exit };

  virtual ~ZORInsMessage() = default;

  Type GetType() const { return type_; }

  // Performs the message. User-interface thread only.
  virtual void Dispatch(ZORInsDisplay& display) = 0;

 protected:
  explicit ZORInsMessage(Type type) : type_(type) {}

 private:
  Type type_;
};

// Shows one page of panels, then posts the answer of the last one on the panel channel.
class ZORInsMessageDisplay final : public ZORInsMessage {
 public:
  explicit ZORInsMessageDisplay(std::vector<std::shared_ptr<ZORInsController>> controllers)
      : ZORInsMessage(Type::Display), controllers_(std::move(controllers)) {}

  void Dispatch(ZORInsDisplay& display) override;

 private:
  std::vector<std::shared_ptr<ZORInsController>> controllers_;
};

// Shows a dialog, whose answer arrives on the modal channel.
class ZORInsMessageModalDialog final : public ZORInsMessage {
 public:
  explicit ZORInsMessageModalDialog(std::unique_ptr<ZORInsModalDialog> dialog);
  ~ZORInsMessageModalDialog() override;

  void Dispatch(ZORInsDisplay& display) override;

 private:
  std::unique_ptr<ZORInsModalDialog> dialog_;
};

// Shows the progress panel. The engine does not wait, and no answer is posted.
class ZORInsMessageProgressBar final : public ZORInsMessage {
 public:
  explicit ZORInsMessageProgressBar(std::shared_ptr<ZORInsController> controller)
      : ZORInsMessage(Type::ProgressBar), controller_(std::move(controller)) {}

  void Dispatch(ZORInsDisplay& display) override;

 private:
  std::shared_ptr<ZORInsController> controller_;
};

class ZORInsMessageProgressInfo final : public ZORInsMessage {
 public:
  explicit ZORInsMessageProgressInfo(std::string text)
      : ZORInsMessage(Type::ProgressInfo), text_(std::move(text)) {}

  void Dispatch(ZORInsDisplay& display) override;

 private:
  std::string text_;
};

class ZORInsMessageProgressLabel final : public ZORInsMessage {
 public:
  explicit ZORInsMessageProgressLabel(std::string text)
      : ZORInsMessage(Type::ProgressLabel), text_(std::move(text)) {}

  void Dispatch(ZORInsDisplay& display) override;

 private:
  std::string text_;
};

// The last message of every run.
class ZORInsMessageExit final : public ZORInsMessage {
 public:
  ZORInsMessageExit() : ZORInsMessage(Type::Exit) {}

  void Dispatch(ZORInsDisplay& display) override;
};
