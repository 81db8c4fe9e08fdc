"""Every way a run ends leaves a target that the installer takes up again.

Each row ends a run one way, then does what an administrator would do next. Every row ends with the
sound media installed and uninstalled, which leaves nothing but the logs.
"""

import collections
import os
import random
import re
import shutil
import signal
import time
import unittest
import zipfile

from harness import PRODUCT, TIMEOUT, InstallerTest, contents
from hostile_media_test import query
from resume_test import CHANGING_CALLS, KILL_POINTS, RESUME, TRACED, can_trace

DATA = bytes(range(256)) * 1200  # More than one block of a volume's entry.
SOUND_FILES = {"readme": "1.0", "bin/tool": ("tool", 0o755), "lib/data": DATA}
INSTALLED = {"readme": b"1.0", "bin/tool": b"tool", "lib/data": DATA}
FINISH_ITEM = '<AddInGroup name="FinishPanel"><Item name="Start" value="true"/></AddInGroup>'


def edit(name, old, new):
    """A change of the made media: `old` becomes `new` in the file `name`."""
    def change(media):
        path = media / name
        text = path.read_text()
        assert old in text, (old, name)
        path.write_text(text.replace(old, new, 1))
    return change


def replace_entry_content(media, name):
    """Gives the entry of a file other bytes of the same size, with a CRC that fits them."""
    [archive] = (media / "CAFS").rglob("*.zip")
    with zipfile.ZipFile(archive) as old:
        entries = {info.filename: old.read(info) for info in old.infolist()}
    with zipfile.ZipFile(archive, "w") as new:
        for entry, content in entries.items():
            new.writestr(entry, content[::-1] if content == INSTALLED[name] else content)


PRODUCT_ITEM = rf'<Item name="{PRODUCT}" value="true" />'
# Media that cannot be right, each refused before anything is written: (row, change of the made
# media, what the refusal names).
BAD_MEDIA = [
    ("no ProductInfos", edit("media.xml", "<ProductInfos", "<Other"), "spLevel"),
    ("level 0", edit("media.xml", 'spLevel="1.0"', 'spLevel="0"'), "spLevel"),
    ("level 0.0", edit("media.xml", 'spLevel="1.0"', 'spLevel="0.0"'), "spLevel"),
    ("an empty level", edit("media.xml", 'spLevel="1.0"', 'spLevel=""'), 'spLevel=""'),
    ("a level that is no number", edit("media.xml", 'spLevel="1.0"', 'spLevel="one"'),
     'spLevel="one"'),
    ("no product selection",
     edit("meta.TOCxml", f"<SelectProduct>{PRODUCT_ITEM}</SelectProduct>", ""), "SelectProduct"),
    ("a product without a feature",
     edit("meta.TOCxml", PRODUCT_ITEM, PRODUCT_ITEM + r'<Item name="CODE\test\None"/>'),
     r"CODE\test\None"),
    ("unknown instMode", edit("media.xml", 'instMode="standalone_upgrade"', 'instMode="upgrades"'),
     "instMode"),
    ("empty instMode", edit("media.xml", 'instMode="standalone_upgrade"', 'instMode=""'),
     "instMode"),
    ("feature ids that differ", query("UPDATE Features SET featureid = featureid + 10"),
     "featureId"),
    ("a feature id that is no number", edit("meta.TOCxml", 'featureId="2"', 'featureId="two"'),
     "featureId"),
    ("a feature id twice", edit("meta.TOCxml", 'featureId="2"', 'featureId="1"'), "featureId"),
    ("a mode of -1", query("UPDATE Files SET mode = -1"), "mode"),
    ("a size below 0", query("UPDATE Files SET size = -5"), "is below 0"),
    ("files of a feature id that no feature has",
     query("UPDATE Files SET featureid = 99 WHERE dest = 'bin/tool'"), '"bin/tool" for the featureId 99'),
    ("files of the root feature, which has no FileAction",
     query("UPDATE Files SET featureid = 1 WHERE dest = 'bin/tool'"),
     '"bin/tool" for the featureId 1 of CODE\\test\\root.media, which has no FileAction'),
    ("a mode that gives the owner no read", query("UPDATE Files SET mode = 0 WHERE dest = 'bin/tool'"),
     'the mode 0 of "bin/tool" (featureid 2) gives its owner no read'),
]


