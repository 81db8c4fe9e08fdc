// Zip archives: the volumes of a media, and the backups of an installation.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/zip/deflated.h"
#include "platform/zip/entry.h"
#include "system/paths/errors.h"
#include "system/result.h"

namespace zip_io {
class Appender;
class Reader;
}  // namespace zip_io

// How much the threads that prepare entries may hold at once: bytes in memory, or files.
class ZipAllowance {
 public:
  // Gives back what it lent when it ends.
  class Loan {
   public:
    Loan() = default;
    Loan(Loan&& other) noexcept;
    Loan& operator=(Loan&& other) noexcept;
    ~Loan();

    explicit operator bool() const { return allowance_ != nullptr; }

   private:
    friend class ZipAllowance;
    Loan(ZipAllowance& allowance, std::uint64_t amount) : allowance_{&allowance}, amount_{amount} {}
    void GiveBack();

    ZipAllowance* allowance_ = nullptr;
    std::uint64_t amount_ = 0;
  };

  explicit ZipAllowance(std::uint64_t amount) : left_{amount} {}

  // An empty loan when less is left.
  Loan Borrow(std::uint64_t amount);

 private:
  std::atomic<std::uint64_t> left_;
};

// Where VEKSysZipFile::Prepare may keep regular files deflated until they are added: so many bytes
// in memory, and beyond them so many unnamed files in `folder`, which is best on the archive's file
// system. A large file is deflated `in_pieces` on threads that all the rooms share, one for each
// processor.
struct ZipRoom {
  ZipAllowance memory;
  ZipAllowance files;
  std::string folder;
  bool in_pieces = false;
};

// An entry that VEKSysZipFile::Prepare has read, on any thread and without any archive, for
// AddPrepared to add. A regular file comes deflated where the room allowed it; otherwise
// AddPrepared reads it again.
struct ZipPreparedFile {
  HRESULT status = kOk;                  // What adding it gives, when not kOk.
  std::optional<ZORSysFailure> failure;  // Why, for the thread that adds it.
  std::string path;
  ZipEntry entry;
  std::string link;  // A link's text.
  std::optional<zip_io::Deflated> deflated;
  ZipAllowance::Loan loan;
};

enum class ZipMode {
  kCreate = 1,      // A new archive, for adding. Only its owner may read it.
  kAdd = 2,         // An existing archive, for adding.
  kReadVolume = 3,  // For reading.
  kReadBackup = 4,  // For reading, after completing an archive whose writer was killed.
};

// One archive, open either for reading or for adding; calls of the other kind give kZipNotOpen.
// Entries of any size pass through in blocks. An added entry survives a kill from the moment
// AddFile or EndEntry returns, though other programs can read the archive only after Close.
class VEKSysZipFile {
 public:
  VEKSysZipFile();
  virtual ~VEKSysZipFile();

  HRESULT OpenZip(const std::string& path, ZipMode mode);
  // Keeps what was added, and drops an entry that was started but not ended.
  HRESULT Close();

  // In either mode, and in constant time.
  bool HasEntry(const std::string& name) const;

  // Lists the entries in the archive's order.
  HRESULT BrowseZip(std::vector<ZipEntry>* entries) const;
  // Makes the entry the one that ReadBufferInZip reads.
  HRESULT OpenFileInZip(const std::string& name);
  // Fills the buffer, or gives all that is left: `count` is 0 at the end. The read that reaches the
  // end checks the entry's CRC and gives kZipCorrupt for a mismatch.
  HRESULT ReadBufferInZip(char* buffer, std::size_t size, std::size_t* count);
  // Replaces `folder`/`name` by the entry, with its mode and time, and for root with its owner, or
  // changes no file at all.
  // Creates missing folders. A file or a link is written beside its place and renamed onto it, so a
  // link there is replaced, not followed; a folder that is there is left as it is. A name that
  // leaves the folder, or that passes through a link that this archive placed, gives
  // kAccessDenied: an archive's own link never steers where its other entries go. For root the
  // way is walked by the rule of setupbase/io/resolution.h, whose refusal throws.
  HRESULT ExtractFile(const std::string& folder, const std::string& name);
  // Makes the missing folders on the way from `folder` to `folder`/`name`, each as the archive's
  // entry for it gives it back where there is one, else as ZORInsIO::CreateDir makes it.
  HRESULT MakeFoldersOnTheWay(const std::string& folder, const std::string& name);

  // Stores the entry at `file`, a link not followed, under its path relative to `base_folder`, with
  // its mode, time and owner: a regular file with its content, a link with its text, a folder
  // without what it holds. Another user's file is stored without its set-id bits, a folder with
  // them. A pipe, a device or a socket gives kInvalidArgument and is never opened. The archive
  // holds a name only once: this call and StartEntry give kAlreadyExists for a second copy.
  HRESULT AddFile(const std::string& file, const std::string& base_folder);
  // The two halves of AddFile. Prepare touches no archive, so threads may prepare side by side
  // what the archive's own thread then adds; a file that changes in between is added as it was
  // when it was prepared, or read again when it did not fit in `room`.
  static ZipPreparedFile Prepare(const std::string& file, const std::string& base_folder,
                                 ZipRoom* room = nullptr);
  HRESULT AddPrepared(const ZipPreparedFile& prepared);
  // The three steps of adding an entry whose size is known. A failure drops the entry, and so does
  // a number of bytes other than `entry.size`.
  HRESULT StartEntry(const ZipEntry& entry);
  HRESULT AddBufferInZip(std::string_view data);
  HRESULT EndEntry();

 private:
  bool PassesThroughPlacedLink(const std::string& folder, const std::string& file) const;

  std::unique_ptr<zip_io::Reader> reader_;
  std::unique_ptr<zip_io::Appender> appender_;
  // The links that ExtractFile placed.
  std::unordered_set<std::string> placed_links_;
};
