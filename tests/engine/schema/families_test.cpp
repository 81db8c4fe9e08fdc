#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/exception.h"
#include "engine/schema/families/ordering.h"
#include "setupbase/text/strings.h"
#include "tests/engine/engine_support.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using Names = std::vector<std::string>;

Names Words(const std::string& text) { return ZORInsString::Split(text, ' ', false); }

Names InMapOrder(const Names& keys) {
  ZORInsFakeDStringMap map;
  for (const std::string& key : keys) map.Put(key, nullptr);
  Names order;
  for (const auto& [key, value] : map.GetEntries()) order.push_back(key);
  return order;
}

TEST(FamilyMap, KeepsItsFixedOrderAsItGrows) {
  EXPECT_EQ(InMapOrder(Words("Core Parts Docs Search Audit Core")),
            Words("Parts Audit Search Core Docs"));

  // Just before the first growth, and after the first two. The keys have bytes above 127.
  for (const char* numbers :
       {"56 63 28 7 70 35 42 14 77 21 0 49", "28 35 42 0 49 56 63 7 70 14 77 21 84",
        "105 35 0 126 56 140 7 70 147 77 21 161 91 28 168 112 98 42 119 49 133 63 14 154 84"}) {
    Names keys;
    Names expected;
    for (const std::string& number : Words(numbers)) {
      keys.push_back("Famíly" + std::to_string(keys.size() * 7));
      expected.push_back("Famíly" + number);
    }
    EXPECT_EQ(InMapOrder(keys), expected);
  }
}

// Families of one version each.
class Catalogue {
 public:
  Catalogue& Add(const std::string& name, const std::string& needs = {},
                 const std::string& interface = {}, const std::string& version = "24") {
    std::string xml = "<KTSFamilyGA itf='" + interface + "'><V name='" + version + "'>";
    xml += "<FamilyPrereqs>";
    for (const std::string& needed : Words(needs)) xml += "<F name='" + needed + "'/>";
    files_.AddDescription(name, test::ParseElement(xml + "</FamilyPrereqs></V></KTSFamilyGA>"));
    return *this;
  }

  Catalogue& Installed(const std::string& name, const std::string& version) {
    database_.SetVersion(name, ZORInsVersion{version});
    return *this;
  }

  // The families in their order, or the refusal.
  std::string Order(const std::string& level) const try {
    std::string order;
    for (const std::string& name :
         OrderFamiliesByPrereqs(ZORInsVersion{"24.3"}, Words(level), files_, database_)) {
      order += name + ' ';
    }
    return order;
  } catch (const ZORInsError::Exception& error) {
    return error.what();
  }

 private:
  ZORInsKtsFamily_Description_List files_;
  ZORInsKtsFamily_VersionInDB_List database_;
};

TEST(FamilyOrdering, PutsPrerequisitesFirstAndRefusesCircles) {
  EXPECT_EQ(Catalogue{}.Add("A", "B I").Add("B", "C").Add("C").Add("D", "C", "I").Order("A D B C"),
            "C B D A ");
  EXPECT_THAT(Catalogue{}.Add("A", "B").Add("B", "A").Order("A B"),
              HasSubstr("max recurses reached\n(version: 24; KTS Family: B)"));
  EXPECT_THAT(Catalogue{}.Add("A", "I", "I").Add("B", "", "I").Order("A B"),
              HasSubstr("KTS Family A has a prereq on itself via itf."));
}

TEST(FamilyOrdering, TakesAPrerequisiteFromTheDatabaseOnlyWhenItIsCurrent) {
  const struct {
    const char* installed;
    const char* highest;
    bool accepted;
  } cases[] = {{"0", "24", false}, {"25", "24", true}, {"23.5", "23", true}, {"23.5", "24", false}};
  for (const auto& [installed, highest, accepted] : cases) {
    EXPECT_EQ(
        Catalogue{}.Add("A", "X").Add("X", "", "", highest).Installed("X", installed).Order("A"),
        accepted ? "A "
                 : "AddPrereqsThenAddThisR(): In version 24, KTS Family A prereqs KTS Family "
                   "X, which is not found.")
        << installed << " of " << highest;
  }
}

// There are 10^99 paths through these layers: walking a family twice would never end.
TEST(FamilyOrdering, CopesWithLayersOfInterfaces) {
  constexpr int kFamilies = 1000;
  constexpr int kWidth = 10;
  Catalogue catalogue;
  std::string level;
  for (int family = 0; family < kFamilies; ++family) {
    std::string needs;
    const int next_layer = (family / kWidth + 1) * kWidth;
    for (int needed = next_layer; needed < std::min(next_layer + kWidth, kFamilies); ++needed) {
      needs += 'I' + std::to_string(needed) + ' ';
    }
    catalogue.Add(std::to_string(family), needs, 'I' + std::to_string(family));
    level += std::to_string(family) + ' ';
  }
  const Names order = Words(catalogue.Order(level));
  ASSERT_EQ(order.size(), kFamilies);
  EXPECT_TRUE(std::ranges::is_sorted(
      order, std::greater{}, [](const std::string& name) { return std::stoi(name) / kWidth; }));
}

TEST(FamilyBlocks, UninstallOnlyWhatTheLatestInstallLeft) {
  const ZORInsKtsFamilyGA family{"F", test::ParseElement(R"(<KTSFamilyGA>
      <V name='1'><Install><S name='i1'/></Install><Uninstall><S name='u1'/></Uninstall></V>
      <V name='2'/>
      <V name='3'><Install><S name='i3'/></Install></V>
      <V name='4'><Install><S name='i4'/></Install></V></KTSFamilyGA>)")};
  const auto files = [&](const char* from, const char* to) {
    return family.GetInstallBlocks(ZORInsVersion{to}, ZORInsVersion{from}, "D").files;
  };
  EXPECT_THAT(files("2", "3"), ElementsAre("D/u1", "D/i3"));
  EXPECT_THAT(files("0", "3"), ElementsAre("D/i3"));
  EXPECT_THAT(files("1", "2"), ElementsAre());
  EXPECT_THAT(files("3", "4"), ElementsAre("D/i4"));
}

TEST(FamilyBlocks, EachHotFixScriptHasItsOwnTransactionAndPromotion) {
  const auto level = test::ParseElement(
      "<L><S name='x' trigger='on'/><S name='y' useVault='no' promoteUser='no'/></L>");
  EXPECT_THAT(kts::WriteScriptBlock(*level, {true, true, "V", "D"}, kts::Release::kHotFix).texts,
              ElementsAre(
                  R"(  kts  set context user "$SuperUserCreator" password "$SuperUserPwd" vault "V";
  kts  start transaction;
  kts    trigger off;
  kts      run "D/PromoteUser.kts";
  kts      trigger on;
  puts "Running D/x-upgrade.kts";
  flush stdout
  kts      run "D/x-upgrade.kts";
  kts      add program x-downgrade.kts file "D/x-downgrade.kts";
  kts      trigger off;
  kts      run "D/DemoteUser.kts";
  kts    trigger on;
  kts  commit transaction;
  kts      set context user "$SuperUserCreator" password "$SuperUserPwd";
  kts  start transaction;
  kts    trigger off;
  puts "Running D/y-upgrade.kts";
  flush stdout
  kts      run "D/y-upgrade.kts";
  kts      add program y-downgrade.kts file "D/y-downgrade.kts";
  kts    trigger on;
  kts  commit transaction;
)"));
}

}  // namespace