class RecoveryTest(InstallerTest):
    def setUp(self):
        super().setUp()
        self.sound = self.make_media("1.0", files=SOUND_FILES, name="sound")

    def recover(self, *, may_be_installed=False):
        """What the administrator does next: install the sound media, then uninstall it.

        A run cut short once its records were in place may have installed it already, and says so.
        """
        run = self.install(self.sound, environment=RESUME, code=None)
        if "came from another media" in run.stdout:
            # Only the media that began a run may resume it; another one installs after the
            # uninstallation of what that run left.
            self.uninstall()
            run = self.install(self.sound, code=None)
        if not (may_be_installed and "installed in the folder already" in run.stdout):
            self.assertEqual(run.returncode, 0, run.stdout)
        self.assertEqual(contents(self.target), INSTALLED)
        self.uninstall()
        self.assertEqual(os.listdir(self.target), ["InstallData"])
        self.assertEqual(os.listdir(self.target / "InstallData"), ["log"])


class DeadEndsTest(RecoveryTest):
    def test_media_that_cannot_be_right_are_refused_before_anything_is_written(self):
        for name, change, reason in BAD_MEDIA:
            with self.subTest(name):
                shutil.rmtree(self.target, ignore_errors=True)
                media = self.make_media(files=SOUND_FILES, name=name.replace(" ", "-"))
                change(media)
                run = self.install(media, code=None)
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.assertIn(reason, run.stdout)
                self.assertFalse(self.target.exists(), run.stdout)
                self.recover()

    def test_an_entry_with_other_content_fails_the_run(self):
        # Other bytes under the entry's name, or a row that lists the file as empty.
        forgeries = [("bin/tool", lambda media: replace_entry_content(media, "bin/tool")),
                     ("lib/data", lambda media: replace_entry_content(media, "lib/data")),
                     ("bin/tool", query("UPDATE Files SET size = 0 WHERE dest = 'bin/tool'"))]
        for number, (name, forge) in enumerate(forgeries):
            with self.subTest(number=number, name=name):
                shutil.rmtree(self.target, ignore_errors=True)
                media = self.make_media(files=SOUND_FILES, name=f"forged-{number}")
                forge(media)
                run = self.install(media, code=None)
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.assertIn("its content has the SHA-256", run.stdout)
                self.assertNotIn(name, contents(self.target))
                self.recover()

    def test_an_unanswered_finish_item_takes_its_default(self):
        media = self.make_media(files=SOUND_FILES, variables=FINISH_ITEM, name="finish")
        self.install(media)
        self.assertFalse((self.target / "InstallData/incomplete").exists())
        self.uninstall()
        self.recover()

    def test_a_failure_at_the_finish_step_leaves_a_run_to_finish(self):
        media = self.make_media(files=SOUND_FILES, variables=FINISH_ITEM, name="no-value")
        (self.folder / "answers.xml").write_text(
            '<UserIntentions><SetVariable name="FinishPanel" item="Start"/></UserIntentions>')
        run = self.consetup("-CDpath", media, "--var", f"TARGET_PATH={self.target}", "--silent",
                            "answers.xml", code=None)
        self.assertNotEqual(run.returncode, 0, run.stdout)
        self.assertIn("The answer for the item Start of the variable FinishPanel gives no value", run.stdout)
        self.assertTrue((self.target / "InstallData/incomplete").exists())
        self.recover()

    def test_an_uninstallation_whose_program_fails_names_the_way_out_and_can_be_made_again(self):
        mended = self.folder / "mended"
        tool = self.folder / "tool.sh"
        tool.write_text(f"#!/bin/sh\n[ -e {mended} ] && exit 0\nexit 7\n")
        tool.chmod(0o755)
        media = self.make_media(files=SOUND_FILES, name="failing", actions=f"""
            <LaunchAppAction id="Gone" whenFirstInstall="never" whenDelete="normal" exe="{tool}"
                wait="true" forceOSBitMode="64"><ReturnCode neq="0" type="error"/>
            </LaunchAppAction>""")
        for way_out, environment in [("mended", {}), ("switch", {"ZORAdmInstOnlyFileActions": "1"})]:
            with self.subTest(way_out):
                mended.unlink(missing_ok=True)
                self.install(media)
                failed = self.uninstall(code=1)
                self.assertIn(f"The program {tool} ended with exit code 7.", failed.stdout)
                self.assertIn("Should it keep failing, set ZORAdmInstOnlyFileActions=1 for the next "
                              "uninstallation", " ".join(failed.stdout.split()))
                if way_out == "mended":
                    mended.touch()
                self.uninstall(environment)
                self.assertEqual(os.listdir(self.target), ["InstallData"])
                self.assertEqual(os.listdir(self.target / "InstallData"), ["log"])
                self.recover()

    def test_an_uninstallation_whose_installed_program_failed_can_be_made_again(self):
        # The program is one of the installed files, which the failed run may have removed.
        mended = self.folder / "mended"
        tool = f"#!/bin/sh\n[ -e {mended} ] && exit 0\nexit 7\n"
        media = self.make_media(files=SOUND_FILES | {"bin/stop": (tool, 0o755)}, name="own",
                                actions="""
            <LaunchAppAction id="Stop" whenFirstInstall="never" whenDelete="normal"
                exe="^e(TARGET_PATH)/bin/stop" wait="true" forceOSBitMode="64">
                <ReturnCode neq="0" type="error"/></LaunchAppAction>""")
        self.install(media)
        self.uninstall(code=1)
        mended.touch()
        self.uninstall()
        self.assertEqual(os.listdir(self.target), ["InstallData"])
        self.recover()

    def test_an_uninstallation_that_keeps_a_file_leaves_a_target_for_the_next_installation(self):
        settings = self.target / "etc/server.ini"
        media = self.make_media("1.0", files=SOUND_FILES, name="settings", actions=(
            f'<IniFileWriteAction id="Port" shFile="{settings}" shMode="ini" section="server" '
            'key="port" value="80"/>'))
        self.install(media)
        # The administrator's edit makes the action's file hers.
        settings.write_text(settings.read_text() + "# mine\n")
        run = self.uninstall()
        self.assertTrue(settings.exists())
        # The last line before the outcome, as the console wraps it.
        self.assertTrue(" ".join(run.stdout.split()).endswith(
            "1 file that an action of the installation wrote stays, as the administrator's, who "
            f"changed it since: {settings}. The uninstallation is complete."), run.stdout)
        self.install(media)
        self.assertEqual(settings.read_text().count("port"), 1)
        self.uninstall()
        settings.unlink()
        settings.parent.rmdir()
        self.recover()

    def test_an_uninstallation_gets_past_a_whenDelete_program_that_hangs(self):
        script, started = self.folder / "hang.sh", self.folder / "hang.pid"
        script.write_text(f"#!/bin/sh\necho $$ > {started}.new && mv {started}.new {started}\n"
                          "exec sleep 3600\n")
        script.chmod(0o755)
        media = self.make_media(files=SOUND_FILES, name="hangs", actions=(
            f'<LaunchAppAction id="Hang" exe="{script}" wait="true" forceOSBitMode="64" '
            'whenFirstInstall="never" whenDelete="normal"/>'))
        self.install(media)
        command = [self.installer / "bin/consetup", "--uninst", self.target]
        with self.start(command, {"ZORAdmInstQuietMode": "1"}) as process:
            self.addCleanup(process.kill)
            deadline = time.monotonic() + TIMEOUT
            while not started.exists() and time.monotonic() < deadline:
                time.sleep(0.1)
            process.kill()
        hanging = int(started.read_text())
        self.addCleanup(os.kill, hanging, signal.SIGKILL)
        self.assertEqual(contents(self.target), INSTALLED)

        # Leaving out every action but those on files gets past it, and takes away the files.
        self.uninstall(environment={"ZORAdmInstOnlyFileActions": "1"})
        self.assertEqual(contents(self.target), {})
        self.assertEqual(os.listdir(self.target / "InstallData"), ["log"])
        self.recover()


