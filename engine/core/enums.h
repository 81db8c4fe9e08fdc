// The enumerations that the engine shares with its front ends.
#pragma once

#include <cstdint>

#include "setupbase/io/bit_mask.h"

namespace ZORInsEnum {

enum class InstallMode : std::uint32_t {
  FirstInstall = 1,
  Additional = 2,
  Upgrade = 4,
  Reconfig = 8,
  Uninstall = 16,
  SoftwareMgt = 32,
};

enum class UIMode : std::uint32_t { kText = 1, kGraphic = 2 };

// Where the media comes from.
enum class SourceKind : std::uint32_t { kOnline = 1, kOnPremise = 2 };

// The exit code of the process.
enum class ReturnCode {
  kSuccess = 0,
  kFailed = 1,
  kLeftAfterError = 3,
  kCancelled = 5,
  kFrontEndError = 6,
};

constexpr int to_int(ReturnCode code) { return static_cast<int>(code); }

enum class PanelAnswer { kNext = 0, kBack = 1, kQuit = 2, kDisplayFailed = 3 };

enum class ModalAnswer : std::uint32_t {
  None = 0,  // Never offered: what an action answers itself when its result needs no dialog.
  Ignore = 1,
  Retry = 2,
  Abort = 4,
  Exit = 8,
  NotAnError = 16,
};

using ModalAnswers = BitMask<ModalAnswer>;

// The role of a product in the packaging of its media.
enum class PrereqType { kNone = 0, kBase = 1, kOption = 2, kAdditionalBase = 3 };

enum class ResultStatus { kSuccess = 0, kErrors = 1, kAborted = 2 };

// What the administrator chose to do with an interrupted installation.
enum class IncompleteChoice { kNotAsked = 0, kRestart = 1, kResume = 2 };

}  // namespace ZORInsEnum
