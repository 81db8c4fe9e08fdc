"""Installing the database schema, with the stand-in query tool of query_tool/."""

import errno
import os
import shutil
import signal
import stat
import unittest
from pathlib import Path

from harness import MEDIA, InstallerTest, write_files

FIXTURES = Path(__file__).resolve().parent / "query_tool"
FAMILIES = "linux/reffiles/KTSFamilies"
PASSWORD = r"a'b $c[d]^;\x"

VARIABLES = """
  <Text name="PATH_PH_ServerKts" value="{folder}/tool" fixed="true"/>
  <Text name="PATH_PH_Server" value="{folder}/server" fixed="true"/>
  <Text name="Path_CustomSchemaDir" value="{folder}/custom" fixed="true"/>
  <Text name="Text_SuperUserName" value="creator" fixed="true"/>
  <Password name="Text_SuperUserPwd"/>"""

RULE = '<ReturnCode neq="0" type="error"/>'

GENERATE = """
  <ZtGenerateScriptFromFamilies id="gen" whenUpgrade="normal"
                                tclFilename="^e(TARGET_PATH)/install.tcl">{}
  </ZtGenerateScriptFromFamilies>"""

EXECUTE = f"""
  <ZtExecuteKts whenUpgrade="normal" output="^e(TARGET_PATH)/install">
    <ktssetenv key="SUPER_USER_NAME" value="^e(Text_SuperUserName)" typeEnv="kts"/>
    <ktssetenv key="SUPER_USER_PWD" value="^E(Text_SuperUserPwd)" typeEnv="env"/>
    <run file="^e(TARGET_PATH)/install.tcl"/>{RULE}
  </ZtExecuteKts>"""

COMMAND_BLOCKS = """
  <ZtDeclareCmds name="last" targetId="gen" rank="1" transaction="false">
    <Cmd name="last.kts"/>
  </ZtDeclareCmds>
  <ZtDeclareCmds name="first" targetId="gen" rank="-5" where="prepend" promoteUser="true">
    <Cmd name="first.kts"/>
  </ZtDeclareCmds>"""

# Parts needs Core by name, and Core needs Docs through its interface.
FAMILY_FILES = {
    "Parts.xml": """<KTSFamilyGA vault="" transaction="off">
      <V name="1"><FamilyPrereqs><F name="Core"/></FamilyPrereqs>
        <Install><S name="parts1.kts" trigger="on"/></Install></V></KTSFamilyGA>""",
    "Core.xml": """<KTSFamilyGA>
      <V name="1"><FamilyPrereqs><F name="Storage"/></FamilyPrereqs>
        <Install><S name="core1.kts"/></Install><Uninstall><S name="drop1.kts"/></Uninstall></V>
      <V name="2"><FamilyPrereqs/>
        <Install><S name="core2.kts"/><S name="other.kts" vault="B"/></Install></V>
      </KTSFamilyGA>""",
    "Docs.xml": """<KTSFamilyGA itf="Storage">
      <V name="1"><Install><S name="docs1.kts" useVault="no"/></Install></V></KTSFamilyGA>""",
    "kts/CheckKTSFamilyVersion.tcl": (FIXTURES / "CheckKTSFamilyVersion.tcl").read_text(),
    **{f"kts/{name}.kts": f"note {name};" for name in (
        "PromoteUser", "DemoteUser", "first", "last", "parts1", "core1", "drop1", "core2", "other",
        "docs1", "fix-upgrade", "fix-downgrade")}}


def make_query_tool(folder, password):
    """Puts the stand-in query tool into `folder`/tool, with a database that only knows its login."""
    tool = folder / "tool"
    tool.mkdir()
    shutil.copy(FIXTURES / "kts", tool)
    write_database(tool, password)
    return tool


def write_database(tool, password, *records):
    """The tool's database: the login's record, then `records`, each a tuple of fields."""
    lines = ["\t".join(record) for record in (("login", "creator", password), *records)]
    (tool / "db").write_text("\n".join(lines) + "\n")


