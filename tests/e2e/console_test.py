"""The console as an administrator meets it: on a terminal, from a script, and interrupted."""

import fcntl
import os
import pty
import re
import select
import socket
import subprocess
import termios
import unittest

from harness import BUILD, ROOT, TIMEOUT, InstallerTest, contents, write_files

PASSWORD = "marker-Pa55"
RAW_KEY = re.compile(r"ZORIns\w+\.[\w.]+\(")

EVERY_PANEL = r"""<Features>
  <Feature name="CODE\test\root.media">
    <Variables>
      <Path name="TARGET_PATH" type="dir" check="existOrCreatable"/>
      <EULA name="Licence" file="licence.txt"/>
      <InfoPanel name="Welcome"/>
      <SelectProduct><Item name="CODE\test\Server"/></SelectProduct>
      <CheckBoxes name="SelectExtraProduct"><All/><CheckBoxItem name="CODE\test\Extra"/></CheckBoxes>
      <Boolean name="Verbose"/>
      <Text name="Site" min="3"/>
      <Password name="Secret"/>
      <Email name="Mail"/>
      <URL name="Home"/>
      <Numeric name="Workers" value="4"/>
      <Port name="Listen"/>
      <Java type="JRE"/>
      <RadioButtons name="Size"><Item name="Small"/><Item name="Large"/></RadioButtons>
      <CheckBoxes name="Options"><CheckBoxItem name="A"/><CheckBoxItem name="B"/></CheckBoxes>
    </Variables>
    <I name="CODE\test\Server" condition="SelectProduct.CODE\test\Server"/>
  </Feature>
  <Feature name="CODE\test\Extra" description="Extra things"/>
  <Feature name="CODE\test\Server" description="Test server">
    <Actions>
      <FileAction><Files from="files"/></FileAction>
      <TxtFileWriteAction file="^e(TARGET_PATH)/answers">
        <Add value="^e(Verbose) ^e(Site) ^E(Secret) ^e(Mail) ^e(Home) ^e(Workers) ^e(Listen)"/>
        <Add value=" ^g(Size) ^g(Options)"/>
      </TxtFileWriteAction>
    </Actions>
  </Feature>
</Features>"""


class Terminal:
    """The installer on a pseudo-terminal of its own."""

    def __init__(self, test, *arguments, program=None, **environment):
        """`program` stands in for consetup."""
        self.test = test
        self.keyboard, self.device = pty.openpty()
        test.addCleanup(os.close, self.keyboard)
        test.addCleanup(os.close, self.device)
        self.process = test.enterContext(test.start(
            [program or test.installer / "bin/consetup", *arguments], environment,
            start_new_session=True,
            stdin=self.device, stdout=self.device, stderr=self.device,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0)))
        test.addCleanup(self.process.kill)
        self.screen = ""
        self.seen = 0

    def expect(self, text):
        while (found := self.screen.find(text, self.seen)) < 0:
            ready, _, _ = select.select([self.keyboard], [], [], TIMEOUT / 4)
            self.test.assertTrue(ready, f"{text!r} does not appear after:\n{self.screen}")
            self.screen += os.read(self.keyboard, 65536).decode(errors="replace")
        self.seen = found + len(text)

    def answer(self, text, line, prompt="> "):
        """Types `line` at the first prompt after `text`."""
        self.expect(text)
        self.expect(prompt)
        os.write(self.keyboard, line.encode() + b"\n")

    def echoes(self):
        return bool(termios.tcgetattr(self.device)[3] & termios.ECHO)


