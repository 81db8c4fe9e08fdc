#include "engine/media/state/built_in_media.h"

namespace {

std::string MakeMediaText(const std::string& name, const std::string& attributes,
                          const std::string& description, const std::string& last_step) {
  const std::string root = R"(CODE\internal\)" + name + ".media";
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<Media displayResume="false" )" +
         attributes + R"( instMode="standalone" insReleaseId="1-1"
       localOSFileTree="false" maxInstPathLen="1" maxPathLength="170"
       name=")" +
         root + R"(\media" rootFeature=")" + root + R"(" type="CODE" volumes="1">
  <ProductInfos companyName="Korvane" copyrightString="Copyright Korvane"
                description=")" +
         description + R"(" gaLevel="I1" osds="os" productLine="TQV_Default"
                rootLevel="1" spLevel="1" VersionShortName="" marketingLongVersion=""
                marketingVersion="" pkgId="" pkgIdString="" shortReleaseName="" shortcutName=""
                versionLongName=""/>
  <Steps><Step>TARGET_PATH</Step>)" +
         last_step + R"(</Steps>
</Media>)";
}

}  // namespace

const std::string& ZORInsGetSoftwareMgtMediaText() {
  static const std::string text =
      MakeMediaText("SoftwareMgt", R"(displayFinish="false" hideProgressBar="true")",
                    "Korvane Software Management", "<Any/>");
  return text;
}

// The process check is a program of the product, and not every product has one. The declaration
// comes twice, as it always has: the reader takes a second one before the root.
const std::string& ZORInsGetSoftwareMgtFeaturesText() {
  static const std::string text = R"xml(<?xml version="1.0" encoding="utf-8"?>
<?xml version="1.0" encoding="utf-8"?>
<Features>
  <Feature name="CODE\internal\SoftwareMgt.media" version="1">
    <Variables>
      <Path name="TARGET_PATH" type="dir" value=""/>
      <Resume name="SoftwareMgt_Resume" msgCatalog="ZORInsUIResume" fixed="true"/>
      <RadioButtons name="Radio_ZORSoftwareMgtCheck" canSubscribe="false" value="List"
                    msgCatalog="ZORInsControler">
        <RadioButton name="List"/>
        <RadioButton name="Check1"/>
        <RadioButton name="Commit"/>
        <RadioButton name="Rollback"/>
      </RadioButtons>
    </Variables>
    <Actions>
      <LaunchAppAction id="ZORProcessMgt_SoftMgt" exe="ZORAdmProcessesMgt.exe"
          arguments="&quot;^e(TARGET_PATH)&quot;" forceOSBitMode="64"
          hideProcessWindow="true" msgCatalog="ZORInsControler" testWithOriginalMedia="false"
          wait="true" whenUpgrade="checker"
          condition="FIXED:TARGET_PATH AND (Radio_ZORSoftwareMgtCheck.Commit OR )xml"
                                  R"xml(Radio_ZORSoftwareMgtCheck.Rollback)">
        <setenv key="ZORNotProcessCheck0" value="explorer.exe"/>
        <setenv key="ZORNotProcessCheck1" value="conlaunch"/>
        <setenv key="ZORNotProcessCheck2" value="consetup"/>
        <setenv key="ZORNotProcessCheck3" value="pellum-start"/>
        <setenv key="ZORNotProcessCheck4" value="pellum-monitor"/>
        <setenv key="ZORNotProcessCheck5" value="pellum-watchdog"/>
        <setenv key="ZORNotProcessCheck6" value="pellum-download"/>
        <setenv key="ZORNotProcessCheck7" value="pellum-daemon"/>
        <setenv key="ZORNotProcessCheck8" value="pellum-index"/>
        <ReturnCode eq="1" msgKey="ZORRunningProcesses" type="warning">
          <Param value="SPE_ERR"/>
          <Button action="ok"/>
          <Button action="retry"/>
          <Button action="quit"/>
        </ReturnCode>
        <ReturnCode eq="2" type="error"/>
      </LaunchAppAction>
      <SoftwareMgtAction id="SoftMgtCheck" type="check" whenUpgrade="normal"
          condition="Radio_ZORSoftwareMgtCheck.Check1" testWithOriginalMedia="false"/>
      <SoftwareMgtAction id="SoftMgtList" type="list" whenUpgrade="normal"
          condition="Radio_ZORSoftwareMgtCheck.List" testWithOriginalMedia="false"/>
      <SoftwareMgtAction id="SoftMgtCommit" type="commit" whenUpgrade="normal"
          condition="Radio_ZORSoftwareMgtCheck.Commit" testWithOriginalMedia="false"/>
      <SoftwareMgtAction id="SoftMgtRollback" type="rollback" whenUpgrade="normal"
          condition="Radio_ZORSoftwareMgtCheck.Rollback" testWithOriginalMedia="false"/>
    </Actions>
  </Feature>
</Features>)xml";
  return text;
}

const std::string& ZORInsGetUninstallerMediaText() {
  static const std::string text = MakeMediaText("Uninstaller", "", "Korvane Uninstaller", "");
  return text;
}

const std::string& ZORInsGetUninstallerFeaturesText() {
  static const std::string text = R"xml(<?xml version="1.0" encoding="utf-8"?>
<Features>
  <Feature name="CODE\internal\Uninstaller.media" version="1">
    <Variables>
      <Path name="TARGET_PATH" type="dir" value=""/>
    </Variables>
    <Actions>
      <!--Uninstall confirmation-->
      <PopupAction id="ZORConfirmUninstall" whenDelete="checker" whenFirstInstall="never"
                   whenAdditional="never" whenUpgrade="never" msgCatalog="ZORInsControler">
        <ReturnCode type="success" msgKey="ConfirmUninstall">
          <Button action="ok"/>
          <Button action="quit"/>
          <Param value="^env(ZORUninstall_PATH)"/>
        </ReturnCode>
      </PopupAction>
    </Actions>
  </Feature>
</Features>)xml";
  return text;
}
