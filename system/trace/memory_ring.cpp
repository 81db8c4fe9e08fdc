#include "system/trace/memory_ring.h"

#include <fcntl.h>
#include <sys/mman.h>

#include "system/trace/trace_folder.h"

std::unique_ptr<ZORSysTraceMemoryObj> ZORSysTraceMemoryObj::Open(const std::string& path,
                                                                 std::size_t size) {
  // Writing the zeros claims the blocks: on a full disk a store into a hole would raise SIGBUS.
  const ZORSysDescriptor file = OpenTraceFile(path, O_RDWR | O_TRUNC);
  if (!file || !file.WriteAll(std::string(size, '\0').data(), size)) return nullptr;
  void* const area = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
  if (area == MAP_FAILED) return nullptr;
  return std::unique_ptr<ZORSysTraceMemoryObj>{
      new ZORSysTraceMemoryObj{{static_cast<char*>(area), size}}};
}

ZORSysTraceMemoryObj::~ZORSysTraceMemoryObj() { munmap(area_.data(), area_.size()); }

void ZORSysTraceMemoryObj::Write(std::string_view text) {
  while (!text.empty()) {
    const std::size_t copied = text.copy(area_.data() + position_, area_.size() - position_);
    text.remove_prefix(copied);
    position_ = (position_ + copied) % area_.size();
  }
}
