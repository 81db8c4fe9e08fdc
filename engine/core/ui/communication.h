// All that the engine thread and the user-interface thread share.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/enums.h"
#include "engine/core/ui/answer_channel.h"
#include "engine/core/ui/message_queue.h"

// The progress counters and the exit request are lock-free. When ZORInstallerPipeName is set they
// lie in the shared-memory segment "<name>_SharedMemory", where another process can follow them.
// The segment is made afresh; one that is there already is taken only when it is the running
// user's and nobody else may write it, and otherwise the first GetInstance throws.
class ZORInsCommunication {
 public:
  static constexpr std::size_t kArchiveBufferSize = 256 * 1024;

  // The first call throws when the shared-memory segment cannot be had.
  static ZORInsCommunication& GetInstance();

  // The message key of the "do you want to quit" question for this kind of run.
  std::string GetExitPopUpKey() const;

  // Asks the running action to stop and the run to end. Safe in a signal handler.
  void SetExitInstaller();
  bool GetExitInstaller() const;
  // Called by an action that has made a change which it can only see through: a request to exit
  // that comes from then on, until the next action begins, is too late to cancel anything.
  void PassPointOfNoReturn() { past_point_of_no_return_ = true; }
  // Forgets a request to exit that came too late, and tells whether there was one.
  bool DropLateExitRequest();

  // Durations are milliseconds, disk space is bytes. An action adds to the run's totals at most
  // what BeginAction announced for it.
  void BeginAction(std::int64_t duration, std::uint64_t disk_space);
  void AddDuration(std::int64_t done);
  void AddDiskSpace(std::uint64_t done);
  // Tops the totals up to what was announced or, before a retry, takes the action's share back.
  void EndAction(bool completed);
  void ResetProgress();
  std::int64_t GetDuration() const;
  std::uint64_t GetDiskSpace() const;

  // kArchiveBufferSize bytes of the segment; null without one.
  char* GetArchiveBuffer();

  // The kind of run as the command line gave it: stays FirstInstall for upgrades and additions.
  std::atomic<ZORInsEnum::InstallMode> installMode = ZORInsEnum::InstallMode::FirstInstall;
  std::atomic<ZORInsEnum::ReturnCode> returnCode = ZORInsEnum::ReturnCode::kSuccess;
  std::atomic<ZORInsEnum::UIMode> uiMode = ZORInsEnum::UIMode::kText;
  // A cancelled uninstallation that had begun to remove files: the records it keeps say what is
  // left, and the same uninstallation made again finishes it.
  std::atomic<bool> cancelledPartWay = false;

  ZORInsMessageQueue messageQueue;
  AnswerChannel<ZORInsEnum::PanelAnswer> panelChannel;
  AnswerChannel<ZORInsEnum::ModalAnswer> modalChannel;
  // Where the run's logs stay, for the closing lines. Written before the exit message is posted.
  std::string logFolder;
  // The path typed into a dialog that asks for one. Written before that dialog's answer is posted.
  std::string modalAnswerText;

 private:
  class ProgressCells;

  ZORInsCommunication();
  ~ZORInsCommunication();

  std::unique_ptr<ProgressCells> cells_;
  std::atomic<bool> past_point_of_no_return_ = false;
};