@unittest.skipUnless(can_trace() or os.environ.get("CI") == "true",
                     "this machine does not let processes be traced")
class CutShortTest(RecoveryTest):
    """A first installation killed, or refused a write, at calls drawn as resume_test draws them."""

    def traced(self, *options):
        command = ["strace", "-f", "-e", f"trace={CHANGING_CALLS}", *options,
                   *self.install_command(self.sound)]
        return self.execute(command, environment=TRACED, code=None)

    def test_a_first_installation_cut_short_anywhere_is_taken_up_again(self):
        trace = self.folder / "trace"
        self.assertEqual(self.traced("-o", trace).returncode, 0)
        calls = collections.Counter(re.findall(r"^(\d+) +(\w+)\(", trace.read_text(), re.M))
        points = sorted({(call, number) for (_, call), count in calls.items()
                         for number in range(1, count + 1)})
        writes = [point for point in points if point[0] in ("write", "rename", "mkdir")]
        draw = random.Random("cut short")
        endings = ([f"inject=%s:signal=KILL:when=%d" % point
                    for point in draw.sample(points, min(KILL_POINTS, len(points)))] +
                   [f"inject=%s:error=ENOSPC:when=%d+" % point
                    for point in draw.sample(writes, min(KILL_POINTS, len(writes)))])
        for ending in endings:
            with self.subTest(ending):
                shutil.rmtree(self.target, ignore_errors=True)
                self.traced("-o", os.devnull, "-e", ending)
                self.recover(may_be_installed=True)


if __name__ == "__main__":
    unittest.main()
