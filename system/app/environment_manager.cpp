#include "system/app/environment_manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

#include "system/app/command_line.h"
#include "system/app/life_cycle_trace.h"
#include "system/trace/trace.h"

namespace {

constexpr std::string_view kTagOpening = "${";
constexpr std::size_t kMaxTagLength = 8191;
// A variable that refers to itself several times squares its length with every reference.
constexpr std::size_t kMaxExpandedLength = 1 << 20;

std::string_view NameOf(std::string_view text) { return text.substr(0, text.find('=')); }

// Nothing when the text grows too long.
std::optional<std::string> Replaced(std::string_view text, std::string_view tag,
                                    std::string_view value) {
  std::string result;
  for (std::size_t at = text.find(tag); at != text.npos; at = text.find(tag)) {
    result.append(text.substr(0, at)).append(value);
    if (result.size() > kMaxExpandedLength) return std::nullopt;
    text.remove_prefix(at + tag.size());
  }
  return result.append(text);
}

}  // namespace

ZORSysEnvironArgumentSuite::ZORSysEnvironArgumentSuite(std::vector<std::string> arguments)
    : texts_{std::move(arguments)} {
  for (const std::string& text : texts_) pointers_.push_back(text.c_str());
  pointers_.push_back(nullptr);
}

ZORSysEnvironmentManager::ZORSysEnvironmentManager()
    : trace_{ZORSysTraceManager::CreateTrace(sysnet::kLifeCycleTraceName)} {}

ZORSysEnvironmentManager::~ZORSysEnvironmentManager() {
  for (auto& slots : arrays_) {
    for (char*& slot : slots) Release(slot);
  }
}

const char* ZORSysEnvironmentManager::LookupIn(Array array, std::string_view name) const {
  if (name.empty() || name.find('=') != name.npos) return nullptr;
  for (const char* text : arrays_[array]) {
    if (text && std::strncmp(text, name.data(), name.size()) == 0 && text[name.size()] == '=') {
      return text + name.size() + 1;
    }
  }
  return nullptr;
}

const char* ZORSysEnvironmentManager::Lookup(const char* name) const {
  if (!name) return nullptr;
  if (const auto set = variables_.find(name); set != variables_.end()) return set->second.c_str();
  for (const Array array : {kOfficial, kStatic, kDynamic}) {
    if (const char* value = LookupIn(array, name)) return value;
  }
  return nullptr;
}

const char* ZORSysEnvironmentManager::LookupOfficial(const char* name) const {
  return name ? LookupIn(kOfficial, name) : nullptr;
}

int ZORSysEnvironmentManager::SetVariable(const char* name, const char* value) {
  if (!name || !value) return -1;
  variables_[name] = value;
  return 0;
}

void ZORSysEnvironmentManager::Release(char*& slot) {
  holders_.erase(slot);
  std::free(std::exchange(slot, nullptr));
}

int ZORSysEnvironmentManager::Allocate(Array array, int count) {
  if (count <= 0) return -1;
  for (char*& slot : arrays_[array]) Release(slot);
  arrays_[array].assign(static_cast<std::size_t>(count) + 1, nullptr);
  return 0;
}

char** ZORSysEnvironmentManager::Slots(Array array) {
  return arrays_[array].empty() ? nullptr : arrays_[array].data();
}

std::vector<std::string_view> ZORSysEnvironmentManager::Texts(Array array) const {
  std::vector<std::string_view> texts;
  for (const char* text : arrays_[array]) {
    if (text) texts.emplace_back(text);
  }
  return texts;
}

bool ZORSysEnvironmentManager::HoldsSecret(std::string_view name) const {
  return sysnet::IsSecret(name) || secrets_.contains(name);
}

std::string ZORSysEnvironmentManager::Shown(std::string_view text) const {
  const std::string_view name = NameOf(text);
  if (!HoldsSecret(name)) return std::string{text};
  return std::string{name} + '=' + sysnet::kHiddenValue;
}

int ZORSysEnvironmentManager::SetVariableText(char** slot, const char* text) {
  if (!slot) return -1;
  char* const copy = text ? strdup(text) : nullptr;
  if (text && !copy) return -1;
  Release(*slot);
  *slot = copy;
  return 0;
}