class SchemaTest(InstallerTest):
    def setUp(self):
        super().setUp()
        self.target = self.folder / "my target"
        self.tool = make_query_tool(self.folder, PASSWORD)

    def reset_database(self, *records):
        write_database(self.tool, PASSWORD, *records)

    def records(self, kind):
        rows = [line.split("\t") for line in (self.tool / "db").read_text().splitlines()]
        return [tuple(row[1:]) for row in rows if row[0] == kind]

    def trace(self):
        return (self.tool / "trace").read_text().splitlines()

    def schema_media(self, actions, files=None, *, level="2.0", variables="", name=None):
        infos = ('rootLevel="2" marketingVersion="R2" VersionShortName="V2.HF1" pkgIdString="PKG7" '
                 'osds=')
        media = MEDIA.format(level=level, attributes="").replace("osds=", infos)
        return self.make_media(level, name=name, media=media, files=files, actions=actions,
                               variables=VARIABLES.format(folder=self.folder) + variables)

    def run_media(self, media, *answers, succeeds=True, password=PASSWORD, environment=None):
        """Returns the output, having checked that the password was neither shown nor stored."""
        result = self.install(media, f"Text_SuperUserPwd={password}", *answers, code=None,
                              environment={"ZORAdmInstDebugEverything": "f", **(environment or {})})
        self.assertEqual(result.returncode == 0, succeeds, result.stdout)
        self.assertNotIn("$c[d]", result.stdout)
        self.assertEqual([path for folder in (self.target, self.temp) for path in folder.rglob("*")
                          if path.is_file() and b"$c[d]" in path.read_bytes()], [])
        # Every user of the machine can read a command line.
        command_lines = self.trace() if (self.tool / "trace").exists() else []
        self.assertEqual([line for line in command_lines
                          if line.startswith("kts\t") and "$c[d]" in line], [])
        return result.stdout

    def assert_in_order(self, texts, output):
        rest = output
        for text in texts:
            self.assertIn(text, rest, output)
            rest = rest.partition(text)[2]


