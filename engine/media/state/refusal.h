// How the installation state turns a run down.
#pragma once

#include <string>
#include <vector>

#include "engine/core/error_queue.h"
#include "engine/core/msg_catalog.h"
#include "engine/media/state/db.h"

struct Refusal {
  std::string key;  // Of the engine's catalog.
  std::vector<std::string> parameters{};
  std::vector<std::string> details{};  // The technical lines under the message.
  Severity severity = Severity::kWarning;
};

[[noreturn]] inline void Refuse(const Refusal& refusal) {
  for (const std::string& line : refusal.details) {
    ZORInsErrorQueue::Push(line, ZORInsErrorQueue::Tech);
  }
  throw ZORInsError::Exception{EngineMessage(refusal.key, refusal.parameters),
                               ZORInsDB::kModule.Code(refusal.severity)};
}