int ZORSysEnvironmentManager::SetVariableTextAndScan(char** slot, const char* text) {
  return SetVariableText(slot, text) == 0 ? ScanForReferences(*slot) : -1;
}

int ZORSysEnvironmentManager::ScanForReferences(const char* text) {
  if (!text) return -1;
  const std::string_view whole = text;
  const bool secret = HoldsSecret(NameOf(whole));
  for (std::size_t open = whole.find(kTagOpening); open != whole.npos;) {
    const std::size_t close = whole.find('}', open);
    if (close == whole.npos) break;
    const std::string& tag = tags_.emplace_back(whole.substr(open, close + 1 - open));
    holders_.insert(text);
    if (trace_ && !secret) trace_->Info("l_pTag=='%s', ipStringAddr=='%s'", tag.c_str(), text);
    open = whole.find(kTagOpening, close);
  }
  return 0;
}

void ZORSysEnvironmentManager::ExpandReferences() {
  std::vector<char**> holders;
  for (auto& slots : arrays_) {
    for (char*& slot : slots) {
      if (holders_.contains(slot)) holders.push_back(&slot);
    }
  }
  if (holders.empty()) return;
  for (const std::string& tag : tags_) {
    if (tag.size() <= kMaxTagLength) Expand(tag, holders);
  }
}

void ZORSysEnvironmentManager::Expand(const std::string& tag, const std::vector<char**>& holders) {
  const std::string name = tag.substr(kTagOpening.size(), tag.size() - kTagOpening.size() - 1);
  if (trace_)
    trace_->Info("l_pExpandableStr=='%s', l_pTagAsString=='%s'", tag.c_str(), name.c_str());
  const char* found = Lookup(name.c_str());
  if (!found) return;
  const std::string value = found;  // It may lie in one of the texts that are replaced below.
  const bool secret = HoldsSecret(name);
  if (trace_) trace_->Info("\tl_pEnvSet='%s'", secret ? sysnet::kHiddenValue : value.c_str());
  for (char** slot : holders) {
    const auto expanded =
        std::strstr(*slot, tag.c_str()) ? Replaced(*slot, tag, value) : std::nullopt;
    if (expanded) {
      SetVariableText(slot, expanded->c_str());
      holders_.insert(*slot);
      if (secret) secrets_.emplace(NameOf(*slot));
    }
    if (trace_) trace_->Info("*l_pEnvLine=='%s'", Shown(*slot).c_str());
  }
}

int ZORSysEnvironmentManager::AddArgumentSuite(const char* const* arguments, int count) {
  if (!arguments || count < 1) return -1;
  if (std::find(arguments, arguments + count, nullptr) != arguments + count) return -1;
  suites_.emplace_back(std::vector<std::string>(arguments, arguments + count));
  return 0;
}

int ZORSysEnvironmentManager::AddArgumentSuiteFromText(const char* text) {
  if (text) {
    suites_.emplace_back(ZORSysEnvironSplitCommandLine(text));
  } else {
    RemoveArgumentSuites();
  }
  return 0;
}

int ZORSysEnvironmentManager::SetArgumentSuite(const char* const* arguments, int count) {
  return KeepLastSuite(AddArgumentSuite(arguments, count));
}

int ZORSysEnvironmentManager::SetArgumentSuiteFromText(const char* text) {
  return KeepLastSuite(text ? AddArgumentSuiteFromText(text) : -1);
}

int ZORSysEnvironmentManager::KeepLastSuite(int added) {
  std::list<ZORSysEnvironArgumentSuite> kept;
  if (added == 0) kept.splice(kept.end(), suites_, std::prev(suites_.end()));
  RemoveArgumentSuites();
  suites_.splice(suites_.end(), kept);
  if (!suites_.empty()) current_suite_ = &suites_.front();
  return added;
}

void ZORSysEnvironmentManager::RemoveArgumentSuites() {
  suites_.clear();
  next_suite_ = suites_.end();
  current_suite_ = nullptr;
}

ZORSysEnvironArgumentSuite* ZORSysEnvironmentManager::GetFirstArgumentSuite() {
  next_suite_ = suites_.begin();
  return GetNextArgumentSuite();
}

ZORSysEnvironArgumentSuite* ZORSysEnvironmentManager::GetNextArgumentSuite() {
  return next_suite_ == suites_.end() ? nullptr : &*next_suite_++;
}
