"""The worked media of the media author's guide, built from examples/ as an author builds it.

Two features, a configuration file, a program that the installation runs, and an upgrade: each
step is held against what the example's sources and the guide say it must leave.
"""

import hashlib
import shutil
import socket
import subprocess
import unittest

from harness import ROOT, InstallerTest, contents

EXAMPLES = ROOT / "examples"
SERVER, CLIENT = r"CODE\notes\Server", r"CODE\notes\Client"
# Carets and parentheses would be calls to any form of expansion but the one that the guide gives.
PASSWORD = "n^e(TARGET_PATH)o ^^te s"
ROLLED_BACK = "was rolled back"
CHECKED = "The check found no errors"


def source_files(folder, into=""):
    return {f"{into}{path.relative_to(folder)}": path.read_bytes()
            for path in folder.rglob("*") if path.is_file()}


class WorkedExampleTest(InstallerTest):
    def setUp(self):
        super().setUp()
        with socket.create_server(("127.0.0.1", 0)) as probe:
            self.port = probe.getsockname()[1]
        self.media = {level: self.build(level) for level in ("1.0", "1.1")}

    def build(self, level):
        """The source of level 1.1 is that of 1.0 with the upgrade's changes copied over it."""
        source = self.source(level)
        shutil.copytree(EXAMPLES / "notes-media", source)
        if level == "1.1":
            shutil.copytree(EXAMPLES / "notes-upgrade", source, dirs_exist_ok=True)
        output = self.folder / f"media-{level}"
        subprocess.run([ROOT / "scripts/make-media", source, output], check=True)
        return output / "1"

    def expected(self, level, *levels_run):
        """The tree after the levels' actions have run in turn, the installed level last."""
        files = source_files(EXAMPLES / "notes-media/server")
        files |= source_files(EXAMPLES / "notes-media/client")
        if level == "1.1":
            files |= source_files(EXAMPLES / "notes-upgrade/server")
        return files | {
            "etc/notes.ini": f"[server]\nport={self.port}\n[release]\nlevel={level}\n".encode(),
            "var/admin.sha256": hashlib.sha256(PASSWORD.encode()).hexdigest().encode() + b"\n",
            "var/levels": "".join(f"{run}\n" for run in levels_run).encode()}

    def test_installs_upgrades_rolls_back_and_uninstalls_the_worked_example(self):
        password = f"AdminPassword={PASSWORD}"
        self.install(self.media["1.0"], f"SelectProduct.{SERVER}=true",
                     f"SelectProduct.{CLIENT}=true", f"ServerPort={self.port}", password)
        self.assertEqual(contents(self.target), self.expected("1.0", "1.0"))
        client = self.execute([self.target / "bin/notes"]).stdout
        self.assertEqual(client, f"{self.port}\n")

        # The port and the products come from the records; a password is never recorded.
        self.install(self.media["1.1"], password)
        self.assertEqual(contents(self.target), self.expected("1.1", "1.0", "1.1"))
        self.assertIn(CHECKED, self.manage("Check1").stdout)

        refused = self.manage("Rollback", code=1).stdout
        self.assertIn("AdminPassword", refused)
        self.assertEqual(contents(self.target), self.expected("1.1", "1.0", "1.1"))
        self.assertIn(ROLLED_BACK, self.manage("Rollback", password).stdout)
        self.assertEqual(contents(self.target), self.expected("1.0", "1.0", "1.1", "1.0"))

        # The configuration file holds what the actions of 1.0 left, so it goes with the rest.
        self.uninstall()
        self.assertEqual(contents(self.target), {})
        remaining = sorted(path.name for path in self.target.iterdir())
        self.assertEqual(remaining, ["InstallData"])

    def test_the_installer_started_without_its_launcher_shows_the_medias_own_texts(self):
        shown = self.consetup("-CDpath", self.media["1.0"], typed="!q\n", code=None).stdout
        self.assertIn("Into which folder shall Pellum Notes be installed?", shown)


class GuideTest(unittest.TestCase):
    def test_the_guide_shows_the_worked_feature_as_the_example_holds_it(self):
        guide = (ROOT / "docs/media.md").read_text()
        section = guide[guide.index("## A worked media"):]
        shown = section[section.index("```xml\n") + 7:section.index("```", section.index("```xml") + 6)]
        self.assertIn(r'<Feature name="CODE\notes\Server"', shown)
        self.assertIn(shown, (EXAMPLES / "notes-media/meta.TOCxml").read_text())


if __name__ == "__main__":
    unittest.main()
