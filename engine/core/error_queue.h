// The messages that explain a failure, on their way to the next dialog.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/exception.h"
#include "engine/core/result_code.h"

// Code that fails pushes its reasons here, then returns or throws a result code; the next modal
// dialog takes all of them. Pushing writes no log line. Safe on any thread.
class ZORInsErrorQueue {
 public:
  enum class Type { User = 0, Tech = 1 };
  using enum Type;

  struct Item {
    std::string message;
    Type type;
    ResultCode code;  // 0 when the message has none.
  };

  // The items, oldest first. Keeps the queue locked: its holder calls no other queue operation.
  class Iterator {
   public:
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

   private:
    friend class ZORInsErrorQueue;
    explicit Iterator(ZORInsErrorQueue& queue) : lock_(queue.mutex_), items_(queue.items_) {}

    std::unique_lock<std::mutex> lock_;
    const std::vector<Item>& items_;
  };

  static ZORInsErrorQueue& GetInstance();

  static void Push(std::string text, Type type, ResultCode code = 0);
  static void Push(const ZORInsError::Exception& exception, Type type);
  // Looks the text up at once. Returns whether the catalog has the key; without it the fallback
  // text is queued.
  static bool Push(const std::string& catalog, const std::string& key,
                   const std::vector<std::string>& parameters, Type type);

  // Removes the newest item, if any.
  static void Pop();
  static void Clear();
  static std::size_t GetSize();
  static bool IsEmpty();
  static Iterator GetIterator();

 private:
  ZORInsErrorQueue() = default;

  std::mutex mutex_;
  std::vector<Item> items_;
};
