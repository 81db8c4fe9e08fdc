#include "system/nls/iconv_wrapper.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kDirections = 2;

struct CodeSetPair {
  std::string source;  // Of the even direction.
  std::string target;
};

// One thread's descriptors for one pair: both, or none when either could not be opened.
class OpenPair {
 public:
  OpenPair(int index, const CodeSetPair& names, OpenPair* next)
      : index{index},
        next{next},
        descriptors_{iconv_open(names.target.c_str(), names.source.c_str()),
                     iconv_open(names.source.c_str(), names.target.c_str())} {
    if (!IsOpen()) Close();
  }
  ~OpenPair() { Close(); }
  OpenPair(const OpenPair&) = delete;
  OpenPair& operator=(const OpenPair&) = delete;

  bool IsOpen() const {
    return descriptors_[0] != ZORSysIConvTSWrap::NoDescriptor() &&
           descriptors_[1] != ZORSysIConvTSWrap::NoDescriptor();
  }
  iconv_t Descriptor(IConvDesc_t handle) const { return descriptors_[handle % kDirections]; }

  const int index;
  OpenPair* next;  // In the thread's list.

 private:
  void Close() {
    for (iconv_t& descriptor : descriptors_) {
      if (descriptor != ZORSysIConvTSWrap::NoDescriptor()) iconv_close(descriptor);
      descriptor = ZORSysIConvTSWrap::NoDescriptor();
    }
  }

  iconv_t descriptors_[kDirections];
};

struct Registry {
  std::mutex mutex;
  std::vector<CodeSetPair> pairs;
  std::list<OpenPair> open_pairs;  // Of all threads, also of those that have ended.
};

// Never destroyed: text is converted until the very end of the process.
Registry& TheRegistry() {
  static auto* const registry = new Registry;
  return *registry;
}

constinit std::atomic<bool> session_ended = false;
constinit std::atomic<bool> end_noticed = false;
thread_local constinit OpenPair* most_recent_pair = nullptr;

void Report(std::FILE* stream, const std::string& message) {
  if (!ZORSysIConvTSWrap::IsVerbose()) return;
  std::fprintf(stream, "[ZORSysIConvTSWrap] %s", message.c_str());
  std::fflush(stream);
}

OpenPair* FindForThisThread(IConvDesc_t handle) {
  if (handle < 0) return nullptr;
  for (OpenPair** link = &most_recent_pair; *link; link = &(*link)->next) {
    OpenPair* const pair = *link;
    if (pair->index != handle / kDirections) continue;
    *link = pair->next;
    pair->next = std::exchange(most_recent_pair, pair);
    return pair;
  }
  return nullptr;
}

OpenPair* OpenForThisThread(IConvDesc_t handle) {
  Registry& registry = TheRegistry();
  const std::lock_guard lock{registry.mutex};
  const int index = handle / kDirections;
  if (handle < 0 || index >= std::ssize(registry.pairs)) {
    Report(stderr, "The input IConvDesc_t handle is invalid.\n");
    return nullptr;
  }
  const CodeSetPair& names = registry.pairs[index];
  most_recent_pair = &registry.open_pairs.emplace_back(index, names, most_recent_pair);
  if (!most_recent_pair->IsOpen()) {
    Report(stderr, "failed to initialize converters for conversion " + names.source + " <-> " +
                       names.target + '\n');
  }
  return most_recent_pair;
}

}  // namespace

HRESULT ZORSysIConvTSWrap::Register(const char* target, const char* source, IConvDesc_t* handle) {
  Registry& registry = TheRegistry();
  const std::lock_guard lock{registry.mutex};
  if (session_ended || !target || !source) return kFail;
  *handle = 0;
  for (const CodeSetPair& pair : registry.pairs) {
    if (pair.source == source && pair.target == target) return kOk;
    ++*handle;
    if (pair.source == target && pair.target == source) return kOk;
    ++*handle;
  }
  registry.pairs.push_back({source, target});
  return kOk;
}

iconv_t ZORSysIConvTSWrap::GetDescriptor(IConvDesc_t handle) {
  if (session_ended) {
    if (!end_noticed.exchange(true)) {
      Report(stdout,
             "INFO: session is ending. Support for MBCS has been dropped in a earlier stage\n.");
    }
    return NoDescriptor();
  }
  const OpenPair* pair = FindForThisThread(handle);
  if (!pair) pair = OpenForThisThread(handle);
  return pair ? pair->Descriptor(handle) : NoDescriptor();
}

HRESULT ZORSysIConvTSWrap::EndSession() {
  Registry& registry = TheRegistry();
  const std::lock_guard lock{registry.mutex};
  session_ended = true;
  if (!registry.pairs.empty())
    Report(stdout, "WARNING: from this point, conversions are no longer supported.\n");
  registry.open_pairs.clear();
  registry.pairs.clear();
  return kOk;
}

bool ZORSysIConvTSWrap::IsVerbose() {
  static const bool verbose = std::getenv("QMB_QTX_IN") != nullptr;
  return verbose;
}
