// The variables and arguments of one application context, kept apart from the process's own.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class ZORSysTrace;

// One argument vector.
class ZORSysEnvironArgumentSuite {
 public:
  explicit ZORSysEnvironArgumentSuite(std::vector<std::string> arguments);
  ZORSysEnvironArgumentSuite(const ZORSysEnvironArgumentSuite&) = delete;
  ZORSysEnvironArgumentSuite& operator=(const ZORSysEnvironArgumentSuite&) = delete;

  int count() const { return static_cast<int>(texts_.size()); }
  // Ends with a null pointer.
  const char* const* arguments() const { return pointers_.data(); }

  // Set by a program that wants ZORSysNeutralCoreApplicationLifeCycleExit to take effect.
  void (*exit_callback)(int) = nullptr;

 private:
  std::vector<std::string> texts_;
  std::vector<const char*> pointers_;
};

// Variables are looked up among those set by name, then in three arrays of "NAME=value" texts: the
// official, the static and the dynamic one. Results are 0 or -1. Takes no locks.
class ZORSysEnvironmentManager {
 public:
  enum Array { kOfficial, kStatic, kDynamic, kArrayCount };

  ZORSysEnvironmentManager();
  ~ZORSysEnvironmentManager();

  // Null when there is no such variable. The text lives until the variable is changed.
  const char* Lookup(const char* name) const;
  const char* LookupOfficial(const char* name) const;
  int SetVariable(const char* name, const char* value);

  // Replace an array by `count` empty slots, to be filled through SetVariableText.
  int AllocateOfficialVariables(int count) { return Allocate(kOfficial, count); }
  int AllocateStaticVariables(int count) { return Allocate(kStatic, count); }
  int AllocateDynamicVariables(int count) { return Allocate(kDynamic, count); }
  int Allocate(Array array, int count);
  // The slots and a final null one; null before the array is allocated.
  char** Slots(Array array);
  // The texts of the filled slots.
  std::vector<std::string_view> Texts(Array array) const;
  // A "NAME=value" text as it may be shown: without a secret, or a value made from one.
  std::string Shown(std::string_view text) const;

  // A null text empties the slot.
  int SetVariableText(char** slot, const char* text);
  int SetVariableTextAndScan(char** slot, const char* text);
  // Notes each "${NAME}" in a text that one of the slots holds.
  int ScanForReferences(const char* text);
  // Replaces the noted references one after the other. Those without a value stay, and so do those
  // that would blow a text up to more than a megabyte.
  void ExpandReferences();

  int AddArgumentSuite(const char* const* arguments, int count);
  // A null text removes all suites.
  int AddArgumentSuiteFromText(const char* text);
  // Makes this the only suite, and the current one; a failure leaves none. The arguments may be
  // those of a suite that is being replaced.
  int SetArgumentSuite(const char* const* arguments, int count);
  int SetArgumentSuiteFromText(const char* text);
  ZORSysEnvironArgumentSuite* CurrentArgumentSuite() { return current_suite_; }
  // Null behind the last suite.
  ZORSysEnvironArgumentSuite* GetFirstArgumentSuite();
  ZORSysEnvironArgumentSuite* GetNextArgumentSuite();

 private:
  const char* LookupIn(Array array, std::string_view name) const;
  bool HoldsSecret(std::string_view name) const;
  void Release(char*& slot);
  void Expand(const std::string& tag, const std::vector<char**>& holders);
  int KeepLastSuite(int added);
  void RemoveArgumentSuites();

  std::map<std::string, std::string, std::less<>> variables_;
  std::vector<char*> arrays_[kArrayCount];      // The texts are owned, and come from the C heap.
  std::vector<std::string> tags_;               // In the order found, with repeats.
  std::unordered_set<const char*> holders_;     // The texts in which tags were found.
  std::set<std::string, std::less<>> secrets_;  // The variables into which a secret was expanded.
  std::list<ZORSysEnvironArgumentSuite> suites_;
  std::list<ZORSysEnvironArgumentSuite>::iterator next_suite_ = suites_.end();
  ZORSysEnvironArgumentSuite* current_suite_ = nullptr;
  std::unique_ptr<ZORSysTrace> trace_;
};
