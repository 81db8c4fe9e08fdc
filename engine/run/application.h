// The object through which a front end starts the engine.
#pragma once

#include <memory>
#include <thread>

#include "engine/core/enums.h"

class ZORInsDisplay;

// A front end constructs it, hands over its display, pops and dispatches the messages of
// ZORInsCommunication until it has dispatched the Exit message, and returns GetReturnCode().
class ZORInsAppli {
 public:
  // Starts the engine thread, which reads the process's command line and runs one installation.
  // Throws std::runtime_error, and starts nothing, on an operating system that is not accepted.
  explicit ZORInsAppli(ZORInsEnum::UIMode ui_mode);
  // Waits for the engine thread. A front end that fails before the Exit message must end the
  // process without destructors instead, since the engine may be waiting for an answer.
  virtual ~ZORInsAppli();

  void SetDisplay(std::unique_ptr<ZORInsDisplay> display);
  int GetReturnCode() const;

 private:
  std::unique_ptr<ZORInsDisplay> display_;
  std::thread engine_thread_;
};
