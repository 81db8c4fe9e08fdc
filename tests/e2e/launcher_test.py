"""conlaunch and conlaunch.sh, with a script in the installer's place that reports what it got."""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import SANITIZER_OPTIONS

BUILD = Path(os.environ["PELLUM_BUILD_DIR"])
ROOT = Path(__file__).resolve().parents[2]

REPORTER = """#!/usr/bin/python3
import json, os, signal, sys
signal.signal(signal.SIGTERM, lambda *_: sys.exit(5))
print(json.dumps({"arguments": sys.argv[1:], "environment": dict(os.environ)}), flush=True)
exec(os.environ.get("THEN", ""))
"""


class LauncherTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(self.enterContext(tempfile.TemporaryDirectory())).resolve()
        self.media = self.make_media("1")

    def make_media(self, name, with_installer=True):
        media = self.folder / name
        media.mkdir()
        shutil.copy(ROOT / "console/launcher/conlaunch.sh", media)
        if with_installer:
            programs = media / "installer/bin"
            programs.mkdir(parents=True)
            shutil.copy(BUILD / "bin/conlaunch", programs)
            (programs / "consetup").write_text(REPORTER)
            (programs / "consetup").chmod(0o755)
        return media

    def launch(self, *arguments, media=None, **environment):
        return subprocess.run([(media or self.media) / "conlaunch.sh", *arguments], text=True,
                              env={"PATH": os.defpath, **SANITIZER_OPTIONS, **environment},
                              capture_output=True)

    def report(self, *arguments, **options):
        return json.loads(self.launch(*arguments, **options).stdout)

    def test_hands_on_what_is_not_its_own(self):
        cases = [
            (["-wait", "--silentMode", "-UI", "--var", 'A=x "y" \\', "--qtx", "--var", "-wait"],
             ["--silentMode", "--var", 'A=x "y" \\', "--var", "-wait"]),
            (["--mgt", "/t", "-SoftMgt", "-Check"],
             ["--mgt", "/t", "--var", "Radio_ZORSoftwareMgtCheck.Check1=true"]),
        ]
        for given, expected in cases:
            with self.subTest(given):
                self.assertEqual(self.report(*given)["arguments"],
                                 ["-CDpath", str(self.media), *expected])

    def test_exports_the_volumes_that_exist_and_saves_what_it_overwrites(self):
        (self.media / "volumes.txt").write_text("3\n")
        (self.folder / "3").mkdir()
        found = self.report("-env", "Preset.a@b=x=y", VEKInst="/mine",
                            ZORAdmInstDebugEnv="1")["environment"]
        expected = {
            "ZORAdmInstVolumesCount": "3",
            "ZORAdmInstVolumePath_2": None,
            "ZORAdmInstVolumePath_3": str(self.folder / "3"),
            "VEKInst": str(self.media / "installer"),
            "ZOR_BAK_VEKInst": "ZOR_BAK=/mine",
            "TEMP": "/tmp",
            "ZOR_BAK_TEMP": "ZOR_BAK=",
            "ZORAdmInstDebugEnv": "1",
            "Preset.a@b": "x=y",
        }
        self.assertEqual({name: found.get(name) for name in expected}, expected)
        # Through a link to the first, the others lie beside where it really is.
        (self.folder / "links").mkdir()
        (self.folder / "links/cd").symlink_to(self.media)
        found = self.report("-CDpath", self.folder / "links/cd")["environment"]
        self.assertEqual(found.get("ZORAdmInstVolumePath_3"), str(self.folder / "3"))

    def test_a_nested_launch_borrows_the_installer_but_not_the_volumes(self):
        (self.media / "volumes.txt").write_text("2\n")
        (self.folder / "2").mkdir()
        outer = self.report(VEKInst="/mine")["environment"]
        addon = self.make_media("addon", with_installer=False)
        inner = self.report("-installerPath", self.media, media=addon, **outer)["environment"]
        self.assertEqual(inner["ZORAdmInstOriginalMediaDir"], str(addon))
        self.assertEqual(inner["VEKInst"], str(self.media / "installer"))
        self.assertEqual(inner["ZOR_BAK_VEKInst"], "ZOR_BAK=/mine")
        self.assertFalse(inner.get("ZORAdmInstVolumePath_2"))

    def test_exit_codes(self):
        (self.media / "installer/bin/plain").touch()
        cases = [
            (["-env", "THEN=sys.exit(3)"], self.media, 3, ""),
            (["-env", "novalue"], self.media, 1, "NAME=VALUE"),
            (["--uninst"], self.media, 1, "needs a value"),
            (["-SoftMgt", "-List"], self.media, 1, "--mgt"),
            (["--mgt", "/t", "-SoftMgt", "-Erase"], self.media, 1, "-Rollback"),
            (["--mgt", "/t", "-SoftMgt", "-Check", "-List"], self.media, 1, "exactly one of"),
            (["--mgt", "/t", "-Commit", "-SoftMgt", "-List"], self.media, 1, "exactly one of"),
            (["-env", "ZOR_Installer_EXE=absent"], self.media, 1, "Cannot find"),
            ([], self.make_media("bare", with_installer=False), 1, "Cannot find"),
            ([], self.make_media("my media"), 12, "space"),
            (["-env", "ZOR_Installer_EXE=plain"], self.media, 255, "Cannot start"),
            (["-env", "THEN=os.kill(os.getpid(), 9)"], self.media, 255, "signal"),
        ]
        for arguments, media, code, message in cases:
            with self.subTest(arguments=arguments, media=media.name):
                result = self.launch(*arguments, media=media)
                self.assertEqual(result.returncode, code)
                self.assertIn(message, result.stderr)

    def test_a_request_to_terminate_reaches_the_installer(self):
        command = [self.media / "conlaunch.sh", "-env", "THEN=import time; time.sleep(60)"]
        with subprocess.Popen(command, stdout=subprocess.PIPE) as launcher:
            launcher.stdout.readline()
            launcher.send_signal(signal.SIGTERM)
            self.assertEqual(launcher.wait(), 5)


if __name__ == "__main__":
    unittest.main()
