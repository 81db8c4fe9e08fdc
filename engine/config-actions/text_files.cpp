#include "engine/config-actions/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/core/error_queue.h"
#include "engine/core/flag_text.h"
#include "setupbase/io/exception.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/resolution.h"
#include "setupbase/io/system_info.h"
#include "setupbase/io/whole_file.h"
#include "setupbase/text/streams.h"
#include "setupbase/text/strings.h"
#include "setupbase/xml/element.h"

namespace {

constexpr char kCopySuffix[] = "_TmpTxtW";

// A text file that gets its new text whole, or else stays as it was.
class TextFile {
 public:
  // A file that is made gets `new_file_mode`, under the umask.
  TextFile(const std::string& path, bool append, mode_t new_file_mode)
      : path_{path},
        temporary_{path + kCopySuffix},
        append_{append},
        new_file_mode_{new_file_mode},
        file_{OpenRegular(path, new_file_mode)} {}

  explicit operator bool() const { return static_cast<bool>(file_); }

  // Appending, `note` records where the file ends before anything is written, and throws when it
  // cannot; `interrupted` is that record of an interrupted run that appended the same text, which
  // is taken back first where the file still ends in (the beginning of) it. On failure,
  // FailedCall and errno say why.
  bool Write(const std::string& text, const std::optional<AppendMark>& interrupted,
             const std::function<void(const AppendMark&)>& note) {
    ZORInsIO::FinishInterruptedRewrite(path_, temporary_);
    struct stat before;
    if (fstat(file_.Get(), &before) != 0) return Failed("fstat");
    if (!append_ && before.st_size != 0) {
      // What cannot be written is the copy, which holds the new text first.
      const char* call = "write";
      return ZORInsIO::RewriteFileInPlace(path_, text, temporary_, new_file_mode_, &call) ||
             Failed(call, /*on_copy=*/true);
    }
    off_t end = before.st_size;
    if (append_) {
      if (interrupted && EndsInTextAppendedAt(*interrupted, before, text)) {
        if (ftruncate(file_.Get(), interrupted->size) != 0) return Failed("ftruncate");
        end = interrupted->size;
      }
      note({before.st_dev, before.st_ino, end});
    }
    // What is appended starts on a line of its own, even where the last line lacks its end.
    if (!file_.WriteAll(MissingLineEnd(end) + text)) {
      const int reason = errno;
      std::ignore = ftruncate(file_.Get(), end);
      errno = reason;
      return Failed("write");
    }
    return file_.Close() || Failed("close");
  }

  // The call that failed, and whether it failed on the copy, whose name adds kCopySuffix.
  const char* FailedCall() const { return failed_call_; }
  bool FailedOnCopy() const { return failed_on_copy_; }

 private:
  const std::string path_;
  const std::string temporary_;
  const bool append_;
  const mode_t new_file_mode_;
  ZORInsIO::FileDescriptor file_;
  const char* failed_call_ = "";
  bool failed_on_copy_ = false;

  // Whether the file is the one that the interrupted run appended to, and what follows the mark
  // is what this run appends, or its beginning. What the administrator wrote since stays.
  bool EndsInTextAppendedAt(const AppendMark& mark, const struct stat& now,
                            const std::string& text) const {
    if (mark.device != now.st_dev || mark.inode != now.st_ino || mark.size > now.st_size) {
      return false;
    }
    const std::string expected = MissingLineEnd(mark.size) + text;
    if (static_cast<std::size_t>(now.st_size - mark.size) > expected.size()) return false;
    const auto tail = ReadAt(mark.size, now.st_size - mark.size);
    return tail && expected.starts_with(*tail);
  }

  // The file is opened for writing only, so it is read through a new description of the same file.
  std::optional<std::string> ReadAt(off_t offset, off_t length) const {
    const ZORInsIO::FileDescriptor reader{
        open(("/proc/self/fd/" + std::to_string(file_.Get())).c_str(), O_RDONLY | O_CLOEXEC)};
    if (!reader) return std::nullopt;
    std::string text(static_cast<std::size_t>(length), '\0');
    if (pread(reader.Get(), text.data(), length, offset) != length) return std::nullopt;
    return text;
  }

  // The file's own line end ("\n" or "\r\n") when its last line, up to `size`, has none; empty
  // when the file is empty, ends a line, or cannot be read.
  std::string MissingLineEnd(off_t size) const {
    if (size == 0) return {};
    constexpr off_t kTail = 4096;
    const auto tail = ReadAt(size - std::min(size, kTail), std::min(size, kTail));
    if (!tail) return {};
    const std::string_view text{*tail};
    if (text.back() == '\n') return {};
    const std::size_t last_end = text.rfind('\n');
    return last_end != std::string_view::npos && last_end > 0 && text[last_end - 1] == '\r' ? "\r\n"
                                                                                            : "\n";
  }

  bool Failed(const char* call, bool on_copy = false) {
    failed_call_ = call;
    failed_on_copy_ = on_copy;
    return false;
  }

