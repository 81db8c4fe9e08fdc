#include "engine/media/description/message_texts.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "engine/core/msg_catalog.h"
#include "platform/catalogs/shipped_catalogs.h"
#include "setupbase/io/whole_file.h"
#include "setupbase/xml/element.h"

namespace {

using Severity = MediaFinding::Severity;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// What a ReturnCode's dialog reads as its text, for each kind of interface, after the key.
constexpr std::string_view kDialogTexts[] = {".GUI.Text", ".TUI.Text", ".Text"};

// The keys of one catalog, as the installer reads them: the name up to the first "=" of each line
// that is no comment.
struct Catalog {
  std::string file;  // Relative to the media's folder; empty for the installer's own catalog.
  std::set<std::string, std::less<>> keys;
};

std::string_view TrimmedLine(std::string_view line, bool first) {
  if (first && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

class MessageCheck {
 public:
  MessageCheck(const std::string& folder, bool is_source, std::string_view text)
      : folder_{folder},
        catalogs_{is_source ? "overlay/installer/catalogs" : "installer/catalogs"},
        text_{text} {}

  std::vector<MediaFinding> Run(const XML::Element& features) {
    std::error_code unlisted;
    for (const auto& entry : std::filesystem::directory_iterator{Path(catalogs_), unlisted}) {
      if (entry.path().extension() == ".msg") MediaCatalog(entry.path().stem().string());
    }
    Walk(features, nullptr);
    return std::move(findings_);
  }

 private:
  void Walk(const XML::Element& element, const XML::Element* parent) {
    if (parent != nullptr && parent->GetName() == "Actions") CheckAction(element);
    for (const auto& child : element.GetChildren()) Walk(*child, &element);
  }

  void CheckAction(const XML::Element& action) {
    const std::string named = Attribute(action, "msgCatalog");
    const std::string catalog = named.empty() ? kEngineCatalog : named;
    const std::string key = Attribute(action, "msgKey");
    // The action's own dialogs and lines read KEY.Exceptions.Text, KEY.ExecuteAppli and the like,
    // and some actions KEY itself; without them they show the installer's own texts, so the key
    // may be meant to name a preset alone.
    if (!key.empty() && !HoldsKeyOrBelow(catalog, key)) {
      findings_.push_back({"meta.TOCxml", LineOf(action, "msgKey"),
                           '<' + action.GetName() + "> msgKey=\"" + key + "\" names no text: " +
                               DescribeWhereLooked(catalog, key, {key, key + ".*"}),
                           Severity::kWarning});
    }
    for (const auto& rule : action.GetChildren()) {
      if (rule->GetName() != "ReturnCode") continue;
      const std::string own = Attribute(*rule, "msgKey");
      // Without a key of its own or of its action, the rule is preset by the action's id and
      // may have no text.
      const std::string shown = own.empty() ? key : own;
      if (shown.empty() || HoldsDialogText(catalog, shown)) continue;
      std::vector<std::string> looked;
      for (const std::string_view suffix : kDialogTexts)
        looked.push_back(shown + std::string{suffix});
      NameRule(own.empty() ? action : *rule, catalog,
               "<ReturnCode> msgKey=\"" + shown +
                   "\" names no text for its dialog, which shows no message of its own then: " +
                   DescribeWhereLooked(catalog, shown, looked));
    }
  }

  std::string DescribeWhereLooked(const std::string& catalog, const std::string& key,
                                  const std::vector<std::string>& looked) {
    std::string text = "the catalog " + catalog + " holds none of ";
    for (std::size_t index = 0; index < looked.size(); ++index) {
      text += (index == 0 ? "" : index + 1 == looked.size() ? " or " : ", ") + looked[index];
    }
    const Catalog& media = MediaCatalog(catalog);
    if (media.keys.empty() && !std::filesystem::exists(Path(media.file))) {
      text += " (the media has no " + media.file + ")";
    } else if (media.keys.contains(key)) {
      text += " (" + media.file + " has the key " + key + " alone, which no dialog reads)";
    } else {
      text += " (in " + media.file + " or the installer's own texts)";
    }
    return text + '.';
  }

  // A catalog that the media names, or brings, is meant to hold the texts of its dialogs: a key
  // missing from it is a slip. The installer's catalog is shared, and a key with no text there may
  // only name a preset.
  void NameRule(const XML::Element& element, const std::string& catalog, std::string text) {
    const bool own = catalog != kEngineCatalog || !MediaCatalog(catalog).keys.empty();
    findings_.push_back({"meta.TOCxml", LineOf(element, "msgKey"), std::move(text),
                         own ? Severity::kError : Severity::kWarning});
  }

  bool HoldsKeyOrBelow(const std::string& catalog, const std::string& key) {
    const std::string below = key + '.';
    for (const Catalog* texts : {&MediaCatalog(catalog), &EngineCatalog(catalog)}) {
      if (texts->keys.contains(key)) return true;
      const auto next = texts->keys.lower_bound(below);
      if (next != texts->keys.end() && next->starts_with(below)) return true;
    }
    return false;
  }

  bool HoldsDialogText(const std::string& catalog, const std::string& key) {
    return std::ranges::any_of(kDialogTexts, [&](std::string_view suffix) {
      const std::string text = key + std::string{suffix};
      return MediaCatalog(catalog).keys.contains(text) ||
             EngineCatalog(catalog).keys.contains(text);
    });
  }

  const Catalog& MediaCatalog(const std::string& name) {
    const auto [entry, is_new] = media_.try_emplace(name);
    if (!is_new) return entry->second;
    entry->second.file = catalogs_ + '/' + name + ".msg";
    // Run as root, through no link that another user could have put on the way: it could lead to a
    // file that only root may read, whose keys the findings would show.
    ReadKeys(ZORInsIO::ReadWholeFile(Path(entry->second.file)).value_or(""), entry->second,
             /*told=*/true);
    return entry->second;
  }

  const Catalog& EngineCatalog(const std::string& name) {
    const auto [entry, is_new] = engine_.try_emplace(name);
    if (is_new) ReadKeys(std::string{GetShippedCatalog(name)}, entry->second, /*told=*/false);
    return entry->second;
  }

  // As the installer reads a catalog; `told` names each line that it passes over, and a key given
  // again, whose first text the installer keeps.
  void ReadKeys(const std::string& content, Catalog& catalog, bool told) {
    std::istringstream lines{content};
    std::map<std::string, std::size_t, std::less<>> first;
    std::size_t number = 0;
    for (std::string buffer; std::getline(lines, buffer);) {
      const std::string_view line = TrimmedLine(buffer, ++number == 1);
      if (line.starts_with('#') || IsBlank(line)) continue;
      const std::size_t equals = line.find('=');
      const std::string_view key = line.substr(0, std::min(equals, line.size()));
      if (told && equals == std::string_view::npos) {
        findings_.push_back({catalog.file, number,
                             "the line is neither a comment (#) nor KEY=TEXT, so the installer "
                             "passes over it"});
      } else if (told && (key.empty() || IsBlank(key.substr(0, 1)) ||
                          IsBlank(key.substr(key.size() - 1)))) {
        findings_.push_back({catalog.file, number,
                             "the key \"" + std::string{key} +
                                 "\" is empty or begins or ends with a blank, which the installer "
                                 "keeps as part of it, so no message finds its text"});
      }
      if (equals == std::string_view::npos) continue;
      catalog.keys.emplace(key);
      if (const auto [place, is_first] = first.try_emplace(std::string{key}, number);
          told && !is_first) {
        findings_.push_back({catalog.file, number,
                             "the key " + std::string{key} + " is given again, which line " +
                                 std::to_string(place->second) +
                                 " gives: the installer reads only the first"});
      }
    }
  }

  std::string Path(const std::string& relative) const {
    return (std::filesystem::path{folder_} / relative).string();
  }

  // The line of the attribute in the element's start tag, or the element's own.
  std::size_t LineOf(const XML::Element& element, std::string_view attribute) const {
    const std::size_t start = std::min(element.GetOffset(), text_.size());
    const std::size_t tag_end = std::min(text_.find('>', start), text_.size());
    std::size_t at = text_.find(std::string{attribute} + '=', start);
    if (at >= tag_end) at = start;
    return 1 + std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(at), '\n');
  }

  static std::string Attribute(const XML::Element& element, std::string_view name) {
    for (const auto& [attribute, value] : element.attributes()) {
      if (attribute == name) return value;
    }
    return "";
  }

  std::string folder_;
  std::string catalogs_;
  std::string_view text_;
  std::map<std::string, Catalog, std::less<>> media_;
  std::map<std::string, Catalog, std::less<>> engine_;
  std::vector<MediaFinding> findings_;
};

}  // namespace

std::vector<MediaFinding> CheckMessageTexts(const std::string& folder, bool is_source,
                                            const XML::Element& features, std::string_view text) {
  return MessageCheck{folder, is_source, text}.Run(features);
}
