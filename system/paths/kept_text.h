// A text that is computed on first use and kept for the life of the process.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace sysnet {

// Takes no lock, because computing the text may set up the code page, which may ask for the text.
class KeptText {
 public:
  // Null, and to be tried again, while `compute` gives no text.
  const char* Get(std::optional<std::string> (*compute)()) {
    if (const std::string* kept = text_.load()) return kept->c_str();
    std::optional<std::string> computed = compute();
    if (!computed) return nullptr;
    auto mine = std::make_unique<const std::string>(std::move(*computed));
    const std::string* first = nullptr;
    if (text_.compare_exchange_strong(first, mine.get())) first = mine.release();
    return first->c_str();
  }

 private:
  std::atomic<const std::string*> text_{};
};

}  // namespace sysnet
