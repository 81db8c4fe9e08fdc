// Replaces the caret functions of a text, such as ^e(TARGET_PATH) and ^env(HOME), by their values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/vocabulary/pending_values.h"

class ZORInsMedia;

struct ZORInsExpandOptions {
  void SetShowPasswords(bool show) { show_passwords = show; }

  bool show_passwords = false;
  // Not owned; null for none.
  const ZORInsPendingValues* pending_values = nullptr;
};

// The rest of the engine comes here through ZORInsMedia::ExpandExpression.
class ZORInsStringExpander {
 public:
  // Variables are looked up from `feature`. A failure throws a std::exception that says why.
  static std::string Expand(const ZORInsExpandOptions& options, const std::string& text,
                            const std::string& feature, const ZORInsMedia& media);

  // Where the call whose caret is at `caret` ends: the index after its last character. Nothing is
  // evaluated; a call that Expand could not read throws as it would.
  static std::size_t FindCallEnd(std::string_view text, std::size_t caret);

  // The names of the variables that the calls of `text` read, in their order, without evaluating
  // anything. A call that Expand could not read throws as it would.
  static std::vector<std::string> FindVariableNames(std::string_view text);
  // The names of the media's product facts that `text` reads with ^m(NAME), as written.
  static std::vector<std::string> FindProductInfoNames(std::string_view text);
  // The names of the installation type's attributes that `text` reads with ^it(NAME), as written.
  static std::vector<std::string> FindInstallationTypeNames(std::string_view text);
};
