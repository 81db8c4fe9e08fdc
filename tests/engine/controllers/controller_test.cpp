#include "engine/controllers/controller.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/actions/journal/journal.h"
#include "engine/controllers/groups/check_boxes.h"
#include "engine/controllers/groups/radio_buttons.h"
#include "engine/controllers/values/text.h"
#include "engine/core/ui/communication.h"
#include "engine/core/ui/display.h"
#include "engine/core/ui/message.h"
#include "engine/media/description/media.h"
#include "tests/engine/core/logged_test.h"
#include "tests/engine/engine_support.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using ZORInsEnum::InstallMode;
using ZORInsEnum::PanelAnswer;

// The panel's own texts live in the catalog "Own"; the engine's units and fallbacks in a
// ZORInsControler of the test's own, which comes before the shipped one.
class Controllers : public test::LoggedTest {
 protected:
  Controllers() { setenv("VEKMsgCatalogPath", folder_.path().c_str(), 1); }
  ~Controllers() override { ZORInsDB::SetInstance(nullptr); }

  void UseCatalogs(const std::string& own, const std::string& engine = {}) const {
    test::WriteFile(folder_ / "Own.msg", own);
    test::WriteFile(folder_ / "ZORInsControler.msg", engine);
  }
  static std::unique_ptr<ZORInsController> Panel(const std::string& name) {
    return ZORInsController::CreateController(
        ZORInsDB::GetInstance()->GetMedia()->GetVariable(name));
  }
  template <typename Controller>
  static std::unique_ptr<Controller> PanelAs(const std::string& name) {
    return std::unique_ptr<Controller>{dynamic_cast<Controller*>(Panel(name).release())};
  }
};

TEST_F(Controllers, TakeEachTextFromItsMostSpecificKey) {
  // The order in which a text panel of a CODE media looks, in an upgrade run of the console.
  const auto variants_of = [](const char* kind) {
    return std::vector<std::string>{".Upgrade", ".CODE.TUI", ".CODE", std::string{kind} + ".CODE",
                                    kind,       ".TUI",      ""};
  };
  std::string catalog;
  for (const char* kind : {".FullHF", ".Delta"}) {
    const std::vector<std::string> variants = variants_of(kind);
    // Text n is found under the nth variant and every later one.
    for (std::size_t n = 0; n < variants.size(); ++n) {
      for (std::size_t later = n; later < variants.size(); ++later) {
        catalog +=
            "K" + variants[later] + kind + ".s" + std::to_string(n) + '=' + variants[later] + '\n';
      }
    }
  }
  UseCatalogs(catalog);

  for (const auto& [kind, inst_mode] :
       {std::pair{".FullHF", "standalone_upgrade"}, std::pair{".Delta", "upgrade"}}) {
    test::StartRun("<Variables><Text name='K' msgCatalog='Own'/></Variables>", {},
                   InstallMode::Upgrade, std::string{"instMode='"} + inst_mode + "'");
    const auto panel = Panel("K");
    const std::vector<std::string> variants = variants_of(kind);
    for (std::size_t n = 0; n < variants.size(); ++n) {
      EXPECT_EQ(panel->GetMessage(std::string{kind} + ".s" + std::to_string(n)), variants[n])
          << kind << " text " << n;
    }
  }
}

TEST_F(Controllers, TryOnlyTheVariantsOfTheirRun) {
  UseCatalogs(
      "K.Upgrade.Title=upgrade\nK.Additional.Title=additional\nK.Title=plain\n"
      "K.FullHF.Name=hot fix\nK.GUI.Name=graphic\nK.Name=plain\n");
  const std::string variables = "<Variables><Text name='K' msgCatalog='Own'/></Variables>";
  const struct {
    InstallMode mode;
    const char* title;
  } modes[] = {{InstallMode::FirstInstall, "plain"},
               {InstallMode::Additional, "additional"},
               {InstallMode::Upgrade, "upgrade"},
               {InstallMode::Reconfig, "plain"}};
  for (const auto& [mode, title] : modes) {
    test::StartRun(variables, {}, mode);
    EXPECT_EQ(Panel("K")->GetMessage(".Title"), title) << static_cast<int>(mode);
  }
  // A standalone media has no hot-fix variant, and the console no graphic one.
  test::StartRun(variables);
  EXPECT_EQ(Panel("K")->GetMessage(".Name"), "plain");
}

TEST_F(Controllers, SkipLabelGapsAndKeepBlankLines) {
  UseCatalogs(
      "K.Label1=one\nK.Label3=a\r\\nb\nK.Label4= \nK.Label5=\\n\nK.Label6=c\\n\\nd\n"
      "K.Label7=e\\n\nK.Label8=\nK.Label30=last\nK.Label31=beyond\n");
  test::StartRun("<Variables><Text name='K' msgCatalog='Own'/></Variables>");
  EXPECT_THAT(Panel("K")->GetLabels(),
              ElementsAre("one", "a", "b", "", "", "c", "", "d", "e", "", "last"));
}

TEST_F(Controllers, NameSizesInTheSmallestUnitThatHoldsThem) {
  UseCatalogs("",
              "SelectProduct.SizeB=B\nSelectProduct.SizeKb=KB\nSelectProduct.SizeMb=MB\n"
              "SelectProduct.SizeGb=GB\n");
  test::StartRun("");
  constexpr std::uint64_t kKilo = 1024;
  const struct {
    std::uint64_t bytes;
    const char* number;
    const char* unit;
  } cases[] = {{0, "0", "B"},
               {kKilo, "1024", "B"},
               {kKilo + 1, "1", "KB"},
               {kKilo * kKilo, "1024", "KB"},
               {kKilo * kKilo + 1, "1.00", "MB"},
               {kKilo * kKilo * 5 / 4, "1.25", "MB"},
               {kKilo * kKilo * kKilo, "1024.00", "MB"},
               {kKilo * kKilo * kKilo + 1, "1.00", "GB"},
               {kKilo * kKilo * kKilo * 3, "3.00", "GB"}};
  for (const auto& [bytes, number, unit] : cases) {
    EXPECT_THAT(ZORInsController::GetSizeParams(bytes), ElementsAre(number, unit)) << bytes;
  }
}

