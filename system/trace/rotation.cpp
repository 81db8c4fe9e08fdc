#include "system/trace/rotation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "system/trace/trace_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kDefaultSizeLimit = 1024;

// The smallest power of ten that reaches `count`, as an exponent.
std::size_t IndexWidth(std::uint64_t count) {
  return count == 1 ? 0 : std::to_string(count - 1).size();
}

// Where the last '.' of the file name stands; the end of the path when it has none.
std::size_t ExtensionStart(const std::string& path) {
  const std::size_t found = path.find_last_of("./");
  return found != path.npos && path[found] == '.' ? found : path.size();
}

bool CopyFile(const std::string& from, const std::string& to) {
  const auto source = ZORSysDescriptor::Open(from.c_str(), O_RDONLY);
  if (!source) return false;
  auto target = ZORSysDescriptor::Open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW,
                                       S_IRUSR | S_IWUSR);
  if (!target) return false;
  char block[BUFSIZ];
  ssize_t size;
  while ((size = source.Read(block, sizeof block)) > 0)
    if (!target.WriteAll(block, size)) return false;
  return size == 0 && target.Close();
}

// Leaves `from` missing or empty when it succeeds.
bool MoveContent(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ||
         (CopyFile(from, to) && truncate(from.c_str(), 0) == 0);
}

}  // namespace

ZORSysTraceRotate::ZORSysTraceRotate(std::string path, std::uint64_t size, std::uint64_t count,
                                     Callback on_rotation, bool rotate_at_end)
    : path_{std::move(path)},
      size_limit_{size > 0 ? size : kDefaultSizeLimit},
      count_{count > 0 ? count : 1},
      on_rotation_{std::move(on_rotation)},
      rotate_at_end_{rotate_at_end},
      next_index_{OldestIndex()},
      cycle_index_{next_index_} {}

ZORSysTraceRotate::~ZORSysTraceRotate() {
  if (rotate_at_end_ && file_.Size().value_or(0) > 0) Rotate();
  RemoveTraceFileIfEmpty(path_);
}

bool ZORSysTraceRotate::Open() {
  if (file_.Size().value_or(0) > size_limit_) Rotate();
  if (!file_) file_ = OpenTraceFile(path_, O_WRONLY | O_APPEND);
  return static_cast<bool>(file_);
}

std::size_t ZORSysTraceRotate::Write(std::string_view text) {
  if (!file_ && !Open()) return 0;
  const std::uint64_t size = file_.Size().value_or(0);
  // When the file cannot be moved aside it grows past the limit, rather than lose lines.
  if (size > 0 && size + text.size() > size_limit_ && Rotate() && !Open()) return 0;
  return file_.WriteAll(text.data(), text.size()) ? text.size() : 0;
}

std::string ZORSysTraceRotate::CopyPath(std::uint64_t index) const {
  std::string number = std::to_string(index);
  if (const std::size_t width = IndexWidth(count_); number.size() < width)
    number.insert(0, width - number.size(), '0');
  return std::string{path_}.insert(ExtensionStart(path_), '.' + number);
}

// Lists the folder rather than try every index, as the count may be huge.
std::uint64_t ZORSysTraceRotate::OldestIndex() const {
  const std::size_t number_start = ExtensionStart(path_) + 1;
  const std::string folder = path_.substr(0, path_.rfind('/') + 1);
  std::pair<fs::file_time_type, std::uint64_t> oldest{fs::file_time_type::max(), 1};
  for (const std::string& entry : ListTraceFolder(folder.empty() ? "." : folder)) {
    const std::string path = folder + fs::path{entry}.filename().string();
    std::uint64_t index = 0;
    if (path.size() > number_start)
      std::from_chars(path.data() + number_start, path.data() + path.size(), index);
    if (index < 1 || index > count_ || path != CopyPath(index)) continue;
    std::error_code error;
    const std::pair candidate{fs::last_write_time(path, error), index};
    if (!error && candidate < oldest) oldest = candidate;
  }
  return oldest.second;
}

// Closes the file when it succeeds.
bool ZORSysTraceRotate::Rotate() {
  std::uint64_t index = next_index_;
  while (index <= count_ && access(CopyPath(index).c_str(), F_OK) == 0) ++index;
  const bool replaces = index > count_;
  const std::string copy = CopyPath(replaces ? cycle_index_ : index);
  if (!MoveContent(path_, copy)) return false;

  file_.Close();
  if (replaces) cycle_index_ = cycle_index_ % count_ + 1;
  next_index_ = replaces ? cycle_index_ : index + 1;
  if (on_rotation_) on_rotation_(copy);
  return true;
}