class FamilyTest(SchemaTest):
    def family_media(self, changed=None, *, families=("Core", "Docs", "Parts"), blocks="",
                     children="", earlier=None, **options):
        files = {f"{FAMILIES}/{name}": text
                 for name, text in (FAMILY_FILES | (changed or {})).items()}
        files |= earlier or {"install.tcl": "note left by an earlier run;"}
        declared = "".join(f'<ZtDeclareFamily name="{name}" targetId="gen"/>' for name in families)
        return self.schema_media(GENERATE.format(children) + EXECUTE + declared + blocks, files,
                                 **options)

    def test_installs_level_by_level_and_then_only_the_hot_fix(self):
        output = self.run_media(self.family_media(
            {"kts/last.kts": "note @WHO@;"}, blocks=COMMAND_BLOCKS,
            children='<replace replaced="@WHO@" replacing="^e(Text_SuperUserName)"/>'))
        # Each with its vault, the triggers, and whether a transaction was open.
        self.assertEqual(self.records("note"), [
            ("PromoteUser", "", "off", "1"), ("first", "", "off", "1"),
            ("DemoteUser", "", "off", "1"),
            ("docs1", "", "off", "1"), ("core1", "wqul", "off", "1"), ("parts1", "", "on", "0"),
            ("drop1", "wqul", "off", "1"), ("core2", "wqul", "off", "1"),
            ("other", "B", "off", "1"), ("creator", "", "off", "0")])
        self.assertEqual(self.records("family"),
                         [("Docs", "1"), ("Core", "1"), ("Parts", "1"), ("Core", "2")])
        self.assert_in_order(["first...", "1 Docs...", "1 Core...", "1 Parts...", "2 Core...",
                              "last..."], output)
        log = (self.target / "install.log").read_text()
        self.assertIn("Number of packets\t6\n", log)
        self.assertEqual(log.count("\tInstalled\t"), 6)

        self.run_media(self.family_media(level="2.1", changed={
            "Core_HF.xml": '<HF version="2"><L num="1"><S name="fix"/></L></HF>',
            "Docs_HF.xml": '<HF version="1"><L num="1"><S name="of another level"/></L></HF>'}))
        self.assertEqual(self.records("note")[10:], [("fix-upgrade", "wqul", "off", "1")])
        self.assertEqual(self.records("family")[4:], [("Core", "2.1")])
        self.assertEqual(self.records("program"), [("fix-downgrade.kts",)])
        self.assertEqual((self.target / "install.txt").read_text(), "[2.HF1]\nfix-upgrade.kts\n")

    def test_a_password_reaches_no_command_line_and_no_file_that_others_read(self):
        marker = "Mk7-$c[d]-x"
        spy = self.folder / "spy.kts"
        spy.write_text("#!tcl\nforeach path [glob -nocomplain /proc/*/cmdline] {\n"
                       "  catch {if {[string first {-$c[d]-} [Slurp $path]] >= 0} "
                       f"{{Spit {self.folder}/seen $path a}}}}\n}}\nSpit {self.folder}/spied yes\n")
        options = (f"-p -c &quot;set env SPY '^E(Text_SuperUserPwd)'; run '{spy}';&quot;")
        spying = f'<ZtExecuteKts whenUpgrade="normal" options="{options}">{RULE}</ZtExecuteKts>'
        media = self.family_media(
            {"kts/first.kts": "#!tcl\nset ::secret {@PWD@}\n"}, blocks=COMMAND_BLOCKS + spying,
            children='<replace replaced="@PWD@" replacing="^E(Text_SuperUserPwd)"/>')
        write_database(self.tool, marker)
        # Not on the installer's own command line either.
        (self.folder / "answers").write_text(f"Text_SuperUserPwd={marker}\n")
        self.execute([*self.install_command(media), "--varlist", self.folder / "answers"])

        self.assertEqual((self.folder / "spied").read_text(), "yes")
        self.assertFalse((self.folder / "seen").exists(), (self.folder / "seen").read_text()
                         if (self.folder / "seen").exists() else "")
        holding = {path.relative_to(self.target): stat.S_IMODE(path.stat().st_mode)
                   for path in self.target.rglob("*")
                   if path.is_file() and marker.encode() in path.read_bytes()}
        self.assertEqual(holding, {Path(f"{FAMILIES}/kts/first.kts"): 0o600})
        self.assertEqual([line for line in self.trace()
                          if line.startswith("kts\t") and marker in line], [])

    def test_writes_the_script_to_the_letter(self):
        self.target = self.folder / "target"
        self.run_media(self.family_media(families=["Docs"], blocks=COMMAND_BLOCKS,
                                         children='<ktssetenv key="K" value="v" typeEnv="kts"/>'))
        expected = (FIXTURES / "expected_script.txt").read_text().removesuffix("\n")
        self.assertEqual((self.target / "install.tcl").read_text(),
                         FAMILY_FILES["kts/CheckKTSFamilyVersion.tcl"] +
                         expected.replace("TARGET", str(self.target)))

    def test_a_second_run_finishes_what_a_failed_one_left(self):
        self.run_media(self.family_media({"kts/core1.kts": "note lost; fail;"}), succeeds=False)
        self.assertEqual(self.records("family"), [("Docs", "1")])

        self.target = self.folder / "second"
        self.run_media(self.family_media(name="mended"))
        self.assertEqual([note for note, *_ in self.records("note")],
                         ["docs1", "core1", "parts1", "drop1", "core2", "other"])

    def test_a_resumed_run_installs_what_the_killed_one_left(self):
        # Kills the installer once, from inside the tool, which then ends without committing.
        kill = """#!tcl
          if {![file exists $tool::folder/killed]} {
            Spit $tool::folder/killed ""
            exec kill -9 [lindex [split [Slurp /proc/[pid]/stat]] 3]
            exit 1
          }
          kts note core1"""
        media = self.family_media({"kts/core1.kts": kill})
        self.install(media, f"Text_SuperUserPwd={PASSWORD}", code=-signal.SIGKILL)
        self.run_media(media, environment={
            "ZORAdmPopupValue_ZORInsControler_IncompleteInstall": "2"})
        self.assertEqual(self.records("family"),
                         [("Docs", "1"), ("Core", "1"), ("Parts", "1"), ("Core", "2")])
        self.assertEqual([note for note, *_ in self.records("note")],
                         ["docs1", "core1", "parts1", "drop1", "core2", "other"])

    def test_refusals_leave_the_database_alone(self):
        cycle = """<KTSFamilyGA itf="Storage">
          <V name="1"><FamilyPrereqs><F name="Parts"/></FamilyPrereqs></V></KTSFamilyGA>"""
        cases = [
            ("in database (3)", {}, [("family", "Other", "3.1")], PASSWORD),
            ("invalid user or password", {}, [], "wrong$c[d]"),
            ("Kts command failed", {}, [], PASSWORD + '"'),
            ("max recurses reached", {"changed": {"Docs.xml": cycle}}, [], PASSWORD),
            ("KTSFamily file not found", {"families": ["Absent"]}, [], PASSWORD),
            ("Duplicate ZtDeclareFamily: Docs", {"families": ["Docs", "Docs"]}, [], PASSWORD),
            ("VERSION_NAME reserved key", {"children": '<ktssetenv key="VERSION_NAME"/>'}, [],
             PASSWORD)]
        for number, (message, options, records, password) in enumerate(cases):
            with self.subTest(message):
                self.reset_database(*records)
                before = (self.tool / "db").read_text()
                self.target = self.folder / f"target-{number}"
                media = self.family_media(name=str(number), **options)
                output = self.run_media(media, succeeds=False, password=password)
                self.assertTrue((self.target / FAMILIES).exists())
                self.assertFalse((self.target / "install.tcl").exists())
                self.assertIn(message, " ".join(output.split()))
                self.assertEqual((self.tool / "db").read_text(), before)

    def test_a_script_that_cannot_be_written_is_not_run(self):
        media = self.family_media(earlier={"install.tcl/x": ""})
        output = " ".join(self.run_media(media, succeeds=False).split())
        self.assertIn("InitTcl: Failed to open", output)
        self.assertEqual(self.records("family"), [])

    def test_relative_paths_of_the_script_and_its_output_lie_in_the_target(self):
        decoy = "note from the working folder;"
        (self.folder / "install.tcl").write_text(decoy)
        media = self.family_media(families=["Docs"])
        description = media / "meta.TOCxml"
        description.write_text(description.read_text().replace("^e(TARGET_PATH)/", ""))
        self.run_media(media)
        self.assertEqual((self.folder / "install.tcl").read_text(), decoy)
        self.assertIn("docs1", (self.target / "install.tcl").read_text())
        self.assertEqual(self.records("family"), [("Docs", "1")])
        self.assertNotIn("from the working folder", [note for note, *_ in self.records("note")])
        # The tool's output files as well.
        self.assertEqual([path.name for path in self.folder.glob("install.*")], ["install.tcl"])
        self.assertGreater(len(list(self.target.glob("install.*"))), 1)

    def test_neither_the_script_nor_the_output_goes_into_the_records(self):
        journal = "^e(TARGET_PATH)/InstallData/Journal.log"
        for number, (old, new) in enumerate([("^e(TARGET_PATH)/install.tcl", journal),
                                             ('output="^e(TARGET_PATH)/install"',
                                              f'output="{journal}"')]):
            with self.subTest(new):
                self.target = self.folder / f"target-{number}"
                media = self.family_media(name=str(number))
                description = media / "meta.TOCxml"
                description.write_text(description.read_text().replace(old, new, 1))
                output = " ".join(self.run_media(media, succeeds=False).split())
                self.assertIn("An action may not change", output)
                self.assertIn("A:exec:", (self.target / "InstallData/Journal.log").read_text())
                self.assertEqual(self.records("family"), [])

    def test_values_never_become_code(self):
        value = 'x"{;  [exec touch p] $y'
        self.reset_database(("family", "Docs", "1[exec touch p]"))
        self.run_media(self.family_media(
            families=["Docs"], variables='<Text name="Typed"/>',
            children='<ktssetenv key="K" value="^e(Typed)"/>'), f"Typed={value}")
        self.assertIn(f"set\tenv\tK\t{value}", self.trace())
        self.assertFalse((self.folder / "p").exists())