TEST_F(Controllers, AcceptAnAddressWithADottedDomain) {
  UseCatalogs("Own.BadEmail=Own refusal\n", "Text.BadEmail=Engine refusal\n");
  test::StartRun("<Variables><Email name='Own' msgCatalog='Own'/><Email name='M'/></Variables>");
  const struct {
    const char* address;
    bool accepted;
  } cases[] = {{"a@b.c", true}, {"a@b@c.d", true}, {"a b@c d.e", true}, {"a@bc", false},
               {"@b.c", false}, {"a@.c", false},   {"a@b.", false},     {"", false}};
  for (const auto& [address, accepted] : cases) {
    for (const char* name : {"Own", "M"}) {
      const auto panel = PanelAs<ZORInsControllerEmail>(name);
      panel->SetText(address);
      EXPECT_EQ(IsSuccess(panel->Check()), accepted) << address;
      const std::vector<std::string> refusals = test::TakeQueuedMessages();
      if (accepted) {
        EXPECT_THAT(refusals, ElementsAre()) << address;
      } else {
        EXPECT_THAT(refusals,
                    ElementsAre(name == std::string{"Own"} ? "Own refusal" : "Engine refusal"))
            << address;
      }
    }
  }
}

TEST_F(Controllers, OrderTheItemsOfAGroupByItsSort) {
  UseCatalogs("a=Zeta\nb=Alpha\nC=Alpha\n");
  const struct {
    const char* sort;
    std::vector<std::string> order;
  } cases[] = {{"alpha", {"C", "a", "b"}},        {"alpha_name", {"C", "a", "b"}},
               {"alpha_desc", {"C", "b", "a"}},   {"slt_prd", {"C", "b", "a"}},
               {"softMgt", {"C", "b", "a"}},      {"Alpha", {"b", "a", "C"}},
               {"prdListOrder", {"b", "a", "C"}}, {"", {"b", "a", "C"}}};
  for (const auto& [sort, order] : cases) {
    const std::string attributes = std::string{" msgCatalog='Own' sort='"} + sort + "'>";
    test::StartRun("<Variables><RadioButtons name='R'" + attributes +
                   "<Item name='b'/><Item name='a'/><Item name='C'/></RadioButtons>"
                   "<CheckBoxes name='B'" +
                   attributes +
                   "<CheckBoxItem name='b'/><CheckBoxItem name='a'/><CheckBoxItem name='C'/>"
                   "</CheckBoxes></Variables>");
    const auto radio_panel = PanelAs<ZORInsControllerRadioButtons>("R");
    std::vector<std::string> radio;
    for (const auto& item : radio_panel->GetItems()) radio.push_back(item.name);
    const auto box_panel = PanelAs<ZORInsControllerCheckBoxes>("B");
    std::vector<std::string> boxes;
    for (const auto& item : box_panel->GetItems()) boxes.push_back(item.name);
    EXPECT_THAT(radio, ElementsAreArray(order)) << sort;
    EXPECT_THAT(boxes, ElementsAreArray(order)) << sort;
  }
}

TEST_F(Controllers, OfferBackOnlyOnceAnEarlierStepCanBeUndone) {
  UseCatalogs("");
  for (const InstallMode mode : {InstallMode::FirstInstall, InstallMode::SoftwareMgt}) {
    ZORInsDB& state = test::StartRun("<Variables><Text name='K'/></Variables>", {}, mode);
    const auto panel = Panel("K");
    ZORInsJournal& journal = state.GetJournal();
    journal.NewGroup(/*needs_input=*/false);
    journal.NewGroup(/*needs_input=*/true);
    // Every panel of the first step that asks something, however many there are on its page.
    EXPECT_FALSE(panel->IsBackButtonEnabled());
    journal.NewGroup(/*needs_input=*/true);
    EXPECT_EQ(panel->IsBackButtonEnabled(), mode != InstallMode::SoftwareMgt);
  }
}

// A front end that shows text panels and no other kind.
class TextDisplay : public ZORInsDisplay {
 public:
  using ZORInsDisplay::Display;
  PanelAnswer Display(ZORInsControllerText&) override { return PanelAnswer::kNext; }
  void Clear() override {}
  void Exit() override {}
  void ShowProgressInfo(const std::string&) override {}
  void ShowProgressLabel(const std::string&) override {}
  void AskModalDialog(const ZORInsModalDialog&) override {}
};

TEST_F(Controllers, FailThePageOfAPanelThatTheDisplayDoesNotShow) {
  UseCatalogs("");
  test::StartRun("<Variables><Text name='T'/><Email name='M'/></Variables>");
  TextDisplay display;
  const auto answer_of = [&](std::vector<std::shared_ptr<ZORInsController>> page) {
    ZORInsMessageDisplay{std::move(page)}.Dispatch(display);
    return ZORInsCommunication::GetInstance().panelChannel.Wait();
  };
  EXPECT_EQ(answer_of({Panel("T")}), PanelAnswer::kNext);
  EXPECT_EQ(answer_of({Panel("T"), Panel("M"), Panel("T")}), PanelAnswer::kDisplayFailed);
  EXPECT_THAT(test::TakeQueuedMessages(),
              ElementsAre("This front end shows no panel of type Email.",
                          "Failed to display Controller M"));
}

}  // namespace
