// The engine's one way into the message catalogs.
#pragma once

#include <optional>
#include <string>
#include <vector>

class VEKUnicodeString;

// Media name this catalog in their descriptions, so the spelling stays.
inline constexpr char kEngineCatalog[] = "ZORInsControler";

// All texts are UTF-8. A missing catalog or key is no error. Safe on any thread.
class ZORInsMsgCatalog {
 public:
  // The text of `key` with the parameters put in, else the fallback "catalog.key(p1, p2)".
  static std::string BuildMessage(const std::string& catalog, const std::string& key,
                                  const std::vector<std::string>& parameters = {},
                                  bool* found = nullptr);

  // The same text, or nothing in place of the fallback.
  static std::optional<std::string> FindMessage(const std::string& catalog, const std::string& key,
                                                const std::vector<std::string>& parameters = {}) {
    bool found = false;
    std::string text = BuildMessage(catalog, key, parameters, &found);
    if (!found) return std::nullopt;
    return text;
  }

  static std::string ConvertToUTF8(const VEKUnicodeString& text);
};

inline std::string EngineMessage(const std::string& key,
                                 const std::vector<std::string>& parameters = {}) {
  return ZORInsMsgCatalog::BuildMessage(kEngineCatalog, key, parameters);
}
