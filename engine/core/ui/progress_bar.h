// How far the running group of actions has got.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Safe on any thread.
class ZORInsProgressBar {
 public:
  // Totals in milliseconds and bytes.
  ZORInsProgressBar(std::int64_t total_duration, std::uint64_t total_size);

  // Resets the progress counters and makes a new record the current one.
  static void NewProgressBar(std::int64_t total_duration, std::uint64_t total_size);
  static void DeleteProgressBar();
  // Null while no group of actions runs behind a progress panel.
  static std::shared_ptr<ZORInsProgressBar> GetProgressBar();

  // Per cent.
  std::int64_t GetProgress() const;
  std::uint64_t GetInstalledSizeCurrent() const;
  std::uint64_t GetInstalledSizeTotal() const { return total_size_; }

  // Front ends ask about a downloader, which this engine never runs.
  bool IsDownloaderActive() const { return false; }
  std::uint64_t GetDoneSizeCurrent() const { return 0; }
  std::uint64_t GetDownloadedSizeCurrent() const { return 0; }
  std::uint64_t GetDownloadSizeTotal() const { return 0; }

  // A whole number of bytes, kilobytes or megabytes, a blank and the unit.
  static std::string ToReadableSize(std::uint64_t bytes);

 private:
  std::int64_t total_duration_;
  std::uint64_t total_size_;
};
