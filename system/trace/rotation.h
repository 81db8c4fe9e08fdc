// A trace file that moves aside into numbered copies as it fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "system/descriptor.h"

// With a count of 12 the copies of "trace.log" are "trace.01.log" to "trace.12.log". Once all of
// them exist they are replaced in turn, beginning with the oldest. For one thread at a time.
class ZORSysTraceRotate {
 public:
  using Callback = std::function<void(const std::string& copy_path)>;

  // A `size` of 0 means 1024 bytes and a `count` of 0 means 1. `on_rotation` hears of each copy.
  ZORSysTraceRotate(std::string path, std::uint64_t size, std::uint64_t count,
                    Callback on_rotation = {}, bool rotate_at_end = false);
  // Deletes the file if it is empty.
  ~ZORSysTraceRotate();

  // Goes on at the end of an existing file.
  bool Open();
  // Rotates first when `text` would not fit; a text is never split. Gives the size of the text, or
  // 0 on failure.
  std::size_t Write(std::string_view text);

 private:
  std::string CopyPath(std::uint64_t index) const;
  std::uint64_t OldestIndex() const;
  bool Rotate();

  const std::string path_;
  const std::uint64_t size_limit_;
  const std::uint64_t count_;
  const Callback on_rotation_;
  const bool rotate_at_end_;
  std::uint64_t next_index_;   // Where the search for an unused copy begins.
  std::uint64_t cycle_index_;  // The copy to replace when none is unused.
  ZORSysDescriptor file_;
};
