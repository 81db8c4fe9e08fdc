"""Ctrl-C, SIGTERM and SIGHUP end a run within seconds, with exit 5, wherever the run waits."""

import os
import signal
import subprocess
import time
import unittest

from harness import TIMEOUT, InstallerTest, contents
from schema_test import VARIABLES, make_query_tool

# Time the run may take to end once it was asked to.
PROMPT_END = 10
RESUME = {"ZORAdmPopupValue_ZORInsControler_IncompleteInstall": "2"}


class InterruptsTest(InstallerTest):
    def interrupt(self, command, sign, ready, environment=None):
        """Starts `command`, sends `sign` once `ready(process)` holds, and gives the screen.

        Fails unless the run ends with exit 5 within PROMPT_END seconds of the signal.
        """
        with self.start(command, environment) as process:
            self.addCleanup(process.kill)
            deadline = time.monotonic() + TIMEOUT
            while not ready(process):
                self.assertIsNone(process.poll(), "The run ended before the signal.")
                self.assertLess(time.monotonic(), deadline, "The run never got ready.")
                time.sleep(0.05)
            process.send_signal(sign)
            try:
                screen, _ = process.communicate(timeout=PROMPT_END)
            except subprocess.TimeoutExpired:
                self.fail(f"The run went on after {sign.name}.")
        self.assertEqual(process.returncode, 5, screen)
        return screen

    def test_a_launched_program_is_ended(self):
        started = self.folder / "started"
        # Once it has been stopped, it ends at once, so that the resumed run can finish.
        script = f"#!/bin/sh\n[ -e {started} ] && exit 0\ntouch {started}\nsleep 600\n"
        media = self.make_media(files={"readme": "1.0", "tool.sh": (script, 0o755)}, actions="""
            <LaunchAppAction id="Tool" exe="^e(TARGET_PATH)/tool.sh" wait="true"
                forceOSBitMode="64"/>""")
        for sign in signal.SIGINT, signal.SIGTERM:
            with self.subTest(sign.name):
                started.unlink(missing_ok=True)
                self.target = self.folder / f"target-{sign.name}"
                self.interrupt(self.install_command(media), sign, lambda _: started.exists())
                self.install(media, environment=RESUME)
                self.assertEqual(contents(self.target)["readme"], b"1.0")

    def test_a_schema_script_is_ended(self):
        started = self.folder / "started"
        script = (f"#!tcl\nif {{![file exists {{{started}}}]}} {{\n"
                  f"  close [open {{{started}}} w]\n  after 600000\n}}\n")
        media = self.make_media(files={"slow.tcl": script}, variables=VARIABLES.format(
            folder=self.folder), actions="""
            <ZtExecuteKts whenUpgrade="normal" output="^e(TARGET_PATH)/install">
              <run file="^e(TARGET_PATH)/slow.tcl"/>
            </ZtExecuteKts>""")
        make_query_tool(self.folder, "secret")
        for sign in signal.SIGINT, signal.SIGTERM:
            with self.subTest(sign.name):
                started.unlink(missing_ok=True)
                self.target = self.folder / f"target-{sign.name}"
                command = [*self.install_command(media), "--var", "Text_SuperUserPwd=secret"]
                self.interrupt(command, sign, lambda _: started.exists())
                self.execute(command, environment=RESUME)

    def test_the_wait_for_a_log_client_is_ended(self):
        media = self.make_media()
        for sign in signal.SIGINT, signal.SIGTERM, signal.SIGHUP:
            with self.subTest(sign.name):
                self.target = self.folder / f"target-{sign.name}"
                self.interrupt(self.install_command(media), sign, self.listening,
                               environment={"ZORAdmInstDebugSocket": "1"})
                self.assertFalse(self.target.exists())

    def test_a_big_copy_is_ended(self):
        # Many files, as the workers write small ones faster than a signal can follow a glance.
        files = {f"data/{number // 100}/{number}": os.urandom(4 * 1024) for number in range(8000)}
        media = self.make_media(files=files)
        for sign in signal.SIGINT, signal.SIGTERM:
            with self.subTest(sign.name):
                self.target = self.folder / f"target-{sign.name}"
                data = self.target / "data"
                self.interrupt(self.install_command(media), sign, lambda _: data.exists())
                copied = len(list(data.rglob("*")))
                self.install(media, environment=RESUME)
                self.assertEqual(len(contents(self.target)), len(files), copied)

    def test_the_search_for_an_installed_description_follows_no_link(self):
        level = self.folder / "t/InstallData/1.0/deep"
        level.mkdir(parents=True)
        for name, leads_to in ("up", ".."), ("again", ".."), ("root", "/"):
            (level / name).symlink_to(leads_to)
        # Without a level folder nothing is searched, not even a media that lies deeper.
        (self.folder / "u/InstallData").mkdir(parents=True)
        self.make_media().rename(self.folder / "u/InstallData/stray")
        for installation in "t", "u":
            command = [self.installer / "bin/consetup", "--silentMode", "--reconfig", "-CDpath",
                       self.folder / installation / "InstallData/x"]
            run = self.execute(command, code=3)
            self.assertIn(f"Cannot reconfigure installation: neither {command[-1]} nor the "
                          "highest level in the folder above it holds a media description.",
                          run.stdout)
        # The search that the request to leave cut short is no error of its own.
        self.interrupt(command, signal.SIGINT, self.listening,
                       environment={"ZORAdmInstDebugSocket": "1"})

    @staticmethod
    def listening(process):
        """Reads the screen up to the line that says the run waits for a client."""
        return "Listening to port" in process.stdout.readline()


if __name__ == "__main__":
    unittest.main()