class ConsoleTest(InstallerTest):
    def test_goes_through_every_panel_on_a_terminal(self):
        media = self.make_media(features=EVERY_PANEL, attributes='displayResume="true"')
        write_files(self.folder, {"eula/licence.txt": "A clause.\n" * 60, "jre/bin/java": ("", 0o755)})
        terminal = Terminal(self, "-CDpath", media, VEKInstallPath=str(self.folder))
        terminal.answer("Installation folder", str(self.target))
        terminal.answer("A clause.", "q", prompt="skips the rest -- ")
        conversation = [
            ("I accept", ""), ("unless you accept", "1"),
            ("Welcome", ""),
            ("[ ] Test server", "1"), ("[x] Test server", ""),
            ("Extra things", "n"),
            ("Verbose", "y"),
            ("Site", "!q"), ("No, continue", "2"), ("", "ab"), ("at least 3 characters", ""),
            ("[ab]", "first"),
            ("Secret", "!b"), ("[first]", "second"), ("Secret", PASSWORD),
            ("Mail", "a@b.c"), ("Home", "http://h"), ("[4]", ""),
            ("Listen", "4000"), ("port is free", "n"),
            ("Java run-time", str(self.folder / "jre")),
            ("Large", "2"),
            ("[ ] B", "2"), ("[x] B", ""),
            ("Site: second", ""),
            ("Installation complete", "")]
        for text, line in conversation:
            terminal.answer(text, line)

        self.assertEqual(terminal.process.wait(TIMEOUT), 0)
        self.assertEqual(contents(self.target)["answers"].decode(),
                         f"true second {PASSWORD} a@b.c http://h 4 4000 Large B\n")
        self.assertNotIn("Site: first", terminal.screen)
        self.assertNotIn(PASSWORD, terminal.screen)
        self.assertNotRegex(terminal.screen, RAW_KEY)
        for record in (self.target / "InstallData").rglob("*"):
            if record.is_file():
                self.assertNotIn(PASSWORD.encode(), record.read_bytes(), record)
        # The engine's own lines do not run on from the progress line.
        self.assertRegex(terminal.screen, r"(\n|\x1b\[K)Logs are located")

    def test_ctrl_c_at_a_password_cancels_and_gives_the_echo_back(self):
        media = self.make_media(variables='<Password name="Secret"/>')
        terminal = Terminal(self, "-CDpath", media, "--var", f"TARGET_PATH={self.target}")
        terminal.expect("Secret")
        terminal.expect("> ")
        self.assertFalse(terminal.echoes())
        os.write(terminal.keyboard, b"\x03")
        self.assertEqual(terminal.process.wait(TIMEOUT), 5)
        self.assertTrue(terminal.echoes())
        self.assertEqual(contents(self.target), {})

    def test_quits_when_asked_to_and_at_the_end_of_the_input(self):
        media = self.make_media()
        for typed in ("!q\n1\n", ""):
            with self.subTest(typed):
                self.consetup("-CDpath", media, typed=typed, code=5)
                self.assertFalse(self.target.exists())

    def test_an_uninstallation_starts_only_once_it_is_answered(self):
        self.install(self.make_media())
        cases = [("", 5, "The input has ended before this question was answered.\n\n"
                         "The uninstallation has been cancelled.\n"),
                 ("2\n", 0, "\nThe uninstallation is complete.\n")]
        for typed, code, ending in cases:
            with self.subTest(typed):
                output = self.consetup("--uninst", self.target, typed=typed, code=code).stdout
                self.assertTrue(output.endswith(ending), output)
                self.assertEqual(bool(contents(self.target)), code != 0)

    def test_without_the_launcher_the_media_brings_its_licence_and_errors_are_logged(self):
        media = self.make_media(variables='<EULA name="Licence" file="licence.txt"/>',
                                sources={"overlay/installer/eula/licence.txt": "A clause.\n"})
        output = self.consetup("-CDpath", media, "--var", f"TARGET_PATH={self.target}",
                               typed="1\n\n\n").stdout
        self.assertIn("A clause.", output)
        self.assertTrue(list((self.target / "InstallData").rglob("Errors.log")))

    def test_a_licence_that_is_no_file_stops_the_run_before_it_is_accepted(self):
        media = self.make_media(variables='<EULA name="Licence" file="licence.txt"/>')
        (media / "installer/eula").mkdir()
        licence = media / "installer/eula/licence.txt"
        os.mkfifo(licence)
        output = self.consetup("-CDpath", media, "--var", f"TARGET_PATH={self.target}",
                               typed="1\n\n\n", code=3).stdout
        self.assertIn(f"The licence {licence} cannot be read: it is no file.", output)
        self.assertFalse(self.target.exists())

    def test_a_preset_answers_its_panel_once(self):
        media = self.make_media(variables='<Numeric name="Workers"/>')
        presets = {"ZORAdmTUIValue_TARGET_PATH": str(self.target), "ZORAdmTUIValue_Workers": "many"}
        output = self.consetup("-CDpath", media, environment=presets, typed="\n7\n").stdout
        self.assertEqual(output.count("must be a whole number"), 1)
        self.assertNotIn("\x1b", output)

    def test_a_wrong_answer_is_refused_before_anything_is_installed(self):
        listener = self.enterContext(socket.create_server(("127.0.0.1", 0)))
        cases = [
            ('<EULA name="X"/>', "false", "EULA not accepted"),
            ('<Email name="X"/>', "nobody", "e-mail address"),
            ('<Numeric name="X" max="9"/>', "10", "at most 9"),
            ('<Numeric name="X"/>', "5x", "whole number"),
            ('<Text name="X" pattern="[a-z]+"/>', "a1", "pattern"),
            ('<Text name="X" pattern="("/>', "(", "pattern"),
            ('<Path name="X" noSpace="true"/>', "/a b", "/a b"),
            ('<Port name="X"/>', listener.getsockname()[1], "listening"),
            ('<Port name="X" max="100000"/>', "65536", "at most 65535"),
        ]
        for number, (variable, answer, reason) in enumerate(cases):
            with self.subTest(variable):
                media = self.make_media(variables=variable, name=number + 1, checked=False)
                self.assertIn(reason, self.install(media, f"X={answer}", code=3).stdout)
                self.assertEqual(contents(self.target), {})

    def test_a_second_installer_is_refused_the_port_that_the_first_holds(self):
        with socket.create_server(("127.0.0.1", 0)) as probe:
            port = probe.getsockname()[1]
        media = self.make_media(variables='<Port name="Listen" checkFreePort="true"/>'
                                          '<Text name="Later"/>')
        first = Terminal(self, "-CDpath", media, "--var", f"TARGET_PATH={self.target}")
        first.answer("Listen", str(port))
        first.expect("Later")
        self.target = self.folder / "second"
        self.assertIn(f"Port {port} is reserved", self.install(media, f"Listen={port}", "Later=x",
                                                               code=3).stdout)
        self.assertEqual(contents(self.target), {})

    def test_the_demo_installs_and_its_commands_work(self):
        def run(command):
            result = subprocess.run(
                ["bash", "-ec", command], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                env=os.environ | {"TMPDIR": str(self.folder), "TEMP": str(self.temp),
                                  "PELLUM_BUILD_DIR": str(BUILD)}, timeout=TIMEOUT)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertNotRegex(result.stdout, RAW_KEY)
            return result.stdout

        advice = run(str(ROOT / "scripts/demo")).partition("What to try next")[2].splitlines()
        target, listing, check, upgrade, rollback, uninstall, _ = advice[2:]
        self.assertIn("1.0", run(f"{target}; {listing}; {check}"))
        for command, level in ((upgrade, "1.1"), (rollback, "1.0")):
            output = run(f"{target}; {command}\n$T/bin/pellum-server")
            self.assertIn(f"sample server {level}", output)
            # The groups of actions under one heading do not repeat the label they share.
            self.assertLessEqual(len(re.findall("^Installing$", output, re.M)), 1, output)
        run(f"{target}; echo 2 | {uninstall}; test ! -e $T/bin")


if __name__ == "__main__":
    unittest.main()