  // Without blocking on a pipe, through no link of another user's, and holding nothing unless it is
  // a regular file. Running as root, a file that another user put into a folder that others may
  // write is refused: what root appends would be that user's to read, or, through a hard link, land
  // in a file of root's elsewhere; and a password, which a private `new_file_mode` announces, goes
  // only into a file that may receive one.
  static ZORInsIO::FileDescriptor OpenRegular(const std::string& path, mode_t new_file_mode) {
    const ZORInsIO::Resolved at = ZORInsIO::ResolveParent(path);
    ZORInsIO::FileDescriptor file = ZORInsIO::OpenEntry(
        at, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY, new_file_mode);
    struct stat status;
    if (!file || fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    if (std::string why = at.WhyNotToChange(status); !why.empty()) {
      ZORInsIO::RefuseUntrusted(path, why);
    }
    if (ZORInsIO::IsPrivateMode(new_file_mode)) ZORInsIO::RequireFileForSecret(status, path);
    // Appending to a regular file never blocks; the flag only kept a pipe from doing so.
    fcntl(file.Get(), F_SETFL, O_APPEND);
    return file;
  }
};

}  // namespace

ResultCode ZORInsActionTxtFileWrite::DoExecute() {
  const SensitiveText path = ExpandPathToWrite("file");
  const bool append = GetAttribute("append") != FlagText(false);
  // The reason is read where the failure happened.
  const auto fail = [&] {
    const int reason = errno;
    if (const char* kind = SpecialKindAt(path.value)) {
      return Fail("Cannot open file " + path.for_log + ": it " + NotEdited(kind));
    }
    return Fail("Cannot open file " + path.for_log + " - " + ZORInsSys::GetErrnoMessage(reason));
  };
  // Composed first, so that a file that is made for it gets the mode that its content calls for.
  std::string text;
  bool holds_password = false;
  bool well_formed = false;
  std::exception_ptr faulty_child;
  try {
    well_formed = Compose(text, holds_password);
  } catch (...) {
    faulty_child = std::current_exception();
  }
  if (!KeepForRollback(path, path.value + kCopySuffix)) {
    if (faulty_child) std::rethrow_exception(faulty_child);
    return well_formed ? Success() : Error(kBadXML);
  }
  if (holds_password) CloseToOthers(path);
  TextFile file{path.value, append, ModeOfNewFile(holds_password)};
  if (!file) return fail();
  ProgressSetLabel(GetMessage(append ? ".Append.Title" : ".Create.Title", {path.for_log}));
  const std::optional<AppendMark> interrupted = InterruptedAppend();
  const auto note = [this](const AppendMark& mark) { NoteAppend(mark); };

  // The texts before a faulty child are written all the same.
  if (faulty_child) {
    if (!text.empty()) std::ignore = file.Write(text, interrupted, note);
    std::rethrow_exception(faulty_child);
  }
  if (!file.Write(text, interrupted, note)) {
    const int reason = errno;
    const std::string call =
        file.FailedCall() + (file.FailedOnCopy() ? " " + path.for_log + kCopySuffix : "");
    return Fail("Cannot write file " + path.for_log + " (" + call + ": " +
                ZORInsSys::GetErrnoMessage(reason) + ")");
  }
  return well_formed ? Success() : Error(kBadXML);
}

bool ZORInsActionTxtFileWrite::Compose(std::string& text, bool& holds_password) const {
  bool line_ended = false;
  for (const auto& child : GetElement().GetChildren()) {
    const SensitiveText expanded = ExpandSensitive(child->GetAttributeValue("value"));
    holds_password = holds_password || expanded.HoldsPassword();
    std::string value = expanded.value;
    if (child->GetName() == "AddLine") {
      value += '\n';
    } else if (child->GetName() != "Add") {
      ZORInsErrorQueue::Push("Unknown element " + child->GetName() + " in " + GetTagName() +
                                 ": only AddLine and Add are written.",
                             ZORInsErrorQueue::Tech);
      return false;
    }
    text += value;
    line_ended = value.ends_with('\n');
  }
  if (!line_ended) text += '\n';
  return true;
}

ResultCode ZORInsActionReplaceInLinesOfFile::DoExecute() {
  const SensitiveText file = ExpandFileToEdit("file");
  const SensitiveText replaced = ExpandAttribute("replaced");
  const SensitiveText replacing = ExpandAttribute("replacing");
  // A missing file fails below, and nothing is made.
  if (ZORInsIO::GetTypeIfPresent(file.value) &&
      !KeepForRollback(file, ZORInsIO::ReplaceInLinesTemporaryFor(file.value))) {
    return Success();
  }
  if (replacing.HoldsPassword()) CloseToOthers(file);
  try {
    ZORInsIO::ReplaceInLines(file.value, replaced.value, replacing.value,
                             replacing.HoldsPassword());
  } catch (const ZORInsRefusal& refusal) {
    // A refusal names only the file, and stays one.
    std::string message = refusal.what();
    ZORInsString::ReplaceAll(message, file.value, file.for_log);
    if (message.ends_with('\n')) message.pop_back();
    throw ZORInsRefusal{message};
  } catch (const std::runtime_error& error) {
    // The message quotes all three.
    const auto quoted = [](const std::string& old_text, const std::string& new_text) {
      return "\nReplaced: " + old_text + "\nReplacing: " + new_text;
    };
    std::string message = error.what();
    ZORInsString::ReplaceAll(message, quoted(replaced.value, replacing.value),
                             quoted(replaced.for_log, replacing.for_log));
    ZORInsString::ReplaceAll(message, file.value, file.for_log);
    throw std::runtime_error{message};
  }
  return Success();
}
