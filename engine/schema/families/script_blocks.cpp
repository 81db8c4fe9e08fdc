#include "engine/schema/families/script_blocks.h"

#include <optional>

#include "engine/schema/query_tool/script_text.h"
#include "setupbase/xml/element.h"

namespace kts {
namespace {

constexpr char kFlush[] = "  flush stdout\n";

std::string Puts(const std::string& text) { return "  puts \"" + text + "\";\n" + kFlush; }

bool HasFlag(const XML::Element& element, const char* name) {
  return !element.GetAttributeValue(name).empty();
}

// The lines that family blocks and command blocks have in common.
class BlockWriter {
 public:
  explicit BlockWriter(const std::string& scripts_folder) : folder_{scripts_folder} {}

  void Line(const std::string& line) { text_ += line + '\n'; }
  void Text(const std::string& text) { text_ += text; }
  void PlainContext() { Line(std::string{"  kts  "} + kSuperUserContext + ';'); }

  void Begin(bool transaction) {
    if (transaction) Line("  kts  start transaction;");
    Line("  kts    trigger off;");
  }

  void End(bool transaction) {
    Line("  kts    trigger on;");
    if (transaction) Line("  kts  commit transaction;");
  }

  void SetPromoted(bool promoted) {
    if (promoted != promoted_) RunQuietly(promoted ? "PromoteUser.kts" : "DemoteUser.kts");
    promoted_ = promoted;
  }

  void Run(const std::string& name) {
    files_.push_back(PathOf(name));
    Text(Puts("Running " + TclQuoted(files_.back())));
    RunQuietly(name);
  }

  void AddProgram(const std::string& name) {
    Line("  kts      add program " + TclBare(name) + " file \"" + TclQuoted(PathOf(name)) + "\";");
  }

  Blocks Finish() && {
    if (text_.empty()) return {};
    return {{std::move(text_)}, std::move(files_)};
  }

 private:
  std::string PathOf(const std::string& name) const { return folder_ + '/' + name; }
  void RunQuietly(const std::string& name) {
    Line("  kts      run \"" + TclQuoted(PathOf(name)) + "\";");
  }

  const std::string& folder_;
  std::string text_;
  std::vector<std::string> files_;
  bool promoted_ = false;
};

// `current` is empty before the first script, and the empty text stands for no vault.
void SwitchVault(BlockWriter& writer, std::optional<std::string>& current,
                 const std::string& vault) {
  if (current == vault) return;
  const std::string clause = vault.empty() ? "" : " vault \"" + TclQuoted(vault) + '"';
  writer.Line(std::string{current ? "  kts      " : "  kts  "} + kSuperUserContext + clause + ';');
  current = vault;
}

void RunScript(BlockWriter& writer, const XML::Element& script, Release release) {
  const std::string name = script.GetAttributeValue("name");
  const bool with_triggers = HasFlag(script, "trigger");
  if (with_triggers) writer.Line("  kts      trigger on;");
  if (release == Release::kHotFix) {
    writer.Run(name + "-upgrade.kts");
    writer.AddProgram(name + "-downgrade.kts");
  } else {
    writer.Run(name);
  }
  if (with_triggers) writer.Line("  kts      trigger off;");
}

void RunCommands(BlockWriter& writer, const ZORInsKtsCmdsBlock& block) {
  if (!block.transaction) writer.Line("  kts  trigger off;");
  for (const std::string& command : block.commands) {
    if (block.transaction) writer.Begin(/*transaction=*/true);
    writer.SetPromoted(block.promoteUser);
    writer.Run(command);
    writer.SetPromoted(false);
    if (block.transaction) writer.End(/*transaction=*/true);
  }
  if (!block.transaction) writer.Line("  kts  trigger on;");
}

}  // namespace

void Blocks::Append(const Blocks& more) {
  texts.insert(texts.end(), more.texts.begin(), more.texts.end());
  files.insert(files.end(), more.files.begin(), more.files.end());
}

std::string ProgressLine(const std::string& fields) {
  return Puts(std::string{kProgressMarker} + '\t' + fields);
}

Blocks WriteScriptBlock(const XML::Element& section, const BlockSettings& settings,
                        Release release) {
  BlockWriter writer{settings.scripts_folder};
  if (settings.vault.empty()) writer.PlainContext();

  const bool each_alone = release == Release::kHotFix;
  const auto scripts = section.GetChildren();
  std::optional<std::string> vault;
  for (const auto& script : scripts) {
    if (!settings.vault.empty()) {
      SwitchVault(
          writer, vault,
          HasFlag(*script, "useVault") ? "" : script->GetAttributeValue("vault", settings.vault));
    }
    if (each_alone || &script == &scripts.front()) writer.Begin(settings.transaction);
    writer.SetPromoted(settings.promote_user && !HasFlag(*script, "promoteUser"));
    RunScript(writer, *script, release);
    if (each_alone || &script == &scripts.back()) {
      writer.SetPromoted(false);
      writer.End(settings.transaction);
    }
  }
  return std::move(writer).Finish();
}

Blocks AnnounceAndRegister(const std::string& family, const std::string& version,
                           const Blocks& work) {
  const std::string packet = TclQuoted(version + ' ' + family);
  const auto registration = [&](auto escape) {
    return std::string{"  kts  modify program "} + kFamilyRegister + " property " + escape(family) +
           " value " + escape(version);
  };
  Blocks blocks{{'\n' + ProgressLine("Installing\t" + packet)}, {}};
  blocks.Append(work);
  blocks.Append({{Puts(registration(TclQuoted)), registration(TclBare) + ";\n",
                  ProgressLine("Installed\t" + packet)},
                 {}});
  return blocks;
}

Blocks WriteCommandBlocks(const std::map<int, ZORInsKtsCmdsBlock>& blocks, const std::string& side,
                          const std::string& scripts_folder) {
  if (blocks.empty()) return {};
  BlockWriter writer{scripts_folder};
  writer.Line("");
  writer.PlainContext();
  writer.Line("");
  for (const auto& [rank, block] : blocks) {
    const std::string packet = TclQuoted(block.name) + "\tadditional commands\t" + side +
                               "\trank\t" + std::to_string(rank);
    writer.Text('\n' + ProgressLine("Installing\t" + packet));
    RunCommands(writer, block);
    writer.Text(ProgressLine("Installed\t" + packet));
  }
  return std::move(writer).Finish();
}

}  // namespace kts
