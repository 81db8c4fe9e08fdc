// A trace file of fixed size that holds the most recent bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// The file is mapped, so what was written survives a crash without a system call for each line.
class ZORSysTraceMemoryObj {
 public:
  // Fills the file with `size` zero bytes. Null on failure.
  static std::unique_ptr<ZORSysTraceMemoryObj> Open(const std::string& path, std::size_t size);

  ~ZORSysTraceMemoryObj();
  ZORSysTraceMemoryObj(const ZORSysTraceMemoryObj&) = delete;
  ZORSysTraceMemoryObj& operator=(const ZORSysTraceMemoryObj&) = delete;

  // Goes on at the start of the file when it reaches the end.
  void Write(std::string_view text);

 private:
  explicit ZORSysTraceMemoryObj(std::span<char> area) : area_{area} {}

  std::span<char> area_;
  std::size_t position_ = 0;
};
