"""Programs and further media that the real installer launches, and the passwords it hands them."""

import fcntl
import hashlib
import re
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

from harness import PRODUCT, InstallerTest, contents

PASSWORD = "s3cret-word"
STUB = '#!/bin/sh\necho "$@" >>launches\nshift $(($# - 1))\nexit $1\n'
# Keeps what the launched media was handed: the run takes the answers away when it ends.
ANSWERS_STUB = STUB.replace(
    "shift", 'cp "$2" answers.xml\nstat -c %a "${2%/*}" >>answers-folder-mode\nshift')

ADD_ON = r"""<Media rootFeature="CODE\test\parent.media" type="AM" instMode="standalone"
       maxInstPathLen="200" maxPathLength="1000" displayFinish="true">
  <ProductInfos spLevel="1.0" versionLongName="Parent"/>
  <Steps><Any/></Steps>
</Media>"""

ADD_ON_FEATURES = r"""<Features>
  <Feature name="CODE\test\parent.media">
    <Variables>{variables}</Variables>
    <Actions>{actions}</Actions>
  </Feature>
  <Feature name="CODE\test\Server" description="Test server"/>
</Features>"""


class LaunchesTest(InstallerTest):
    def make_parent(self, actions, variables="", **options):
        features = ADD_ON_FEATURES.format(actions=actions, variables=variables)
        return self.make_media(name="parent", media=ADD_ON, features=features, **options)

    def test_passwords_reach_programs_but_no_log_or_screen(self):
        script = '#!/bin/sh\necho "$1 $WORD" >received\necho answer\nexit 3\n'
        media = self.make_media(
            files={"tool.sh": (script, 0o755)},
            variables='<Password name="Word"/><Text name="Output" hidden="true"/>',
            actions="""
            <LaunchAppAction id="Tool" exe="^e(TARGET_PATH)/tool.bat" arguments="^e(Word)"
                wait="true" forceOSBitMode="64" outputVar="Output" outputVarSetType="fixed">
              <setenv key="WORD" value="^e(Word)"/>
              <ReturnCode eq="3" type="success" msgKey="Three">
                <Param value="^e(Word)"/><Button action="ok"/>
              </ReturnCode>
            </LaunchAppAction>
            <PopupAction id="Ask">
              <ReturnCode type="success" msgKey="Ask">
                <Param value="^e(Word)"/><Button action="ok"/>
              </ReturnCode>
            </PopupAction>
            <LockAction id="Free" lockId="free" value="free ^e(Word)"/>
            <LockAction id="Taken" lockId="taken" value="^e(Word)" actError="notAnError"/>
            <TxtFileWriteAction id="Keep" whenFirstInstall="atTheEnd" file="kept">
              <Add value="^e(Output)"/>
            </TxtFileWriteAction>
            <ReplaceInLinesOfFileAction id="Fail" whenFirstInstall="atTheEnd1" file="missing"
                replaced="word" replacing="^e(Word)"/>""",
            sources={"overlay/installer/catalogs/ZORInsControler.msg":
                     "Three.Text=Three {1}\nAsk.Text=Asked {1}\n"})
        (self.folder / "answers").write_text(f"Word={PASSWORD}\n")
        digest = hashlib.sha256(PASSWORD.encode()).hexdigest()
        with (self.temp / f"ZORIns_{digest}.lock").open("w") as lock:
            fcntl.lockf(lock, fcntl.LOCK_EX)
            run = self.execute(
                [*self.install_command(media), "--varlist", "answers"], code=None,
                environment={"VEKMsgCatalogPath": str(media / "installer/catalogs")})

        self.assertNotEqual(run.returncode, 0)
        self.assertEqual((self.folder / "received").read_text(), f"{PASSWORD} {PASSWORD}\n")
        self.assertEqual((self.target / "kept").read_text(), "answer\n", run.stdout)
        told = run.stdout + "".join(
            path.read_text(errors="replace") for folder in (self.target, self.temp)
            for path in folder.rglob("*") if path.is_file())
        for text in "Three ******", "Asked ******", "Replacing: ******":
            self.assertIn(text, told)
        self.assertNotIn(PASSWORD, told)

    def test_refused_lock_and_missing_rights_end_the_run(self):
        digest = hashlib.sha256(b"port 80").hexdigest()
        lock = self.enterContext((self.temp / f"ZORIns_{digest}.lock").open("w"))
        fcntl.lockf(lock, fcntl.LOCK_EX)
        for name, action, message in [
                ("lock", '<LockAction lockId="Web" value="port 80"/>', '"port 80" could not be'),
                ("admin", "<CheckAdminAction/>", "needs administrator rights")]:
            run = self.execute(
                [self.installer / "bin/consetup", "--silentMode", "-CDpath", self.make_media(
                    name=name, media=ADD_ON,
                    features=ADD_ON_FEATURES.format(variables="", actions=action))], code=None)
            self.assertNotEqual(run.returncode, 0)
            self.assertIn(message, run.stdout)

    def test_a_failed_program_is_told_by_its_end_and_last_error_lines(self):
        lines = "".join(f"echo line{number} >&2\n" for number in range(1, 13))
        (self.folder / "answers").write_text(f"Word={PASSWORD}\n")
        # Only the last ten lines are told, unless the program crashed.
        for end, told, code in [
                ("exit 3", "exit code 3.\nThe last lines of its error output:\nline4\n", 1),
                ("kill -SEGV $$", "ended by signal SIGSEGV (11).", 3)]:
            with self.subTest(end):
                script = f'#!/bin/sh\n{lines}echo "key $1" >&2\n{end}\n'
                media = self.make_media(
                    name=end, files={"tool.sh": (script, 0o755)},
                    variables='<Password name="Word"/>', actions="""
                    <LaunchAppAction id="Tool" exe="^e(TARGET_PATH)/tool.sh" wait="true"
                        arguments="^e(Word)" forceOSBitMode="64">
                      <ReturnCode neq="0" type="error"/>
                    </LaunchAppAction>""")
                self.target = self.folder / f"target-{code}"
                run = self.execute([*self.install_command(media), "--varlist", "answers"],
                                   code=code)
                [errors] = (self.target / "InstallData/log").rglob("Errors.log")
                for shown in run.stdout, errors.read_text():
                    self.assertIn(told, shown)
                    self.assertIn("line12\nkey ******", shown)
                    self.assertNotIn(PASSWORD, shown)

    def test_an_uninstallation_whose_program_failed_fails(self):
        script = "#!/bin/sh\necho still running >&2\nexit 4\n"
        self.install(self.make_media(files={"stop.sh": (script, 0o755)}, actions="""
            <LaunchAppAction id="Stop" whenFirstInstall="never" whenDelete="normal"
                exe="^e(TARGET_PATH)/stop.sh" wait="true" forceOSBitMode="64">
              <ReturnCode neq="0" type="error"/>
            </LaunchAppAction>"""))
        run = self.uninstall(code=1)
        [folder] = re.findall(r'The uninstallation has failed: Errors.log in "([^"]*)" tells why',
                              run.stdout)
        self.assertIn("exit code 4", (Path(folder) / "Errors.log").read_text())
        self.assertIn("exit code 4.\nThe last lines of its error output:\nstill running", run.stdout)
        errors = "".join(path.read_text() for path in self.target.rglob("Errors.log"))
        self.assertIn(f"Failed error ids:\n- {PRODUCT}:Stop", errors)
        self.assertIn("still running", errors)

    def test_finish_panel_tells_how_each_media_ended(self):
        launches = {"Good": 0, "Given up": 5, "Broken": 1}
        parent = self.make_parent(
            "".join(f'<LaunchMediaAction id="exit{code}" relativePath="stub" args="{code}" '
                    f'description="{name}" actError="notAnError"/>'
                    for name, code in launches.items()),
            variables=f'<SelectProduct><Item name="{PRODUCT}" value="true"/></SelectProduct>',
            sources={"overlay/stub/conlaunch.sh": (ANSWERS_STUB, 0o755)})
        output = self.consetup("-CDpath", parent, "--var", f"SelectProduct.{PRODUCT}=true",
                               typed="\n" * 5).stdout

        self.assertRegex(output, r"(?s)\n +Good\n.*\n +Broken\n.*\n +Given up\n")
        launched = (self.folder / "launches").read_text().splitlines()
        answers = launched[0].split()[1]
        self.assertRegex(answers, r"/UserIntentions_\w+/UserIntentions_parent\.media-[^/]+\.xml$")
        self.assertEqual(launched, [f"--varxml {answers} {code}" for code in launches.values()])
        self.assertEqual((self.folder / "answers-folder-mode").read_text().split(), ["700"] * 3)
        self.assertEqual(list(self.temp.glob("UserIntentions_*")), [],
                         "The answers handed to the launched media outlive the run.")
        self.assertEqual(
            [answer.attrib for answer in ElementTree.parse(self.folder / "answers.xml").getroot()],
            [{"name": "ZORWelcomePanel"},
             {"name": "SelectProduct", "item": PRODUCT, "value": "true",
              "fromMedia": r"CODE\test\parent.media"}])

    def test_chained_media_installs_with_the_parents_installer(self):
        child = self.make_media(files={"from-child": "text"}, launcher=True)
        parent = self.make_parent(
            f"""<LaunchMediaAction relativePath="a child" noInstaller="true" description="Child"
                                   args="--var TARGET_PATH={self.target}"/>""", launcher=True)
        child.rename(parent / "a child")
        self.execute([parent / "conlaunch.sh", "-installerPath", self.folder, "--silentMode"])
        self.assertEqual(contents(self.target), {"from-child": b"text"})


if __name__ == "__main__":
    unittest.main()