class ModuleTest(SchemaTest):
    def setUp(self):
        super().setUp()
        self.module = self.folder / "the version/Modules/App"
        installer = "store/BusinessProcessServices/R2/Modules/PELSchemaInstaller"
        self.manifests = self.folder / installer / "SchemaManifest"
        write_files(self.folder, {
            "server/pellum.install": f"APP_INSTALL_PATH={self.folder}/store\n",
            "the version/modules.ini": "[App]\nModuleDirectory=App\nSchema=Extra\n"
                                       "[SchemaInstaller]\nModuleDirectory=App\nSchema=None\n",
            "the version/Modules/App/AppInstall/AppInfo/AppInfo.rul": "",
            f"{installer}/SchemaManifest/SchemaManifest_Base.xml": "",
            f"{installer}/SchemaManifest/SchemaManifest_Extra.xml": "",
            "custom/SchemaManifest/SchemaManifest_Reports.xml": "",
            **{f"{folder}/{name}": (FIXTURES / name).read_text() for folder, name in (
                ("the version/Common/Install", "CommonCompatibilityCheck.tcl"),
                ("the version/Modules/App/AppInstall/Programs", "Build.tcl"),
                (f"{installer}/InstallUtility", "vrxSchemaMapping.tcl"))}})

    def module_media(self, module="App", *, attributes="", rule=RULE, before="", **options):
        common = (f'moduleName="{module}" versionDir="{self.folder}/the version" '
                  'modulesIni="modules.ini"')
        return self.schema_media(
            f"{before}<ZtCheckCompatibilityAction {common}>{rule}</ZtCheckCompatibilityAction>"
            f"<ZtDBInstallAction {common} {attributes}>{rule}</ZtDBInstallAction>", **options)

    def test_installs_the_schema_then_the_module_and_masks_the_password(self):
        output = self.run_media(self.module_media())
        self.assertEqual(self.records("schema"), [("SchemaManifest_Extra.xml",)])
        self.assertEqual(self.records("module"), [("App", "1")])
        self.assert_in_order(["Start of SchemaManifest_Extra.xml", "Start of App", "First",
                              "Second", "End of App"], output)
        self.assertEqual(list(self.module.glob("*=status")), [])
        self.assertEqual((self.module / "installAppR2.tcl").read_text(), f"""\
set context user "creator" password "********";
set env global eTrambleAdmin "creator";
set env global eTrambleAdminPwd "********";
set env ZTAPPBUILD '{self.module}' ;
set env RMIHOME '{self.folder}/server' ;
set env ZTMODE FULL_BUILD;
set env ZTSTATUS 'TRUE' ;
set env ZTTRANSACTION 'TRUE' ;
run "{self.module}/AppInstall/Programs/Build.tcl";
""")

    def test_some_modules_get_statements_of_their_own(self):
        masked = "********"
        head = [f'set context user "creator" password "{masked}";',
                'set env global eTrambleAdmin "creator";',
                f'set env global eTrambleAdminPwd "{masked}";',
                f"set env ZTAPPBUILD '{self.module}' ;",
                f"set env RMIHOME '{self.folder}/server' ;",
                "set env ZTMODE FULL_BUILD;", "set env ZTSTATUS 'TRUE' ;"]
        build = f'run "{self.module}/AppInstall/Programs/Build.tcl";'
        cases = [
            ("Framework", "@ZT_RELEASE_ID@\nN1\n", "DATA", [
                head[0], "set checkshowaccess on ;", *head[1:], "set env ZTNIGHTLY 'PKG7';",
                "set env ZTTRANSACTION 'TRUE' ;", build]),
            ("ZADERORovad", "N1\r\n", "DATA", [
                *head, "set env ZTNIGHTLY 'N1';", "set env ZTTRANSACTION 'TRUE' ;",
                f"set env STORE_DIR '{self.folder}/store' ;",
                "set env ZTPRODDATATABLE 'DATA' ;", "set env ZTPRODINDEXTABLE 'IDX' ;", build]),
            ("ZADERORovad", "\nN1\n", "", [
                *head, "set env ZTTRANSACTION 'TRUE' ;",
                f"set env STORE_DIR '{self.folder}/store' ;", build])]
        modules = "".join(f"[{name}]\nModuleDirectory=App\nSchema=None\n"
                          for name in ("Framework", "ZADERORovad"))
        for number, (module, nightly, data, lines) in enumerate(cases):
            with self.subTest(module=module, nightly=nightly):
                write_files(self.folder / "the version", {
                    "modules.ini": modules, "Common/Install/NightlyString.txt": nightly})
                self.reset_database()
                self.target = self.folder / f"target-{number}"
                self.run_media(self.module_media(module, name=str(number), variables=f"""
                  <Text name="Text_DataTBS" value="{data}" fixed="true"/>
                  <Text name="Text_IndexTBS" value="IDX" fixed="true"/>"""))
                self.assertEqual(self.records("module"), [("App", "1")])
                script = self.module / f"install{module}R2.tcl"
                self.assertEqual(script.read_text().splitlines(), lines)

    def test_offered_schemas_are_installed_after_their_prerequisites(self):
        self.run_media(self.module_media())  # Its mapping script writes the mapping file.
        killer = self.folder / "kill.sh"
        killer.write_text(f"#!/bin/sh\nmkdir '{self.folder}/killed' 2>/dev/null && kill -9 $PPID\n")
        killer.chmod(0o755)
        # Offered again when the installation resumes, though the first run offered them already.
        for kill in ("", f'<LaunchAppAction exe="{killer}" wait="true" forceOSBitMode="64"/>'):
            with self.subTest(resumed=bool(kill)):
                self.reset_database()
                self.target = self.folder / f"second{bool(kill)}"
                media = self.module_media(
                    "SchemaInstaller", name=f"choice{bool(kill)}",
                    variables='<CheckBoxes name="Check_SchemaToInstall" canSubscribe="true"/>',
                    before=f"""<ZtSetVariableSchemaAction whenFirstInstall="checker"
                      file="{self.manifests}/vrxSchemaMapping.ini"
                      variableName="Check_SchemaToInstall"/>{kill}""")
                answers = ("Check_SchemaToInstall.Extra=false", "Check_SchemaToInstall.Reports=true")
                if kill:
                    self.install(media, f"Text_SuperUserPwd={PASSWORD}", *answers,
                                 code=-signal.SIGKILL)
                self.run_media(media, *answers, environment={
                    "ZORAdmPopupValue_ZORInsControler_IncompleteInstall": "2"})
                self.assertEqual(
                    self.records("schema"),
                    [(f"SchemaManifest_{name}.xml",) for name in ("Base", "Extra", "Reports")])

    def test_a_killed_installation_leaves_no_password_on_disk(self):
        build = "#!tcl\nexec kill -9 [lindex [split [Slurp /proc/[pid]/stat]] 3]\n"
        write_files(self.module, {"AppInstall/Programs/Build.tcl": build})
        self.install(self.module_media(), f"Text_SuperUserPwd={PASSWORD}", code=-signal.SIGKILL)
        self.assertEqual(self.records("schema"), [("SchemaManifest_Extra.xml",)])
        self.assertEqual([path for path in self.folder.rglob("*") if path.is_file()
                          and path.parent != self.tool and b"$c[d]" in path.read_bytes()], [])

    def test_a_script_to_run_by_hand_keeps_the_password_from_others(self):
        self.run_media(self.module_media(
            attributes='executeScriptBoolVar="Run"',
            variables='<Boolean name="Run" value="false" fixed="true"/>'))
        self.assertEqual(self.records("module"), [])
        script = self.module / "installAppR2.tcl"
        self.assertIn(PASSWORD, script.read_text())
        self.assertEqual(stat.S_IMODE(script.stat().st_mode), 0o600)

    def test_the_check_tells_later_phases_whether_to_install(self):
        media = self.schema_media(variables='<Text name="Staging" hidden="true"/>', actions=f"""
          <ZtCheckCompatibilityAction whenFirstInstall="early" moduleName="App"
              versionDir="{self.folder}/the version" modulesIni="modules.ini"
              updateSTAGINGVariable="Staging">{RULE}</ZtCheckCompatibilityAction>
          <ZtExecuteKts>
            <command cmd="note ^e(Staging)"/>
            <context user="creator" pwd="^E(Text_SuperUserPwd)" vault="V"/>{RULE}
          </ZtExecuteKts>""")
        for version, staging in (("0", "true"), ("1", "false")):
            self.reset_database(("module", "App", version))
            self.target = self.folder / f"target-{version}"
            self.run_media(media)
            self.assertEqual(self.records("note"), [(staging, "V", "on", "0")])

    def test_the_database_decides_the_outcome(self):
        cases = [
            ([("module", "App", "1")], True, ["has this version of App already"]),
            ([("module", "App", "7")], True, ["holds version 7 of App"]),
            ([("missing", "Base 1"), ("conflict", "Old"), ("conflict", "Older")], False,
             ["App cannot be installed", "- Base", "together with", "- Old", "- Older"]),
            ([("outcome", "Broken")], False, ["Failure with App", "1 issue: - Broken: App"])]
        media = self.module_media()
        for number, (records, succeeds, texts) in enumerate(cases):
            with self.subTest(texts[0]):
                self.reset_database(*records)
                before = self.records("module")
                self.target = self.folder / f"target-{number}"
                output = self.run_media(media, succeeds=succeeds)
                self.assert_in_order(texts, " ".join(output.split()))
                self.assertEqual(self.records("module"), before)
        self.assertNotIn(PASSWORD, (self.module / "installAppR2.tcl").read_text())

    def test_a_script_that_cannot_be_written_is_not_run(self):
        (self.module / "installSchemaInstallerR2.tcl").mkdir(parents=True)
        output = " ".join(self.run_media(self.module_media(), succeeds=False).split())
        self.assert_in_order(["Cannot open file", "Error while generating"], output)
        self.assertEqual(self.records("schema") + self.records("module"), [])

    def test_an_earlier_verdict_does_not_stand_for_a_failed_check(self):
        verdict = "[RESULT]\nCOMPATIBILTIY_CHECK=TRUE\nVERSION_CHECK=SAME_DB_VERSION\n"
        write_files(self.module, {"AppInstall/AppInfo/CommonCompatibilityCheck.status": verdict})
        output = self.run_media(self.module_media(rule=""), succeeds=False, password="wrong")
        self.assertIn(f"CommonCompatibilityCheck.status (open: {os.strerror(errno.ENOENT)})",
                      output)


if __name__ == "__main__":
    unittest.main()
