"""The records of an installation, and what damaged descriptions and records lead to."""

import os
import re
import shutil
import unittest
import xml.etree.ElementTree as ElementTree

from harness import PRODUCT, InstallerTest, contents, describe

RESUME = {"ZORAdmPopupValue_ZORInsControler_IncompleteInstall": "2"}


def cut_short(path):
    path.write_bytes(path.read_bytes()[:-20])


def overwrite_pages(path):
    path.write_bytes(path.read_bytes()[:100].ljust(path.stat().st_size, b"\xff"))


class RecordsTest(InstallerTest):
    def test_records_the_product_and_its_level(self):
        self.install(self.make_media("1.0"))
        records = self.target / "InstallData"
        component = ElementTree.parse(records / "Installed.cmp").find(".//Component")
        self.assertEqual((component.get("name"), component.get("version")), (PRODUCT, "1.0"))
        ElementTree.parse(records / "InstallData.1.0")
        self.assertFalse((records / "incomplete").exists())

    def test_a_damaged_upgrade_media_changes_no_file(self):
        self.install(self.make_media("1.0"))
        installed = describe(self.target)
        for name, damage in (("media.xml", cut_short), ("meta.TOCxml", cut_short),
                             ("media.db", overwrite_pages)):
            with self.subTest(name):
                media = self.make_media("1.1", name=name)
                damage(media / name)
                self.assertNotEqual(self.install(media, code=None).returncode, 0)
                self.assertEqual(describe(self.target), installed)
                self.assertFalse((self.target / "InstallData/InstallData.1.1").exists())

    def test_a_sound_media_replaces_the_description_that_a_damaged_one_left(self):
        self.install(self.make_media("1.0"))
        damaged = self.make_media("1.1", name="damaged")
        overwrite_pages(damaged / "media.db")
        self.assertNotEqual(self.install(damaged, code=None).returncode, 0)
        self.install(self.make_media("1.1"), environment=RESUME)
        self.uninstall()
        self.assertEqual(contents(self.target), {})

    def test_an_uninstallation_without_its_file_list_is_no_success(self):
        self.install(self.make_media("1.0"))
        database = next(self.target.glob("InstallData/1.0/**/media.db"))
        whole = database.read_bytes()
        overwrite_pages(database)
        self.assertNotEqual(self.uninstall(code=None).returncode, 0)
        database.write_bytes(whole)
        self.uninstall()
        self.assertEqual(contents(self.target), {})

    def test_an_uninstallation_that_leaves_files_is_no_success(self):
        kept = {"bin/tool": b"tool", "bin/help": b"help"}
        self.install(self.make_media("1.0", files={**kept, "readme": "1.0"}))
        locked = self.target / "bin"
        locked.chmod(0o555)
        (self.target / "readme").unlink()  # Gone already, so it does not count.
        run = self.uninstall(code=None)
        locked.chmod(0o755)
        self.assertNotEqual(run.returncode, 0, run.stdout)
        self.assertIn(f"2 installed files could not be deleted and remain: {locked}/help, "
                      f"{locked}/tool.", run.stdout)
        self.assertEqual(contents(self.target), kept)
        self.uninstall()
        self.assertEqual(contents(self.target), {})

    def test_an_uninstallation_forgets_what_it_removed_and_keeps_its_logs(self):
        self.install(self.make_media("1.0"))
        self.uninstall()
        self.assertEqual(os.listdir(self.target / "InstallData"), ["log"])
        self.assertIn("nothing to manage", self.manage("List", code=3).stdout)
        self.assertIn("There is nothing to uninstall", self.uninstall(code=3).stdout)

    def test_an_uninstallation_takes_up_what_a_first_installation_left_without_records(self):
        # Before the first run writes its records, a program of its own takes their source away.
        script = self.folder / "hide-description"
        script.write_text(f"#!/bin/sh\ncd {self.folder}\n"
                          "mkdir hidden 2>/dev/null && chmod 0 media-1.0/1/meta.TOCxml; true\n")
        script.chmod(0o755)
        media = self.make_media("1.0", actions=f'<LaunchAppAction exe="{script}" wait="true" '
                                               'forceOSBitMode="64" whenFirstInstall="checker"/>')
        self.assertEqual(media, self.folder / "media-1.0/1")
        failed = self.install(media, code=None)
        self.assertNotEqual(failed.returncode, 0, failed.stdout)
        records = self.target / "InstallData"
        left = sorted(name for name in os.listdir(records) if name != "log")
        self.assertIn("Journal.log", left)
        self.assertFalse((records / "incomplete").exists())

        run = self.uninstall()
        self.assertIn(f"Nothing was installed in {self.target}. What a first installation that "
                      f"did not finish left in {records} is removed: {', '.join(left)}.",
                      " ".join(run.stdout.split()))
        self.assertEqual(os.listdir(records), ["log"])
        self.assertEqual(os.listdir(self.target), ["InstallData"])
        self.assertIn("There is nothing to uninstall", self.uninstall(code=3).stdout)
        (media / "meta.TOCxml").chmod(0o644)
        self.install(media)
        self.assertEqual(contents(self.target), {"readme": b"1.0"})

    def test_an_uninstalled_target_takes_a_first_installation(self):
        first = self.make_media("1.0", files={"bin/tool": "1.0", "readme": "1.0"})
        upgrade = self.make_media("1.1", files={"bin/tool": "1.1", "added": "1.1"})
        reinstalled = {"bin/tool": b"1.0 again", "readme": b"1.0"}
        again = self.make_media("1.0", files=reinstalled, name="again")
        histories = {"one level": [], "upgraded": [upgrade], "committed": [upgrade, "Commit"]}
        for name, history in histories.items():
            with self.subTest(name):
                shutil.rmtree(self.target, ignore_errors=True)
                self.install(first)
                for step in history:
                    self.manage(step) if isinstance(step, str) else self.install(step)
                run = self.uninstall()
                logs = self.target / re.search(r'Logs are located in "(.*)"', run.stdout)[1]
                self.assertEqual(logs.parent, self.target / "InstallData/log")
                self.assertIn("_RemoveFiles", (logs / "Journal.log").read_text())
                self.assertEqual(os.listdir(self.target), ["InstallData"])
                self.assertEqual(os.listdir(self.target / "InstallData"), ["log"])

                self.install(again)
                self.assertEqual(contents(self.target), reinstalled)
                # Backups of the uninstalled levels would bring back the first 1.0.
                self.install(upgrade)
                self.manage("Rollback")
                self.assertEqual(contents(self.target), reinstalled)

    def test_the_next_run_completes_an_uninstallation_cut_short_in_its_records(self):
        media = self.make_media("1.0")
        self.install(media)
        records = self.target / "InstallData"
        shutil.copytree(records, self.folder / "records")
        self.uninstall()
        # As a kill leaves it once the records are marked void: all of them still there.
        shutil.copytree(self.folder / "records", records, dirs_exist_ok=True)
        (records / "uninstalled").mkdir()
        self.install(media)
        self.assertEqual(contents(self.target), {"readme": b"1.0"})

    def test_answers_that_cannot_be_written_fail_the_run(self):
        records = self.target / "InstallData"
        obstacle = f'<CreateDirAction path="{records}/UserIntentions_CODE.xml/full"/>'
        run = self.install(self.make_media(actions=obstacle), code=None)
        self.assertNotEqual(run.returncode, 0)
        self.assertTrue((records / "incomplete").exists())

    def test_a_damaged_record_stops_an_upgrade(self):
        self.install(self.make_media("1.0"))
        upgrade = self.make_media("1.1")
        for name in ("InstallData.1.0", "Installed.cmp"):
            with self.subTest(name):
                record = self.target / "InstallData" / name
                whole = record.read_bytes()
                cut_short(record)
                self.assertIn(name, self.install(upgrade, code=3).stdout)
                self.assertEqual(contents(self.target), {"readme": b"1.0"})
                record.write_bytes(whole)


if __name__ == "__main__":
    unittest.main()
