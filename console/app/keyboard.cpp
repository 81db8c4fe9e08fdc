#include "console/app/keyboard.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "console/app/screen.h"
#include "engine/core/ui/communication.h"
#include "setupbase/io/environment.h"

namespace console {
namespace {

// Shared with the signal handlers, which may run on any thread.
// Null once the program ends: the engine's state goes with the statics, and a request to stop
// that comes after that has nothing left to stop.
std::atomic<ZORInsCommunication*> engine = nullptr;
std::atomic<bool> interrupted = false;
std::atomic<bool> at_prompt = false;
int interrupt_event = -1;  // Readable for good after an interrupt.
std::atomic<bool> echo_is_off = false;
termios settings_with_echo;

void RestoreEcho() {
  if (echo_is_off.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &settings_with_echo);
}

void OnInterrupt(int) {
  const int former_errno = errno;
  if (ZORInsCommunication* const running = engine.load(); running && !at_prompt) {
    running->SetExitInstaller();
  }
  interrupted = true;
  eventfd_write(interrupt_event, 1);
  errno = former_errno;
}

void OnQuit(int signal) {
  RestoreEcho();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Unlike SIG_IGN, a handler is not inherited by the programs that the installer starts.
void DoNothing(int) {}

// A signal that the caller chose to ignore, as nohup does, stays ignored.
void Catch(int signal, void (*handler)(int)) {
  struct sigaction action {};
  if (sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) return;
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

// The time during which a prompt waits for its line.
class Prompting {
 public:
  explicit Prompting(Echo echo) {
    at_prompt = true;
    if (echo == Echo::kOn || tcgetattr(STDIN_FILENO, &settings_with_echo) != 0) return;
    termios silent = settings_with_echo;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    echo_is_off = true;
    tcsetattr(STDIN_FILENO, TCSANOW, &silent);
  }
  ~Prompting() {
    RestoreEcho();
    at_prompt = false;
  }
  Prompting(const Prompting&) = delete;
  Prompting& operator=(const Prompting&) = delete;
};

std::optional<char> ReadByte() {
  while (!interrupted) {
    pollfd sources[] = {{STDIN_FILENO, POLLIN, 0}, {interrupt_event, POLLIN, 0}};
    if (poll(sources, std::size(sources), /*timeout=*/-1) < 0 && errno != EINTR) break;
    if (sources[0].revents == 0) continue;
    char byte = 0;
    const ssize_t count = read(STDIN_FILENO, &byte, 1);
    if (count == 1) return byte;
    if (count == 0 || (errno != EINTR && errno != EAGAIN)) break;
  }
  return std::nullopt;
}

std::optional<std::string> ReadToLineEnd() {
  std::string line;
  std::optional<char> byte;
  while ((byte = ReadByte()) && *byte != '\n') line += *byte;
  if (interrupted || (!byte && line.empty())) return std::nullopt;
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

}  // namespace

void CatchSignals() {
  engine = &ZORInsCommunication::GetInstance();
  // Registered after the engine's state was made, so run before it goes.
  std::atexit([] { engine = nullptr; });
  interrupt_event = eventfd(0, EFD_CLOEXEC);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) Catch(signal, OnInterrupt);
  for (const int signal : {SIGPIPE, SIGXFSZ}) Catch(signal, DoNothing);
  Catch(SIGQUIT, OnQuit);
}

bool WasInterrupted() { return interrupted; }

bool IsKeyboardATerminal() { return isatty(STDIN_FILENO) != 0; }

std::optional<std::string> ReadLine(std::string_view prompt, Echo echo) {
  const Prompting prompting{echo};
  Write(prompt);
  const std::optional<std::string> line = ReadToLineEnd();

  const bool shown = line && echo == Echo::kOn;
  if (shown && !ZORInsEnv::GetEnv("ZORInsDuplicateStdIn").empty()) {
    Write(*line + '\n');
  } else if (!shown || !IsKeyboardATerminal()) {
    Write("\n");
  }
  return line;
}

}  // namespace console
