// The line of a terminal that shows how far the running actions have got.
#pragma once

#include <condition_variable>
#include <mutex>
#include <streambuf>
#include <string_view>
#include <thread>

namespace console {

// The engine sends no ticks, so a thread redraws the line from the engine's progress record.
// Whoever writes to the screen holds a Pause meanwhile; while the line lives, everything written to
// std::cout takes one, so that the engine's own lines begin on a line of their own. On anything but
// a terminal nothing is drawn.
class ProgressLine {
 public:
  // Takes the line off the screen while it lives. Pauses may nest.
  class Pause {
   public:
    explicit Pause(ProgressLine& line) : lock_{line.mutex_} { line.Erase(); }

   private:
    std::lock_guard<std::recursive_mutex> lock_;
  };

  // Before any other thread writes to std::cout, and destroyed after the last one has ended.
  ProgressLine();
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Start();
  // Not during a Pause.
  void Stop();

 private:
  // Stands between std::cout and the terminal.
  class Screen final : public std::streambuf {
   public:
    Screen(ProgressLine& line, std::streambuf& terminal) : line_{line}, terminal_{terminal} {}

   protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

   private:
    ProgressLine& line_;
    std::streambuf& terminal_;
  };

  void DrawUntil(const std::stop_token& stop);
  void Draw();
  void Erase();
  // Past std::cout, which would pause the line.
  void WriteToTerminal(std::string_view text);

  std::recursive_mutex mutex_;
  std::condition_variable_any stopped_;
  bool drawn_ = false;
  std::streambuf* terminal_;
  Screen screen_;
  std::jthread painter_;
};

}  // namespace console
