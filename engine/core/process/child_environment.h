// The environment that a launched program gets.
#pragma once

#include <map>
#include <string>
#include <vector>

class ChildEnvironment {
 public:
  // This process's environment as it is.
  static ChildEnvironment OfInstaller();
  // The environment from before the installer started: every ZOR_BAK_<name> replaces <name>. What
  // was unset then is empty.
  static ChildEnvironment Original();

  // Media are written for systems that ignore case too, so a name that is not present as spelled
  // replaces one that differs in case only.
  void Set(const std::string& name, const std::string& value);

  // The "name=value" texts, sorted without regard to case.
  std::vector<std::string> GetEntries() const;

 private:
  std::map<std::string, std::string> variables_;
};
