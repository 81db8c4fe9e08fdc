"""What the real installer does to files: installing, upgrading, uninstalling, and refusing."""

import contextlib
import os
import shutil
import sqlite3
import unittest

from harness import contents, describe
from two_levels import FEATURES, LEVELS, TwoLevelsTest, archive_entries, bundle_entries


class FilesTest(TwoLevelsTest):
    def assert_failed(self, run, message):
        self.assertGreater(run.returncode, 0, run.stdout)
        self.assertIn(message, run.stdout)

    def assert_installed(self, level):
        source = self.source(level)
        self.assertEqual(describe(self.target / "server"), describe(source / "plain"))
        self.assertEqual(describe(self.data), describe(source / "data"))
        self.assertEqual(bundle_entries(self.target / "linux"), contents(source / "bundle"))

    def test_installs_upgrades_and_uninstalls(self):
        self.install(self.make_level("1.0"))
        self.assert_installed("1.0")

        self.install(self.make_level("1.1"))
        self.assert_installed("1.1")
        self.assertFalse((self.target / "server/old").exists())
        backups = self.target / "InstBkp/1.0"
        # With the folders that were there on the way to the new files, and the one that the
        # dropped file left empty.
        saved = {"TARGET_PATH": {"server/": b"", "server/bin/": b"", "server/bin/tool": b"old tool",
                                 "server/old/": b"", "server/old/dropped": b"dropped"},
                 "DATA_PATH": {"seed": b"old seed"}}
        for variable, files in saved.items():
            self.assertEqual(archive_entries(backups / f"{variable}.zip"), sorted(files.items()))
        self.assertEqual(bundle_entries(backups),
                         {"code/changed": b"old entry", "code/dropped": b"dropped entry"})

        (self.target / "server/mine").write_bytes(b"not the installer's")
        self.uninstall()
        self.assertEqual(os.listdir(self.target / "server"), ["mine"])
        self.assertFalse((self.target / "linux").exists())
        self.assertEqual(describe(self.data), {})

    def test_a_bundle_entry_goes_to_the_bundle_whatever_its_target(self):
        features = FEATURES.format(actions="").replace('bundle="true"',
                                                       'bundle="true" target="DATA_PATH"')
        added = {"bundle/code/added": (b"added entry", 0o644)}

        def assert_entries_of(level):
            self.assertEqual(bundle_entries(self.target / "linux"),
                             contents(self.source(level) / "bundle"))

        for level, more_files in ("1.0", {}), ("1.1", added):
            self.install(self.make_media(level, files={}, features=features,
                                         sources=LEVELS[level] | more_files))
            assert_entries_of(level)
        self.assertNotIn("linux", os.listdir(self.data))
        self.manage("Rollback")
        assert_entries_of("1.0")
        self.uninstall()
        self.assertFalse((self.target / "linux").exists())

    def test_names_the_missing_volume(self):
        media = self.make_level("1.0")
        shutil.rmtree(media.parent / "2")
        self.assert_failed(self.install(media, code=None), "Volume 2 of 2")

    def test_finds_the_volumes_beside_the_first_through_a_link_to_it(self):
        link = self.folder / "cd"
        link.symlink_to(self.make_level("1.0"))
        self.install(link)
        self.assertEqual((self.target / "server/bin/tool").read_bytes(), b"old tool")

    def test_refuses_a_file_list_that_leaves_the_target(self):
        media = self.make_level("1.0")
        canary = self.folder / "canary"
        canary.write_text("alive")
        for dest in "../canary", r"server\..\..\canary", "", "/.":
            with self.subTest(dest):
                with contextlib.closing(sqlite3.connect(media / "media.db")) as rows, rows:
                    rows.execute("UPDATE Files SET dest = ? WHERE mode = 555", [dest])
                shutil.rmtree(self.target, ignore_errors=True)
                self.assert_failed(self.install(media, code=None), "Access denied: ")
                self.uninstall(code=None)
                self.assertEqual(canary.read_text(), "alive")

    def test_fails_on_a_damaged_media_and_keeps_the_old_file(self):
        self.install(self.make_level("1.0"))
        shutil.copytree(self.target, self.folder / "installed")
        media = self.make_level("1.1")
        volume, database = media.parent / "2/CAFS/CODE/test/Server.zip", media / "media.db"
        corrupt = "File is corrupted or incomplete: "
        # The new tool is the volume's first entry, and the file list's rows fill the fourth page.
        cases = [("flipped", volume, lambda whole: whole[:9000] + b"flip" + whole[9004:], corrupt),
                 ("cut", volume, lambda whole: whole[:9000], corrupt),
                 ("file list", database, lambda whole: whole[:12288] + bytes(4096) + whole[16384:],
                  "Failed to prepare SQLite statement")]
        for name, file, damage, message in cases:
            with self.subTest(name):
                whole = file.read_bytes()
                file.write_bytes(damage(whole))
                run = self.install(media, code=None)
                file.write_bytes(whole)
                tool = (self.target / "server/bin/tool").read_bytes()
                shutil.rmtree(self.target)
                shutil.copytree(self.folder / "installed", self.target)
                self.assert_failed(run, message)
                self.assertEqual(tool, b"old tool")


if __name__ == "__main__":
    unittest.main()
