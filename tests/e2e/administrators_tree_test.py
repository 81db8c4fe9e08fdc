"""What installations, upgrades and uninstallations leave of an administrator's files and folders,
and of the folders that only the installation's files filled."""

import contextlib
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import unittest
from pathlib import Path

from harness import FEATURES, FEATURES_WITH_DATA, TIMEOUT, InstallerTest, contents
from resume_test import UNDER_TRACE, can_trace
from upgrades_test import CHECKED, ROLLED_BACK, WITH_DATA, Link, flat, kinds, make, tree

UNINSTALLED = "The uninstallation is complete"
# What is known of a file that an upgrade saved and gives back.
UNKNOWN_TO_RECORDS = (", which an upgrade replaced and no record of the installation knows (the"
                      " administrator's, or one that an action wrote), ")


def kinds_of(entries):
    return {name: entry[0] for name, entry in entries.items()}


class AdministratorsTreeTest(InstallerTest):
    def test_an_upgrade_removes_the_folders_that_only_obsolete_files_filled(self):
        old = {"readme": "1.0", "data/cli/x/a": "a", "data/cli/y/b": "b"}
        # By case: what the administrator adds to level 1.0, and what stays of it.
        cases = {
            "nothing": ({}, {}),
            "own empty folder": ({"data/cli/own": 0o700}, {"data/cli/own": "folder"}),
            "own file": ({"data/notes": "mine"}, {"data/notes": "file"}),
        }
        for name, (added, kept) in cases.items():
            with self.subTest(name):
                self.target = self.folder / f"target-{name}"
                self.install(self.make_media("1.0", name=f"{name}-1.0", files=old))
                make(self.target, added)
                before = tree(self.target)

                self.install(self.make_media("1.1", name=f"{name}-1.1", files={"readme": "1.1"}))
                expected = kinds({"readme": "file"} | {entry: "file" for entry in kept})
                expected |= {entry: kind for entry, kind in kept.items()}
                self.assertEqual(kinds_of(tree(self.target)), expected)
                self.assertIn(CHECKED, self.manage("Check1").stdout)

                self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
                self.assertEqual(tree(self.target), before)
                self.assertIn(CHECKED, self.manage("Check1").stdout)

    def test_an_uninstallation_keeps_and_names_the_administrators_empty_folders(self):
        media = self.make_media("1.0", files={"bin/tool": "tool", "etc/conf": "conf"})
        self.install(media)
        make(self.target, {"bin/plugins": 0o750, "spool": 0o700, "spool/in": 0o700,
                           "notes": "mine"})
        kept = {name: entry for name, entry in tree(self.target).items()
                if name not in ("bin/tool", "etc", "etc/conf")}

        removal = flat(self.uninstall().stdout)
        self.assertEqual(tree(self.target), kept)
        self.assertIn(f"1 file stays, as the administrator's: {self.target}/notes.", removal)
        self.assertIn(f"2 empty folders stay, as the administrator's: {self.target}/bin/plugins, "
                      f"{self.target}/spool/in.", removal)
        self.assertIn(UNINSTALLED, removal)

        # The folder holds only what the uninstallation named, so it takes a new installation.
        self.install(media)
        self.assertEqual(kinds_of(tree(self.target)),
                         kinds_of(kept) | kinds({"bin/tool": "file", "etc/conf": "file"}))
        self.assertIn(CHECKED, self.manage("Check1").stdout)

    def test_a_second_target_folder_that_the_installation_made_goes_with_its_files(self):
        # By case: whether the administrator made DATA_PATH before the installation, what she puts
        # in it afterwards, whether an upgrade comes between, and whether the folder stays.
        cases = {
            "made by the installation": (False, {}, False, False),
            "made, then upgraded": (False, {}, True, False),
            "the administrator's": (True, {}, False, True),
            "made, holding the administrator's file": (False, {"notes": "mine"}, False, True),
        }
        for name, (own, added, upgraded, stays) in cases.items():
            with self.subTest(name):
                self.target = self.folder / f"target-{name}"
                # The folders above it that the installation made go with it, or stay with it.
                top = self.folder / f"data-{name}"
                data = top / "deep"
                if own:
                    top.mkdir(mode=0o750)
                    data.mkdir(mode=0o750)
                given = f"DATA_PATH={data}"
                self.install(self.data_media("1.0"), given)
                if upgraded:
                    self.install(self.data_media("1.1", data="seed 1.1"), given)
                make(data, added)
                removal = flat(self.uninstall().stdout)
                self.assertIn(UNINSTALLED, removal)
                self.assertEqual((data.exists(), top.exists()), (stays, stays))
                if stays:
                    self.assertEqual(contents(data), {n: t.encode() for n, t in added.items()})
                # Hers are named, as they are in the installation folder.
                named = [f"{data}/{name}" for name in added]
                if named:
                    self.assertIn(f"1 file stays, as the administrator's: {named[0]}.", removal)
                else:
                    self.assertNotIn("as the administrator's", removal)

        # The rollback of an upgrade that brought the variable takes away the folder that it made.
        for own in False, True:
            with self.subTest("rolled back", own=own):
                self.target = self.folder / f"target-rolled-back-{own}"
                top = self.folder / f"data-rolled-back-{own}"
                data = top / "deep"
                if own:
                    data.mkdir(parents=True)
                self.install(self.make_media("1.0", name=f"{self.target.name}-1.0",
                                             files={"readme": "1.0"}))
                self.install(self.data_media("1.1"), f"DATA_PATH={data}")
                self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
                self.assertEqual((data.exists(), top.exists()), (own, own))

    def test_a_second_target_folder_is_judged_by_the_folder_that_it_leads_to(self):
        # By case: where DATA_PATH leads, how it is spelled, and what the refusal says.
        cases = {
            "the target, by a link": ("", True, 'names {target}/readme twice'),
            "the target, by another spelling": ("", False, 'names {target}/readme twice'),
            "InstallData, by a link": (
                "InstallData", True, "DATA_PATH ({data}) leads to {target}/InstallData"),
        }
        for name, (inside, linked, refusal) in cases.items():
            with self.subTest(name):
                self.target = self.folder / f"target-{name.replace(' ', '-').replace(',', '')}"
                data = self.folder / f"data-{self.target.name}"
                if linked:
                    data.symlink_to(self.target / inside)
                else:
                    data = self.target / f"../{self.target.name}"
                media = self.make_media("1.0", name=f"{self.target.name}-twice", features=WITH_DATA
                                        .format(variables='<Path name="DATA_PATH" type="dir"/>',
                                                actions=""), sources={"data/readme": "twice"})
                run = self.install(media, f"DATA_PATH={data}", code=None)
                self.assertEqual(run.returncode, 3, run.stdout)
                self.assertIn(refusal.format(target=self.target, data=data), flat(run.stdout))
                self.assertFalse(self.target.exists() and contents(self.target))
                if inside:
                    continue

                # An upgrade may not bring files into the records of the installed level.
                self.install(self.data_media("1.0"), f"DATA_PATH={data}")
                records = self.target / "InstallData/InstallData.1.0"
                before = records.read_bytes()
                upgrade = self.make_media("1.1", name=f"{self.target.name}-1.1", features=WITH_DATA
                                          .format(variables='<Path name="DATA_PATH" type="dir"/>',
                                                  actions=""),
                                          sources={"data/InstallData/InstallData.1.0": "garbage"},
                                          checked=False)
                run = self.install(upgrade, f"DATA_PATH={data}", code=None)
                self.assertEqual(run.returncode, 3, run.stdout)
                self.assertIn(f"{self.target}/InstallData/InstallData.1.0: it lies in the "
                              "installer's own folder InstallData", flat(run.stdout))
                self.assertEqual(records.read_bytes(), before)
                self.assertIn(UNINSTALLED, flat(self.uninstall().stdout))
                self.assertFalse(self.target.exists() and contents(self.target))

    @unittest.skipUnless(can_trace(), "strace cannot trace here")
    def test_an_installed_folder_that_cannot_be_removed_fails_the_uninstallation(self):
        self.install(self.make_media("1.0", files={"bin/tool": "tool", "etc/deep/conf": "conf"}))
        # Root removes etc/deep through etc, an ordinary user removes etc by its name.
        failed = self.execute(
            ["strace", "-f", "-o", os.devnull, "-P", self.target / "etc", "-e",
             "trace=rmdir,unlinkat", "-e", "inject=rmdir,unlinkat:error=EIO:when=1",
             self.installer / "bin/consetup", "--uninst", self.target], code=None,
            environment={"ZORAdmInstQuietMode": "1"} | UNDER_TRACE)
        told = flat(failed.stdout)
        self.assertNotEqual(failed.returncode, 0, failed.stdout)
        # Counted as the folder that it is, with why.
        self.assertRegex(told, "1 folder that only installed files filled could not be deleted "
                               rf"and remains: {self.target}/etc(/deep)? "
                               rf"\(rmdir: {os.strerror(5)}\)\.")
        self.assertNotRegex(told, "installed files? could not")
        self.assertNotIn("as the administrator's", told)
        # The records stay, and the next uninstallation finishes.
        self.assertIn(UNINSTALLED, flat(self.uninstall().stdout))
        self.assertEqual(tree(self.target), {})

    @unittest.skipUnless(can_trace(), "strace cannot trace here")
    def test_an_uninstallation_after_a_killed_run_removes_the_folders_that_it_made(self):
        files = {"readme": "1.0", "data/cli/x/tool": "tool"}
        # By case: the path and the calls of the kill, the call on the path that it hits, and
        # whether the run is an upgrade of a level without those folders.
        cases = {
            "a folder on the way made": ("data/cli", "mkdir,mkdirat", 2, False),
            "the file's folder made": ("data/cli/x/tool", "linkat,rename,renameat,renameat2", 1,
                                       False),
            "an upgrade's folder made": ("data/cli", "mkdir,mkdirat", 2, True),
        }
        for name, (path, calls, when, upgrade) in cases.items():
            with self.subTest(name):
                self.target = self.folder / f"target-{name.replace(' ', '-')}"
                level = "1.0"
                if upgrade:
                    self.install(self.make_media(level, name=f"{name}-1.0",
                                                 files={"readme": "1.0"}))
                    level = "1.1"
                media = self.make_media(level, name=f"{name}-{level}", files=files)
                killed = self.execute(
                    ["strace", "-f", "-o", os.devnull, "-P", self.target / path, "-e",
                     f"inject={calls}:signal=KILL:when={when}", *self.install_command(media)],
                    code=None, environment=UNDER_TRACE)
                self.assertEqual(killed.returncode, -signal.SIGKILL, killed.stdout)
                self.assertIn("data", tree(self.target))

                removal = flat(self.uninstall().stdout)
                self.assertIn(UNINSTALLED, removal)
                self.assertNotIn("stay", removal)
                self.assertEqual(contents(self.target), {})
                # Nothing is left that a new installation would take for the administrator's.
                self.install(media)
                self.assertIn(CHECKED, self.manage("Check1").stdout)

    def test_an_uninstallation_gives_back_the_administrators_files_that_an_upgrade_saved(self):
        saved = self.folder / "target/InstallData/log"
        # By case: what the administrator has where 1.1 ships conf/site.conf, what is there when
        # the uninstallation starts, and where the administrator's entry is found afterwards.
        cases = {
            "file": ({"conf/site.conf": "edited"}, {}, "conf/site.conf"),
            "link": ({"conf/site.conf": Link("../readme")}, {}, "conf/site.conf"),
            "file whose place a folder took": (
                {"conf/site.conf": "edited"}, {"conf/site.conf": 0o755, "conf/site.conf/x": "x"},
                None),
        }
        for name, (own, later, place) in cases.items():
            with self.subTest(name):
                self.target = self.folder / f"target-{name.replace(' ', '-')}"
                self.install(self.make_media("1.0", name=f"{name}-1.0", files={"readme": "1.0"}))
                make(self.target, own)
                (self.target / "conf").chmod(0o700)
                if not isinstance(own["conf/site.conf"], Link):
                    (self.target / "conf/site.conf").chmod(0o600)
                mine = tree(self.target)["conf/site.conf"]
                upgraded = self.install(self.make_media(
                    "1.1", name=f"{name}-1.1", files={"readme": "1.1", "conf/site.conf": "shipped"}))
                self.assertIn("is not among the installed files", flat(upgraded.stdout))
                if later:
                    (self.target / "conf/site.conf").unlink()
                    make(self.target, later)

                removal = flat(self.uninstall().stdout)
                self.assertIn(UNINSTALLED, removal)
                self.assertFalse((self.target / "InstBkp").exists())
                found = tree(self.target)
                if place:
                    self.assertEqual(found[place], mine)
                    self.assertIn(f'File "{self.target}/{place}"{UNKNOWN_TO_RECORDS}is back in its'
                                  " place.", removal)
                    self.assertEqual(kinds_of(found), {"conf": "folder", place: mine[0]})
                else:
                    kept = re.search(r'so it is kept as "([^"]+)"', removal)
                    self.assertIsNotNone(kept, removal)
                    self.assertEqual(tree(Path(kept[1]).parent)["site.conf"], mine)
                    self.assertEqual(kinds_of(found), kinds_of(tree(self.target)))
                    self.assertIn("conf/site.conf/x", found)
                self.assertEqual(found["conf"][1] & 0o777, 0o700)

    @unittest.skipUnless(can_trace(), "strace cannot trace here")
    def test_an_upgrade_that_cannot_list_the_administrators_file_names_the_call_and_resumes(self):
        self.install(self.make_media("1.0", files={"readme": "1.0"}))
        make(self.target, {"conf/site.conf": "mine"})
        upgrade = self.make_media("1.1", files={"readme": "1.1", "conf/site.conf": "shipped"})
        listed = self.target / "InstBkp/1.0/AdministratorFiles.txt"
        failed = self.execute(
            ["strace", "-f", "-o", os.devnull, "-P", listed, "-e", "trace=write",
             "-e", "inject=write:error=ENOSPC:when=1", *self.install_command(upgrade)],
            code=None, environment=UNDER_TRACE)
        self.assertNotEqual(failed.returncode, 0, failed.stdout)
        self.assertIn(f"Cannot write into {listed} (write {listed}: {os.strerror(28)})",
                      flat(failed.stdout))
        self.assertEqual((self.target / "conf/site.conf").read_text(), "mine")
        self.install(upgrade, environment={
            "ZORAdmPopupValue_ZORInsControler_IncompleteInstall": "2"})
        self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
        self.assertEqual((self.target / "conf/site.conf").read_text(), "mine")

    def test_a_first_installation_writes_over_no_file_that_an_uninstallation_kept(self):
        media = self.make_media("1.0", files={"etc/app.conf": "port=1\n"}, actions=(
            '<ReplaceInLinesOfFileAction file="^e(TARGET_PATH)/etc/app.conf" replaced="port=1" '
            'replacing="port=2"/>'))
        self.install(media)
        conf = self.target / "etc/app.conf"
        conf.write_text(conf.read_text() + "# mine\n")
        self.assertIn("changed it since", flat(self.uninstall().stdout))
        refused = self.install(media, code=3)
        self.assertIn(f'"{conf}" is in the way', flat(refused.stdout))
        self.assertEqual(conf.read_text(), "port=2\n# mine\n")
        conf.rename(self.folder / "app.conf")
        self.install(media)
        self.assertEqual(conf.read_text(), "port=2\n")

    def two_saved_versions(self, target):
        """1.1 appends to her file, 1.2 ships one in its place: each upgrade saved a version of hers.
        """
        self.target = self.folder / target
        self.install(self.make_media("1.0", files={"readme": "1.0"}, name=f"{target}-1.0"))
        make(self.target, {"conf/site.conf": "mine\n"})
        append = ('<TxtFileWriteAction file="^e(TARGET_PATH)/conf/site.conf" whenUpgrade="normal">'
                  '<Add value="appended"/></TxtFileWriteAction>')
        self.install(self.make_media("1.1", files={"readme": "1.1"}, actions=append,
                                     name=f"{target}-1.1"))
        self.install(self.make_media("1.2", files={"readme": "1.2", "conf/site.conf": "1.2"},
                                     name=f"{target}-1.2"))

    def versions(self):
        return sorted(path.read_text() for path in self.target.rglob("*")
                      if path.is_file() and path.read_text().startswith("mine"))

    def test_a_commit_of_two_levels_keeps_each_of_her_versions_that_they_saved(self):
        self.two_saved_versions("target")
        kept = re.findall(r'so it is kept as "([^"]+)"', flat(self.manage("Commit").stdout))
        self.assertEqual(sorted(Path(path).read_text() for path in kept),
                         ["mine\n", "mine\nappended\n"])
        self.uninstall()
        self.assertEqual((self.target / "conf/site.conf").read_text(), "mine\n")

    @unittest.skipUnless(can_trace(), "strace cannot trace here")
    def test_an_uninstallation_made_again_keeps_each_of_her_versions(self):
        self.two_saved_versions("whole")
        self.uninstall()
        whole = self.versions()
        self.two_saved_versions("made-again")
        site = self.target / "conf/site.conf"
        renames = "rename,renameat,renameat2"
        failed = self.execute(
            ["strace", "-f", "-o", os.devnull, "-P", site, "-e", f"trace={renames}", "-e",
             f"inject={renames}:error=EIO:when=1", self.installer / "bin/consetup", "--uninst",
             self.target], code=None, environment={"ZORAdmInstQuietMode": "1"} | UNDER_TRACE)
        self.assertNotEqual(failed.returncode, 0, failed.stdout)
        self.uninstall()
        self.assertEqual(self.versions(), whole)
        self.assertEqual(whole, ["mine\n", "mine\nappended\n"])

    def test_a_commit_keeps_the_administrators_files_that_an_upgrade_saved(self):
        # Each level ships a file where the administrator had one of her own, and is committed.
        self.install(self.make_media("1.0", files={"readme": "1.0"}))
        shipped = {"readme": "1.0"}
        mine = {}
        for level, name in ("1.1", "conf/site.conf"), ("1.2", "conf/other.conf"):
            make(self.target, {name: f"edited before {level}"})
            (self.target / name).chmod(0o600)
            mine[name] = tree(self.target)[name]
            shipped |= {"readme": level, name: "shipped"}
            self.install(self.make_media(level, files=shipped))

            committed = flat(self.manage("Commit").stdout)
            kept = re.search(r'so it is kept as "([^"]+)"', committed)
            self.assertIsNotNone(kept, committed)
            self.assertTrue(Path(kept[1]).is_relative_to(self.target / "InstallData/log"), kept[1])
            self.assertEqual(tree(Path(kept[1]).parent)[Path(name).name], mine[name])
            self.assertFalse((self.target / "InstBkp").exists())
            self.assertEqual((self.target / name).read_text(), "shipped")
            self.assertIn(CHECKED, self.manage("Check1").stdout)

        # Once the installed files are gone, their places are free again.
        removal = flat(self.uninstall().stdout)
        self.assertIn(UNINSTALLED, removal)
        for name in mine:
            self.assertIn(f'File "{self.target}/{name}"{UNKNOWN_TO_RECORDS}is back in its place.',
                          removal)
        found = tree(self.target)
        self.assertEqual({name: found[name] for name in mine}, mine)
        self.assertEqual(kinds_of(found), {"conf": "folder"} | {name: "file" for name in mine})
        self.assertEqual(list((self.target / "InstallData").rglob("*.conf")), [])

    def test_a_commit_keeps_her_edit_of_an_installed_file_that_an_upgrade_replaced(self):
        # Each level ships its own version; she edits 1.1's. Only her edit is kept.
        for level in "1.0", "1.1", "1.2":
            if level == "1.2":
                (self.target / "conf/site.conf").write_text("edited")
            self.install(self.make_media(level, files={"readme": level, "conf/site.conf": level}))
        kept = re.findall(r'"([^"]+)"[^"]*so it is kept as "([^"]+)"',
                          flat(self.manage("Commit").stdout))
        self.assertEqual([(place, Path(path).read_text()) for place, path in kept],
                         [(f"{self.target}/conf/site.conf", "edited")])
        self.assertIn(CHECKED, self.manage("Check1").stdout)
        self.assertIn(UNINSTALLED, flat(self.uninstall().stdout))
        self.assertEqual((self.target / "conf/site.conf").read_text(), "edited")

    def test_an_uninstallation_gives_back_her_edit_of_an_installed_file_that_an_upgrade_replaced(self):
        self.install(self.make_media("1.0", files={"readme": "1.0", "conf/site.conf": "1.0"}))
        (self.target / "conf/site.conf").write_text("edited")
        self.install(self.make_media("1.1", files={"readme": "1.1", "conf/site.conf": "1.1"}))
        output = flat(self.uninstall().stdout)
        self.assertIn(UNINSTALLED, output)
        self.assertEqual(re.findall(r'File "([^"]+)"[^"]*is back in its place', output),
                         [f"{self.target}/conf/site.conf"])
        self.assertEqual((self.target / "conf/site.conf").read_text(), "edited")

    @unittest.skipUnless(can_trace(), "strace cannot trace here")
    def test_an_uninstallation_that_cannot_give_back_what_a_commit_kept_says_why_and_fails(self):
        self.install(self.make_media("1.0", files={"readme": "1.0"}))
        make(self.target, {"conf/site.conf": "edited"})
        self.install(self.make_media("1.1", files={"readme": "1.1", "conf/site.conf": "shipped"}))
        kept = Path(re.search(r'so it is kept as "([^"]+)"', flat(self.manage("Commit").stdout))[1])

        renames = "rename,renameat,renameat2"
        failed = self.execute(
            ["strace", "-f", "-o", os.devnull, "-P", kept, "-e", f"trace={renames}", "-e",
             f"inject={renames}:error=EIO:when=1", self.installer / "bin/consetup", "--uninst",
             self.target], code=None, environment={"ZORAdmInstQuietMode": "1"} | UNDER_TRACE)
        said = flat(failed.stdout)
        self.assertNotEqual(failed.returncode, 0, said)
        self.assertIn(f'Not given back: "{kept}" (rename - {kept} to {self.target}/conf/site.conf',
                      said)
        self.assertIn(os.strerror(5), said)
        self.assertNotIn(UNINSTALLED, said)
        self.assertEqual(kept.read_text(), "edited")

        self.assertIn(UNINSTALLED, flat(self.uninstall().stdout))
        self.assertEqual((self.target / "conf/site.conf").read_text(), "edited")

    def test_a_commit_that_cannot_keep_the_administrators_files_in_the_target_commits_nothing(self):
        # The logs may stay elsewhere, but not the administrator's only copy.
        self.install(self.make_media("1.0", files={"readme": "1.0"}))
        make(self.target, {"conf/site.conf": "edited"})
        (self.target / "conf/site.conf").chmod(0o600)
        mine = tree(self.target)["conf/site.conf"]
        self.install(self.make_media("1.1", files={"readme": "1.1", "conf/site.conf": "shipped"}))
        log_folder = self.target / "InstallData/log"
        shutil.rmtree(log_folder)
        log_folder.write_text("in the way")

        committed = flat(self.manage("Commit", code=None).stdout)
        self.assertIn("cannot all be kept, so nothing is committed. Not kept: "
                      f'"{self.target}/conf/site.conf" (mkdir - {log_folder}', committed)
        self.assertIn(os.strerror(20), committed)
        self.assertNotIn("level is committed", committed)
        log_folder.unlink()
        self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
        self.assertEqual(tree(self.target)["conf/site.conf"], mine)

    def test_a_rollback_that_cannot_keep_her_edit_leaves_it_to_the_next_run(self):
        # Her own file at 1.0 and her edit at 1.1 of the file that 1.1 shipped, which 1.2 saved: the
        # rollback to 1.0 puts her file back, so her edit can only be kept beside the logs.
        for then in "Rollback", "uninstallation":
            with self.subTest(then):
                self.target = self.folder / f"target-{then}"
                self.install(self.make_media("1.0", name=f"{then}-1.0", files={"readme": "1.0"}))
                make(self.target, {"conf/site.conf": "edited"})
                self.install(self.make_media("1.1", name=f"{then}-1.1",
                                             files={"readme": "1.1", "conf/site.conf": "shipped"}))
                (self.target / "conf/site.conf").write_text("her edit at 1.1")
                self.install(self.make_media("1.2", name=f"{then}-1.2",
                                             files={"readme": "1.2", "conf/site.conf": "1.2"}))
                log_folder = self.target / "InstallData/log"
                shutil.rmtree(log_folder)
                log_folder.write_text("in the way")

                failed = flat(self.manage("Rollback", code=1).stdout)
                self.assertIn('Not given back: "', failed)
                self.assertEqual((self.target / "readme").read_text(), "1.0")
                log_folder.unlink()
                if then == "Rollback":
                    done = flat(self.manage("Rollback").stdout)
                    self.assertIn(ROLLED_BACK, done)
                    self.assertEqual((self.target / "readme").read_text(), "1.0")
                    self.assertIn(CHECKED, self.manage("Check1").stdout)
                    self.assertFalse((self.target / "InstBkp").exists())
                else:
                    done = flat(self.uninstall().stdout)
                    self.assertIn(UNINSTALLED, done)
                self.assertEqual((self.target / "conf/site.conf").read_text(), "edited")
                kept = re.findall(r'so it is kept as "([^"]+)"', done)
                self.assertIn("her edit at 1.1", [Path(path).read_text() for path in kept], done)

    @unittest.skipUnless(can_trace(), "strace cannot trace here")
    def test_a_commit_killed_once_committed_leaves_the_administrators_files_to_the_next_run(self):
        for then in "List", "uninstallation":
            with self.subTest(then):
                self.target = self.folder / f"target-{then}"
                self.install(self.make_media("1.0", name=f"{then}-1.0", files={"readme": "1.0"}))
                make(self.target, {"conf/site.conf": "edited"})
                (self.target / "conf/site.conf").chmod(0o600)
                mine = tree(self.target)["conf/site.conf"]
                self.install(self.make_media("1.1", name=f"{then}-1.1",
                                             files={"readme": "1.1", "conf/site.conf": "shipped"}))
                # Killed as it deletes the first backup, after it has noted the commit.
                backups = self.target / "InstBkp/1.0"
                killed = self.execute(
                    ["strace", "-f", "-o", os.devnull, "-P", backups, "-P",
                     backups / "TARGET_PATH.zip", "-e", "trace=unlinkat", "-e",
                     "inject=unlinkat:signal=KILL:when=1", self.installer / "bin/consetup",
                     "--mgt", self.target, "--silentMode",
                     "--var", "Radio_ZORSoftwareMgtCheck.Commit=true"], code=None,
                    environment=UNDER_TRACE)
                self.assertEqual(killed.returncode, -signal.SIGKILL, killed.stdout)
                self.assertTrue((self.target / "InstallData/committing").exists())

                if then == "List":
                    listed = flat(self.manage("List").stdout)
                    kept = re.search(r'A commit that did not end kept .* as "([^"]+)"\.', listed)
                    self.assertIsNotNone(kept, listed)
                    self.assertEqual(tree(Path(kept[1]).parent)["site.conf"], mine)
                    self.assertEqual((self.target / "conf/site.conf").read_text(), "shipped")
                    self.assertIn(CHECKED, self.manage("Check1").stdout)
                    self.assertIn("committed", self.manage("Rollback", code=1).stdout)
                else:
                    removal = flat(self.uninstall().stdout)
                    self.assertIn(UNINSTALLED, removal)
                    self.assertIn(f'File "{self.target}/conf/site.conf"{UNKNOWN_TO_RECORDS}is back '
                                  "in its place.", removal)
                    self.assertIn(f"1 file stays, as the administrator's: "
                                  f"{self.target}/conf/site.conf.", removal)
                    found = tree(self.target)
                    self.assertEqual(found["conf/site.conf"], mine)
                    self.assertEqual(kinds_of(found), {"conf": "folder", "conf/site.conf": "file"})
                self.assertFalse((self.target / "InstBkp").exists())

    @unittest.skipUnless(can_trace(), "strace cannot trace here")
    def test_an_uninstallation_stopped_once_it_gave_a_file_back_leaves_it_to_the_next_run(self):
        # By case: the paths (a folder stands for calls below it), the call and which such call on
        # them the kill hits, or the failure that it meets instead and what the screen then says.
        # The upgrade's file left conf/ empty, so the give-back makes it again.
        cases = {
            "the folder made again": (["conf"], "mkdir,mkdirat", 1),
            "the file put in place": (["conf", "conf/site.conf"], "rename,renameat,renameat2", 1),
            "the backups begun": (["InstBkp/1.0", "InstBkp/1.0/TARGET_PATH.zip"],
                                  "unlink,unlinkat", 1),
            "the backups gone": (["InstBkp"], "rmdir,unlinkat", 1),
            "the records about to go": (["InstallData/uninstalled"], "mkdir,mkdirat", 1),
            # A failure keeps the records too. Root removes conf/site.conf through conf, an
            # ordinary user removes the emptied conf by its name.
            "the installed files not all removed": (["conf"], "rmdir,unlinkat", 1, "error=EIO"),
            # Each file that cannot go back is named on the screen with its cause.
            "the file not put in place": (
                ["conf", "conf/site.conf"], "rename,renameat,renameat2", 1, "error=EDQUOT",
                'Not given back: "{target}/conf/site.conf" (', os.strerror(122)),
        }
        for name, (paths, calls, when, *fault) in cases.items():
            with self.subTest(name):
                self.target = self.folder / f"target-{name.replace(' ', '-')}"
                self.install(self.make_media("1.0", name=f"{name}-1.0", files={"readme": "1.0"}))
                make(self.target, {"conf/site.conf": "edited"})
                (self.target / "conf").chmod(0o700)
                (self.target / "conf/site.conf").chmod(0o600)
                mine = tree(self.target)["conf/site.conf"]
                self.install(self.make_media("1.1", name=f"{name}-1.1",
                                             files={"readme": "1.1", "conf/site.conf": "shipped"}))
                traced = [option for path in paths for option in ("-P", self.target / path)]
                killed = self.execute(
                    ["strace", "-f", "-o", os.devnull, *traced, "-e", f"trace={calls}", "-e",
                     f"inject={calls}:{fault[0] if fault else 'signal=KILL'}:when={when}",
                     self.installer / "bin/consetup", "--uninst", self.target], code=None,
                    environment={"ZORAdmInstQuietMode": "1"} | UNDER_TRACE)
                self.assertEqual(killed.returncode, 3 if fault else -signal.SIGKILL,
                                 killed.stdout)
                self.assertIn("The software in", killed.stdout)
                for said in fault[1:]:
                    self.assertIn(said.format(target=self.target), flat(killed.stdout))

                removal = flat(self.uninstall().stdout)
                self.assertIn(UNINSTALLED, removal)
                self.assertIn(f"1 file stays, as the administrator's: {self.target}/conf/site.conf.",
                              removal)
                found = tree(self.target)
                self.assertEqual(found["conf/site.conf"], mine)
                self.assertEqual(kinds_of(found), {"conf": "folder", "conf/site.conf": "file"})
                self.assertEqual(found["conf"][1] & 0o777, 0o700)
                self.assertFalse((self.target / "InstBkp").exists())

    def early(self, fixed=True):
        """The product's files are installed early, into a target that the media fixes or that a
        panel asks for."""
        features = FEATURES.replace('<IncludeFeature name="CODE\\test\\Server"/>',
                                    '<IncludeFeature name="CODE\\test\\Server" earlyInstall="true"/>')
        if fixed:
            features = features.replace(
                '<Path name="TARGET_PATH" type="dir"/>',
                f'<Path name="TARGET_PATH" type="dir" value="{self.target}" fixed="true"/>')
        return features

    def test_a_silent_first_installation_installs_early_into_the_target_that_it_is_given(self):
        media = self.make_media("1.0", files={"bin/tool": "tool"},
                                features=self.early(fixed=False).format(variables="", actions=""))
        # Root walks the way to a folder that is not there yet from the nearest one that is.
        runs = {"as the runner": self.install}
        if os.geteuid() == 0:
            runs = {"as root": self.install_as_root} | runs
        for name, install in runs.items():
            with self.subTest(name):
                self.target = self.folder / f"new/target {name}"
                install(media)
                self.assertEqual(kinds_of(tree(self.target)), kinds({"bin/tool": "file"}))
                self.assertIn(CHECKED, self.manage("Check1").stdout)

    def install_as_root(self, media):
        run = subprocess.run(self.install_command(media), env={"PATH": os.defpath,
                                                               "TEMP": str(self.temp)},
                             cwd=self.folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, timeout=TIMEOUT)
        self.assertEqual(run.returncode, 0, run.stdout)

    def failing_checker(self):
        """The script and a checker action that runs it and fails after the early files, so that
        the upgrade undoes them before its records change."""
        failing = self.folder / "fails.sh"
        failing.write_text("#!/bin/sh\nexit 3\n")
        failing.chmod(0o755)
        return failing, (f'<LaunchAppAction exe="{failing}" wait="true" forceOSBitMode="64" '
                         'whenFirstInstall="checker" whenUpgrade="checker"><ReturnCode neq="0" '
                         'type="error"/></LaunchAppAction>')

    def install_early_first_level(self, name):
        """Installs an early level 1.0 into a target of its own, changes it as the administrator
        would, and gives its tree."""
        self.target = self.folder / f"target-{name}"
        self.install(self.make_media("1.0", name=f"{name}-1.0", files={"readme": "1.0"},
                                     features=self.early().format(variables="", actions="")))
        make(self.target, {"site.conf": "mine", "own": 0o700, "own/notes": "mine"})
        return tree(self.target)

    def test_an_early_upgrade_saves_what_it_replaces_and_gives_it_back(self):
        _, fails = self.failing_checker()
        newer = {"readme": "1.1", "site.conf": "shipped", "own": "a file now", "zzz/new": "new"}
        for name, actions in {"finished": "", "undone": fails}.items():
            with self.subTest(name):
                before = self.install_early_first_level(name)

                features = self.early().format(variables="", actions=actions)
                upgraded = self.install(self.make_media("1.1", name=f"{name}-1.1", files=newer,
                                                        features=features), code=None)
                if actions:
                    self.assertNotEqual(upgraded.returncode, 0, upgraded.stdout)
                    self.assertEqual(tree(self.target), before)
                    # The undo gave back all that the upgrade saved, and 1.0 was the first level.
                    self.assertFalse((self.target / "InstBkp").exists())
                    rollback = self.manage("Rollback", code=1)
                    self.assertIn("There is no earlier level to roll back to.",
                                  flat(rollback.stdout))
                    self.assertNotIn(ROLLED_BACK, rollback.stdout)
                    self.assertEqual(tree(self.target), before)
                else:
                    self.assertEqual(upgraded.returncode, 0, upgraded.stdout)
                    self.assertEqual(kinds_of(tree(self.target)),
                                     kinds({path: "file" for path in newer}))
                    self.assertIn(CHECKED, self.manage("Check1").stdout)
                    self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
                    self.assertEqual(tree(self.target), before)
                self.assertIn(CHECKED, self.manage("Check1").stdout)

                removal = flat(self.uninstall().stdout)
                self.assertIn(UNINSTALLED, removal)
                self.assertNotIn("kept as", removal)
                self.assertEqual(tree(self.target),
                                 {path: entry for path, entry in before.items() if path != "readme"})

    @unittest.skipUnless(can_trace(), "strace cannot trace here")
    def test_an_undone_early_upgrade_that_cannot_clean_up_says_what_to_do_and_that_works(self):
        _, fails = self.failing_checker()
        # The upgrade puts a file where the administrator has a folder, which its undo gives back.
        newer = {"readme": "1.1", "site.conf": "shipped", "own": "a file now"}
        # By case: the call that fails, on which path, which such call, and what the run says.
        cases = {
            "backups": ("unlinkat", "InstBkp/1.0", 1,
                        "but the backups that it made in {target}/InstBkp/1.0 could not be "
                        "deleted (unlink - {target}/InstBkp/1.0/TARGET_PATH.zip - "),
            "records": ("renameat", "InstallData/incomplete", 2,
                        "but the records that say it is under way could not be withdrawn "
                        "(rename - {target}/InstallData/incomplete to "),
        }
        for name, (call, path, when, said) in cases.items():
            with self.subTest(name):
                before = self.install_early_first_level(name)

                features = self.early().format(variables="", actions=fails)
                media = self.make_media("1.1", name=f"{name}-1.1", files=newer, features=features)
                run = self.execute(["strace", "-f", "-o", os.devnull, "-e", f"trace={call}",
                                    "-P", self.target / path,
                                    "-e", f"inject={call}:error=EIO:when={when}",
                                    *self.install_command(media)],
                                   code=1, environment=UNDER_TRACE)
                self.assertIn("The upgrade is undone and the files are as they were, "
                              + said.format(target=self.target), flat(run.stdout))
                self.assertIn("Until they are, the installation counts as an unfinished upgrade: "
                              "once the cause is mended, roll it back (-SoftMgt -Rollback)",
                              flat(run.stdout))
                self.assertEqual(tree(self.target), before)

                self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
                self.assertEqual(tree(self.target), before)
                self.assertFalse((self.target / "InstBkp").exists())
                self.assertIn(CHECKED, self.manage("Check1").stdout)

    @unittest.skipUnless(can_trace(), "strace cannot trace here")
    def test_an_early_upgrade_whose_undo_is_killed_is_taken_up_by_its_recovery(self):
        failing, fails = self.failing_checker()
        newer = {"readme": "1.1", "site.conf": "shipped", "own": "a file now", "zzz/new": "new"}
        calls = ("unlinkat", "renameat")
        before = None

        def upgrade(name, *tracing):
            nonlocal before
            before = self.install_early_first_level(name)
            media = self.make_media("1.1", name=f"{name}-1.1", files=newer,
                                    features=self.early().format(variables="", actions=fails))
            return self.execute(["strace", "-f", "-qq", *tracing, *self.install_command(media)],
                                code=None, environment=UNDER_TRACE)

        # Which of the calls the undo makes: those after the checker.
        trace = self.folder / "trace"
        upgrade("traced", "-o", trace, "-e", f"trace=execve,{','.join(calls)}")
        lines = trace.read_text().splitlines()
        checker = next(index for index, line in enumerate(lines) if str(failing) in line)
        count = {call: sum(f" {call}(" in line for line in lines[:checker]) for call in calls}
        undone = {call: sum(f" {call}(" in line for line in lines[checker:]) for call in calls}
        self.assertGreater(undone["unlinkat"], 8)

        # Each is killed once, and the recoveries take turns. The last ones, which tidy the logs,
        # may not come at all.
        turn = 0
        for call in calls:
            for when in range(count[call] + 1, count[call] + undone[call] + 1):
                recovery = ("rollback", "uninstall")[turn % 2]
                killed = upgrade(f"{call}-{when}", "-o", os.devnull, "-e", f"trace={call}",
                                 "-e", f"inject={call}:signal=KILL:when={when}")
                if killed.returncode != -signal.SIGKILL:
                    self.assertGreater(when - count[call], undone[call] - 3, killed.stdout)
                    break
                turn += 1
                with self.subTest(call=call, when=when, recovery=recovery):
                    self.recover_to_the_first_level(recovery, before)
        self.assertGreater(turn, 25)

    @unittest.skipUnless(can_trace(), "strace cannot trace here")
    def test_an_early_upgrade_keeps_the_description_that_its_records_name(self):
        # Any deletion of the level's description, once the early records name it, is killed: a
        # kill there would leave an upgrade that neither a rollback nor an uninstallation can read.
        self.install(self.make_media("1.0", files={"readme": "1.0"},
                                     features=self.early().format(variables="", actions="")))
        make(self.target, {"site.conf": "mine"})
        before = tree(self.target)
        media = self.make_media("1.1", files={"readme": "1.1", "site.conf": "shipped"},
                                features=self.early().format(variables="", actions=""))
        description = self.target / "InstallData/1.1/CODE/test/root.media"
        upgraded = self.execute(
            ["strace", "-f", "-o", os.devnull, *(f"-P{description / name}" for name in
                                                 ("media.xml", "meta.TOCxml", "media.db")),
             "-e", "trace=unlinkat", "-e", "inject=unlinkat:signal=KILL:when=1",
             *self.install_command(media)], environment=UNDER_TRACE)
        self.assertIn(CHECKED, self.manage("Check1").stdout)
        self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
        self.assertEqual(tree(self.target), before, upgraded.stdout)

    def recover_to_the_first_level(self, recovery, before):
        """After a killed upgrade from 1.0, whose tree was `before`; a rollback is followed by the
        uninstallation."""
        if recovery == "rollback":
            rollback = self.manage("Rollback", code=None)
            # Where the undo had ended, 1.0 is the first level.
            expected = ((0, ROLLED_BACK) if rollback.returncode == 0
                        else (1, "There is no earlier level to roll back to."))
            self.assertEqual((rollback.returncode, expected[1] in flat(rollback.stdout)),
                             (expected[0], True), rollback.stdout)
            self.assertEqual(tree(self.target), before)
            self.assertIn(CHECKED, self.manage("Check1").stdout)
            listed = flat(self.manage("List").stdout)
            self.assertIn("Test 1.0", listed)
            self.assertNotIn("did not finish", listed)
        self.assertIn(UNINSTALLED, flat(self.uninstall().stdout))
        self.assertEqual(tree(self.target),
                         {path: entry for path, entry in before.items() if path != "readme"})
        self.assertFalse((self.target / "InstBkp").exists())

    @unittest.skipUnless(can_trace(), "strace cannot trace here")
    def test_an_early_upgrade_killed_among_its_files_is_taken_up_by_its_recovery(self):
        newer = {"readme": "1.1", "site.conf": "shipped", "bin/new": "new"}
        # By case: the call of the kill, the path that it names, which such call it hits, and the
        # recovery that follows.
        cases = {
            "the records published, run again": ("renameat", "InstallData/incomplete", 1, "again"),
            "a backup written, rolled back": ("write", "InstBkp/1.0/TARGET_PATH.zip", 3,
                                              "rollback"),
            "a new file placed, run again": ("linkat,renameat", "bin/new", 1, "again"),
            "the administrator's file replaced, run again": ("renameat", "site.conf", 1, "again"),
            "the administrator's file replaced, rolled back": ("renameat", "site.conf", 1,
                                                               "rollback"),
            "the administrator's file replaced, uninstalled": ("renameat", "site.conf", 1,
                                                               "uninstall"),
            "a backup made, uninstalled": ("openat", "InstBkp/1.0/TARGET_PATH.zip", 1,
                                           "uninstall"),
            # An upgrade of files installed at the normal time, which its rollback must not take
            # for further than it went.
            "not early, a backup made, rolled back": ("openat", "InstBkp/1.0/TARGET_PATH.zip", 1,
                                                      "rollback"),
        }
        for number, (name, (call, path, when, recovery)) in enumerate(cases.items()):
            with self.subTest(name):
                self.target = self.folder / f"target-{number}"
                features = None if name.startswith("not early") else self.early().format(
                    variables="", actions="")
                self.install(self.make_media("1.0", name=f"{self.target.name}-1.0",
                                             files={"readme": "1.0"}, features=features))
                make(self.target, {"site.conf": "mine", "bin/notes": "mine"})
                before = tree(self.target)
                media = self.make_media("1.1", name=f"{self.target.name}-1.1", files=newer,
                                        features=features)
                killed = self.execute(["strace", "-f", "-o", os.devnull, "-P", self.target / path,
                                       "-e", f"trace={call}",
                                       "-e", f"inject={call}:signal=KILL:when={when}",
                                       *self.install_command(media)], code=None,
                                      environment=UNDER_TRACE)
                self.assertEqual(killed.returncode, -signal.SIGKILL, killed.stdout)
                # Nothing of the target changes before its records say that an upgrade is under way.
                unfinished = (self.target / "InstallData/incomplete").exists()
                self.assertTrue(unfinished or tree(self.target) == before and recovery == "again")
                if unfinished:
                    self.assertIn("An upgrade of this installation to level 1.1 did not finish",
                                  flat(self.manage("List").stdout))
                if recovery == "uninstall":
                    self.assertIn(UNINSTALLED, flat(self.uninstall().stdout))
                    self.assertEqual(tree(self.target), {path: entry for path, entry
                                                         in before.items() if path != "readme"})
                    continue

                if recovery == "again":
                    self.install(media, environment={
                        "ZORAdmPopupValue_ZORInsControler_IncompleteInstall": "2"})
                    self.assertEqual(contents(self.target),
                                     {path: text.encode() for path, text in newer.items()}
                                     | {"bin/notes": b"mine"})
                    self.assertIn(CHECKED, self.manage("Check1").stdout)
                self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
                self.assertEqual(tree(self.target), before)
                self.assertIn("Test 1.0", self.manage("List").stdout)

    @unittest.skipUnless(can_trace(), "strace cannot trace here")
    def test_an_early_first_installation_stopped_in_its_files_leaves_a_target_to_take_up(self):
        # The product's files go early; DATA_PATH, given beforehand, gets its files later.
        features = self.early(fixed=False).format(
            variables='<Path name="DATA_PATH" type="dir"/>', actions="").replace(
            '<IncludeFeature name="CODE\\test\\Server" earlyInstall="true"/>',
            '<IncludeFeature name="CODE\\test\\Server" earlyInstall="true"/><Actions>'
            '<FileAction><Files from="data" target="DATA_PATH"/></FileAction></Actions>')
        files = {"bin/tool": "tool", "lib/same": "same", "readme": "1.0"}
        # By case: how the run is stopped as it puts lib/same in its folder, which it has just made,
        # and what takes up the run.
        cases = {
            "failed, run again": ("error=EIO", "again"),
            "killed, uninstalled": ("signal=KILL", "uninstall"),
        }
        for name, (fault, recovery) in cases.items():
            with self.subTest(name):
                self.target = self.folder / f"target-{name.split(',')[0]}"
                data = self.folder / f"data-{name.split(',')[0]}"
                media = self.make_media("1.0", name=f"{self.target.name}-1.0", files=files,
                                        features=features, sources={"data/seed": "seed"})
                stopped = self.execute(
                    ["strace", "-f", "-o", os.devnull, "-P", self.target / "lib/same", "-e",
                     "trace=linkat,renameat,renameat2,openat", "-e",
                     f"inject=linkat,renameat,renameat2,openat:{fault}:when=1",
                     *self.install_command(media, f"DATA_PATH={data}")], code=None,
                    environment=UNDER_TRACE)
                self.assertNotEqual(stopped.returncode, 0, stopped.stdout)
                if recovery == "again":
                    # The undo took away the folders it made, files and all.
                    self.assertEqual(tree(self.target), {})
                    self.install(media, f"DATA_PATH={data}")
                    self.assertEqual(contents(data), {"seed": b"seed"})
                    self.assertIn(CHECKED, self.manage("Check1").stdout)
                else:
                    self.assertIn(UNINSTALLED, flat(self.uninstall().stdout))
                    self.assertEqual(tree(self.target), {})
                    self.assertFalse(data.exists() and contents(data))

    def test_rows_that_name_no_one_file_are_refused_before_anything_is_written(self):
        def server_as(dest):
            return (f"INSERT INTO Files SELECT featureid, '{dest}', mode, size, time, hash, "
                    "targetid, bundle, doNotCheck FROM Files WHERE dest = 'bin/server'")
        plain = "is not a plain relative path"
        # By case: the change to the file list, and what the refusal says of the row.
        cases = {
            "trailing slash": (server_as("bin/server/"),
                               f'the dest "bin/server/" (featureid 2) {plain}'),
            "slash and dot": (server_as("bin/server/."),
                              f'the dest "bin/server/." (featureid 2) {plain}'),
            "one file through two targets": (
                "INSERT INTO Files SELECT featureid, 'data/seed', mode, size, time, hash, NULL, "
                "bundle, doNotCheck FROM Files WHERE dest = 'seed'",
                '/data/seed twice: as "seed" of DATA_PATH (featureid 3) and as "data/seed" of '
                'TARGET_PATH (featureid 3)'),
            # The server's feature runs first: the refusal comes before it writes its own files.
            "one file through two targets of two features": (
                "INSERT INTO Files SELECT (SELECT featureid FROM Files WHERE dest = 'bin/server'),"
                " 'data/seed', mode, size, time, hash, NULL, bundle, doNotCheck FROM Files"
                " WHERE dest = 'seed'",
                '/data/seed twice: as "data/seed" of TARGET_PATH (featureid 2) and as "seed" of '
                'DATA_PATH (featureid 3)'),
            "no size": ("UPDATE Files SET size = NULL WHERE dest = 'bin/server'",
                        '"bin/server" has no size'),
            "no hash": ("UPDATE Files SET hash = NULL WHERE dest = 'bin/server'",
                        '"bin/server" has no hash'),
            "no time": ("UPDATE Files SET time = NULL WHERE dest = 'bin/server'",
                        '"bin/server" has no time'),
            "unknown target": ("UPDATE Files SET targetid = 7 WHERE dest = 'bin/server'",
                               '"bin/server" (featureid 2) has the targetid 7, which TargetDir lacks'),
            "size the volume lacks": (
                "UPDATE Files SET size = size + 1 WHERE dest = 'bin/server'",
                'The file list gives "bin/server" of TARGET_PATH (featureid 2) 11 bytes, but the '
                'volume'),
        }
        files = {"readme": "1.0", "bin/server": "server 1.0"}
        features = FEATURES_WITH_DATA
        sound = self.make_media("1.0", files=files, features=features.format(
            variables='<Path name="DATA_PATH" type="dir"/>', actions=""),
            sources={"data/seed": "seed"})
        self.target = self.folder / "reference"
        self.install(sound, f"DATA_PATH={self.target}/data")
        level = tree(self.target)
        for name, (change, refusal) in cases.items():
            with self.subTest(name):
                self.target = self.folder / f"target-{name.replace(' ', '-')}"
                damaged = self.folder / f"damaged-{name.replace(' ', '-')}"
                shutil.copytree(sound.parent, damaged)
                with contextlib.closing(sqlite3.connect(damaged / "1/media.db")) as database, \
                        database:
                    database.execute(change)
                data = f"DATA_PATH={self.target}/data"
                run = self.install(damaged / "1", data, code=None)
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.assertIn(refusal, flat(run.stdout))
                self.assertEqual(contents(self.target) if self.target.exists() else {}, {})

                # A run that the file action refused is uninstalled; then the sound media installs
                # into the same folder.
                if (self.target / "InstallData/incomplete").exists():
                    self.assertIn(UNINSTALLED, flat(self.uninstall().stdout))
                self.install(sound, data)
                self.assertEqual(tree(self.target), level)
                self.assertIn(CHECKED, self.manage("Check1").stdout)

    def data_media(self, level, data="seed", value="", early=False):
        features = WITH_DATA.format(variables=f'<Path name="DATA_PATH" type="dir" {value}/>',
                                    actions="")
        if early:
            features = features.replace('<IncludeFeature name="CODE\\test\\Server"/>',
                                        '<IncludeFeature name="CODE\\test\\Server" '
                                        'earlyInstall="true"/>')
        return self.make_media(level, name=f"{self.target.name}-{level}", files={"readme": level},
                               features=features, sources={"data/seed": data})

    def test_an_early_installation_waits_for_every_folder_that_the_administrator_gives(self):
        # By case: DATA_PATH as given, what its folder holds, and whether the installation takes it.
        cases = {
            "elsewhere": ("given/data", {}, True),
            "relative": ("data", {}, True),
            "holding a file": ("given/data", {"seed": "mine"}, False),
        }
        # A relative value means no folder of the working folder, which holds one.
        make(self.folder, {"data/seed": "the working folder's"})
        for name, (given, entries, taken) in cases.items():
            with self.subTest(name):
                self.target = self.folder / f"target-{name.replace(' ', '-')}"
                data = self.target / given if given == "data" else self.folder / name / given
                make(data, entries)
                before = tree(self.folder / name) if entries else {}
                media = self.data_media("1.0", early=True)
                answer = given if given == "data" else data
                run = self.install(media, f"DATA_PATH={answer}", code=0 if taken else None)
                if taken:
                    self.assertEqual((data / "seed").read_text(), "seed")
                    self.assertEqual((self.target / "readme").read_text(), "1.0")
                    self.assertIn(CHECKED, self.manage("Check1").stdout)
                    continue
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.assertIn(f"{data} (DATA_PATH)", run.stdout)
                self.assertEqual(tree(self.folder / name), before)
                self.assertFalse(self.target.exists() and contents(self.target))
        self.assertEqual((self.folder / "data/seed").read_text(), "the working folder's")

    def test_a_relative_folder_is_checked_where_the_installation_puts_it(self):
        # The working folder holds a file "data", and a check of the value there would refuse it.
        (self.folder / "data").write_text("the working folder's")
        # By case: the check that the media asks for, and what the run must then say.
        cases = {"existOrCreatable": None, "exist": "does not exist"}
        for check, refusal in cases.items():
            with self.subTest(check):
                self.target = self.folder / f"target-{check}"
                media = self.data_media("1.0", value=f'check="{check}"')
                run = self.install(media, "DATA_PATH=data", code=None if refusal else 0)
                if refusal:
                    self.assertNotEqual(run.returncode, 0, run.stdout)
                    self.assertIn(f"The folder {self.target}/data {refusal}", flat(run.stdout))
                else:
                    self.assertEqual((self.target / "data/seed").read_text(), "seed")
                self.assertEqual((self.folder / "data").read_text(), "the working folder's")

    def test_a_first_installation_refuses_any_target_folder_that_holds_files(self):
        # By case: where DATA_PATH is, what is in it, and whether the installation takes it.
        cases = {
            "elsewhere, with a file": ("elsewhere", {"seed": "mine"}, False),
            "elsewhere, with a folder": ("elsewhere", {"own": 0o700}, False),
            "elsewhere, empty": ("elsewhere", {"": 0o755}, True),
            "missing": ("missing", {}, True),
        }
        for name, (folder, entries, taken) in cases.items():
            with self.subTest(name):
                self.target = self.folder / f"target-{name.replace(' ', '-').replace(',', '')}"
                data = self.folder / f"data-{self.target.name}" / folder
                make(data, entries)
                before = tree(data.parent)
                media = self.data_media("1.0")
                run = self.install(media, f"DATA_PATH={data}", code=0 if taken else None)
                if taken:
                    self.assertEqual((data / "seed").read_text(), "seed")
                    self.assertIn(CHECKED, self.manage("Check1").stdout)
                    continue
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.assertIn("The folder is not empty and holds no installation", flat(run.stdout))
                self.assertFalse(self.target.exists(), "a refusal made the target folder")
                self.assertEqual(tree(data.parent), before)
                self.assertEqual(contents(self.target), {})
                # The way out that the message names: another folder.
                self.install(media, f"DATA_PATH={data}-new")
                self.assertEqual({name: entry for name, entry in tree(data.parent).items()
                                  if not name.startswith(f"{folder}-new")}, before)
                self.assertEqual((data.parent / f"{folder}-new/seed").read_text(), "seed")
                self.assertIn(CHECKED, self.manage("Check1").stdout)

    def test_a_relative_folder_lies_in_the_target_and_is_recorded_as_it_is_found(self):
        elsewhere = self.folder / "elsewhere"
        make(elsewhere, {"data/seed": "another's"})
        self.install(self.data_media("1.0"), "DATA_PATH=data")
        self.assertEqual((self.target / "data/seed").read_text(), "seed")
        records = (self.target / "InstallData/InstallData.1.0").read_text()
        self.assertIn(f'name="DATA_PATH" setBy="user" value="{self.target}/data"', records)

        # From another working folder, the upgrade finds the same folder.
        self.execute(["sh", "-c", 'cd "$0" && exec "$@"', elsewhere,
                      *self.install_command(self.data_media("1.1", data="seed 1.1"))])
        self.assertEqual((self.target / "data/seed").read_text(), "seed 1.1")
        self.assertEqual((elsewhere / "data/seed").read_text(), "another's")
        self.assertIn(CHECKED, self.manage("Check1").stdout)
        # Silent, it takes DATA_PATH from the records, and a run that succeeds logs no failure.
        run = self.consetup("--mgt", self.target, "--silentMode",
                            "--var", "Radio_ZORSoftwareMgtCheck.Rollback=true")
        self.assertIn(ROLLED_BACK, run.stdout)
        errors = max(self.target.glob("InstallData/log/*SoftwareMgt*/Errors.log"),
                     key=os.path.getmtime)
        self.assertEqual(errors.read_text(), "")
        self.assertEqual((self.target / "data/seed").read_text(), "seed")


if __name__ == "__main__":
    unittest.main()
