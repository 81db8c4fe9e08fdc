"""Two installers at once: the second is refused while the first holds the folder or a lock."""

import time
import unittest

from console_test import Terminal
from harness import TIMEOUT, InstallerTest, contents

BUSY = "Another installer is working in "
RESUME = {"ZORAdmPopupValue_ZORInsControler_IncompleteInstall": "2"}


class TwoInstallersTest(InstallerTest):
    def setUp(self):
        super().setUp()
        self.held, self.gate = self.folder / "held", self.folder / "gate"
        # The first run waits in this action until the test opens the gate, or for as long as a test
        # may last, so that a run the test kills leaves no waiting program behind.
        steps = TIMEOUT * 50
        self.media = self.make_media(actions=f"""
            <LockAction id="Service" lockId="service" value="service 47310"/>
            <LaunchAppAction id="Hold" exe="/bin/sh" wait="true" forceOSBitMode="64"
                arguments='-c "touch {self.held}; i=0; until [ -e {self.gate} ] || [ $i -ge {steps} ]; do sleep 0.02; i=$((i + 1)); done"'/>""")

    def start_held(self):
        first = self.enterContext(self.start(self.install_command(self.media)))
        self.addCleanup(first.kill)
        deadline = time.monotonic() + TIMEOUT
        while not self.held.exists():
            self.assertIsNone(first.poll(), first.stdout.read() if first.poll() else "")
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.02)
        return first

    def test_the_second_is_refused_while_the_first_works(self):
        first = self.start_held()
        (self.folder / "link").symlink_to(self.target)
        (self.folder / "chain").symlink_to("link")
        for spelling in self.target, self.folder / "link", self.folder / "chain/.":
            second = self.consetup("-CDpath", self.media, "--silentMode",
                                   "--var", f"TARGET_PATH={spelling}", code=3)
            self.assertIn(BUSY, second.stdout)

        # Another folder, but the same lock of the media's.
        other = self.consetup("-CDpath", self.media, "--silentMode",
                              "--var", f"TARGET_PATH={self.folder / 'elsewhere'}", code=None)
        self.assertNotEqual(other.returncode, 0)
        self.assertIn('"service 47310" could not be', other.stdout)

        self.gate.touch()
        self.assertEqual(first.wait(TIMEOUT), 0, first.stdout.read())
        self.assertEqual(contents(self.target), {"readme": b"1.0"})

    def test_a_run_waiting_at_a_panel_holds_its_folder(self):
        media = self.make_media(name="asking", variables='<Text name="Site"/>')
        terminal = Terminal(self, "-CDpath", media)
        terminal.answer("Installation folder", str(self.target))
        terminal.expect("Site")
        second = self.install(media, "Site=x", code=3)
        self.assertIn(BUSY + str(self.target), second.stdout)
        terminal.answer("", "here")
        terminal.expect("Installation complete")
        terminal.answer("", "")
        self.assertEqual(terminal.process.wait(TIMEOUT), 0, terminal.screen)
        self.assertEqual(contents(self.target), {"readme": b"1.0"})

    def test_the_lock_of_a_killed_run_does_not_block(self):
        first = self.start_held()
        first.kill()
        first.wait()
        self.gate.touch()
        self.install(self.media, environment=RESUME)
        self.assertEqual(contents(self.target), {"readme": b"1.0"})


if __name__ == "__main__":
    unittest.main()
