"""Ctrl-C, SIGTERM and SIGHUP end a run within seconds, with exit 5, wherever the run waits."""

import ctypes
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
PR_SET_CHILD_SUBREAPER = 36


def adopt_orphans():
    """Makes this process the parent of every descendant whose own parent dies."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "Cannot adopt orphans")


def children_of(parent):
    children = []
    for entry in os.scandir("/proc"):
        try:
            with open(f"/proc/{entry.name}/stat") as stat:
                # The name, in parentheses, may hold blanks.
                if int(stat.read().rpartition(")")[2].split()[1]) == parent:
                    children.append(int(entry.name))
        except (OSError, ValueError):
            continue
    return children


def has_ended(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rpartition(")")[2].split()[0] in "ZX"
    except FileNotFoundError:
        return True


def reap(pid, seconds):
    """The exit code of a child or an adopted orphan that ends within `seconds`, or None."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        ended, status = os.waitpid(pid, os.WNOHANG)
        if ended:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.05)
    return None


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


class InterruptsTest(InstallerTest):
    def interrupt(self, command, sign, ready, environment=None):
        """Starts `command`, sends `sign` once `ready(process)` holds, and gives the screen.

        Fails unless the run ends with exit 5 within PROMPT_END seconds of the signal, saying
        that it was cancelled.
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
        self.assertRegex(screen, r"\nThe [a-z ]+ has been cancelled\.\n$")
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

    def test_a_killed_launcher_ends_the_run(self):
        started = self.folder / "started"
        # It tells its process id, and ends at once when the resumed run starts it again.
        script = (f"#!/bin/sh\n[ -e {started} ] && exit 0\necho $$ >{started}.new\n"
                  f"mv {started}.new {started}\nexec sleep 600\n")
        media = self.make_media(files={"readme": "1.0", "tool.sh": (script, 0o755)}, actions="""
            <LaunchAppAction id="Tool" exe="^e(TARGET_PATH)/tool.sh" wait="true"
                forceOSBitMode="64"/>""", launcher=True)
        # The installer's parent, once the launcher is gone, so that its exit code can be read.
        adopt_orphans()
        command = [media / "conlaunch.sh", "-installerPath", self.folder, "--silentMode",
                   "--var", f"TARGET_PATH={self.target}"]
        with self.start(command) as launcher:
            self.addCleanup(launcher.kill)
            self.assertTrue(wait_for(started.exists, TIMEOUT), "The program was never launched.")
            [installer] = children_of(launcher.pid)
            self.addCleanup(lambda: has_ended(installer) or os.kill(installer, signal.SIGKILL))
            program = int(started.read_text())
            launcher.kill()
            self.assertEqual(launcher.wait(), -signal.SIGKILL)
            self.assertEqual(reap(installer, PROMPT_END), 5,
                             "The installer went on without its launcher.")
        self.assertTrue(wait_for(lambda: has_ended(program), PROMPT_END),
                        "The launched program went on without the installer.")
        self.install(media, environment=RESUME)
        self.assertEqual(contents(self.target)["readme"], b"1.0")

    def test_an_upgrade_and_its_rollback_are_cancelled_and_can_be_made_again(self):
        started = self.folder / "started"
        script = f"#!/bin/sh\n[ -e {started} ] && exit 0\ntouch {started}\nsleep 600\n"
        # The earlier level's upgrade actions run in its rollback.
        self.install(self.make_media("1.0", files={"readme": "1.0", "tool.sh": (script, 0o755)},
                                     actions="""<LaunchAppAction exe="^e(TARGET_PATH)/tool.sh"
            wait="true" whenFirstInstall="never" whenUpgrade="atTheEnd" forceOSBitMode="64"/>"""))
        files = {f"data/{number // 100}/{number}": os.urandom(4 * 1024) for number in range(8000)}
        upgrade = self.install_command(self.make_media("1.1", files={"readme": "1.1", **files}))
        rollback = [self.installer / "bin/consetup", "--mgt", self.target, "--silentMode",
                    "--var", "Radio_ZORSoftwareMgtCheck.Rollback=true"]
        data = self.target / "data"
        for sign, run, ready, operation, level in [
                (signal.SIGTERM, upgrade, lambda _: data.exists(), "installation", b"1.1"),
                (signal.SIGINT, rollback, lambda _: started.exists(),
                 "operation on the installed software", b"1.0")]:
            with self.subTest(operation):
                screen = self.interrupt(run, sign, ready)
                self.assertIn(f"The {operation} has been cancelled.", screen)
                self.execute(run, environment=RESUME)
                self.assertEqual(contents(self.target)["readme"], level)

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
