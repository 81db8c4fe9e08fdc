// The line of a terminal that shows how far the running actions have got.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace console {

// The engine sends no ticks, so a thread redraws the line from the engine's progress record.
// Whoever writes to the screen holds a Pause meanwhile. On anything but a terminal nothing is
// drawn.
class ProgressLine {
 public:
  // Takes the line off the screen while it lives. Pauses may nest.
  class Pause {
   public:
    explicit Pause(ProgressLine& line) : lock_{line.mutex_} { line.Erase(); }

   private:
    std::lock_guard<std::recursive_mutex> lock_;
  };

  ~ProgressLine() { Stop(); }

  void Start();
  // Not during a Pause.
  void Stop();

 private:
  void DrawUntil(const std::stop_token& stop);
  void Draw();
  void Erase();

  std::recursive_mutex mutex_;
  std::condition_variable_any stopped_;
  bool drawn_ = false;
  std::jthread painter_;
};

}  // namespace console
