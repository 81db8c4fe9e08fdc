"""Upgrades over what an administrator changed, and the roads back from an upgrade that failed."""

import os
import random
import re
import shutil
import signal
import stat
import subprocess
import unittest
import zipfile
import zlib
from functools import partial
from pathlib import Path

from harness import FEATURES, MEDIA, InstallerTest, contents, describe, write_files
from resume_test import TRACED, can_trace

ROLLED_BACK = "was rolled back"
CHECKED = "The check found no errors"
RESUME = {"ZORAdmPopupValue_ZORInsControler_IncompleteInstall": "2"}

# The product's files go to a second folder as well, while the level declares it.
WITH_DATA = FEATURES.replace(
    '<Files from="files"/>', '<Files from="files"/><Files from="data" target="DATA_PATH"/>')


def flat(output):
    """The output without the line breaks that wrap long lines."""
    return " ".join(output.split())


def tree(folder):
    """Every entry below `folder` but the installer's own, with its kind and mode, a file's content
    and a link's text."""
    entries = {}
    for path in folder.rglob("*"):
        name = str(path.relative_to(folder))
        if name.split("/")[0] in ("InstallData", "InstBkp"):
            continue
        mode = path.lstat().st_mode
        if stat.S_ISLNK(mode):
            entries[name] = ("link", os.readlink(path))
        elif stat.S_ISDIR(mode):
            entries[name] = ("folder", mode)
        elif stat.S_ISREG(mode):
            entries[name] = ("file", path.read_bytes(), mode)
        else:
            entries[name] = ("special", mode)
    return entries


def kinds(files):
    """The kind of each entry of a tree that holds `files` and the folders they need."""
    entries = {}
    for name in files:
        parts = name.split("/")
        entries |= {"/".join(parts[:end]): "folder" for end in range(1, len(parts))}
        entries[name] = "file"
    return entries


class Link(str):
    """The text of a link."""


def make(folder, entries):
    """Makes each entry: a link, a folder of the mode that a number gives, or a file of a text."""
    for name, value in entries.items():
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(value, Link):
            path.symlink_to(value)
        elif isinstance(value, int):
            path.mkdir(exist_ok=True)
        else:
            path.write_text(value)
    # Modes last and deepest first, so that a folder that nobody may write is filled before.
    for name, value in sorted(entries.items(), reverse=True):
        if isinstance(value, int):
            (folder / name).chmod(value)


def kind_made(value):
    return "link" if isinstance(value, Link) else "folder" if isinstance(value, int) else "file"


def archive_kinds(archive):
    """The kind of each entry of an archive, by its name without a folder's "/", where two readers
    of the format agree on it."""
    subprocess.run(["unzip", "-tqq", archive], check=True)
    listing = subprocess.run(["zipinfo", archive], capture_output=True, text=True, check=True)
    letters = {"-": "file", "d": "folder", "l": "link"}
    kinds = {line.split()[-1].rstrip("/"): letters[line[0]]
             for line in listing.stdout.splitlines() if line[:1] in letters}
    # Python's reader tells a folder by the "/" behind its name.
    with zipfile.ZipFile(archive) as opened:
        told = {}
        for entry in opened.infolist():
            letter = stat.filemode(entry.external_attr >> 16)[0]
            told[entry.filename.rstrip("/")] = letters[letter] if (
                letter == "d") == entry.is_dir() else "unclear"
    assert told == kinds, (told, kinds)
    return kinds


class UpgradesTest(InstallerTest):
    def upgrade(self, level, files, **options):
        return self.install(self.make_media(level, files=files), **options)

    def test_saves_the_administrators_file_that_the_new_level_replaces(self):
        self.install(self.make_media("1.0", files={"readme": "1.0"}))
        (self.target / "site.conf").write_text("administrator's")
        (self.target / "site.conf").chmod(0o600)
        before = tree(self.target)

        upgraded = self.upgrade("1.1", {"readme": "1.1", "site.conf": "shipped"})
        self.assertEqual((self.target / "site.conf").read_text(), "shipped")
        self.assertIn(f'"{self.target}/site.conf" is not among the installed files',
                      flat(upgraded.stdout))

        self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
        self.assertEqual(tree(self.target), before)
        self.assertIn(CHECKED, self.manage("Check1").stdout)

    def test_gives_back_the_links_and_folders_that_an_upgrade_replaced(self):
        # By case: what the administrator makes in the target of level 1.0, and what 1.1 ships in
        # its way.
        elsewhere = self.folder / "elsewhere"
        cases = {
            "link to a file": ({"site.conf": Link("readme")}, {"site.conf": "shipped"}),
            "link to an outside file": ({"site.conf": Link(elsewhere / "file")},
                                        {"site.conf": "shipped"}),
            "link to a folder": ({"x/data": Link(elsewhere)}, {"x/data": "shipped"}),
            "link that leads nowhere": ({"site.conf": Link(elsewhere / "gone")},
                                        {"site.conf": "shipped"}),
            "link to a file where a folder goes": ({"x": Link("readme")}, {"x/data": "shipped"}),
            "folder on the way": ({"conf": 0o700, "conf/site.conf": "own"},
                                  {"conf/site.conf": "shipped"}),
            "empty folders on the way": ({"a": 0o750, "a/b": 0o711}, {"a/b/c": "shipped"}),
            "folders with a link": ({"x": 0o700, "x/inner": 0o750, "x/empty": 0o500,
                                     "x/own": "own", "x/inner/link": Link("../../readme")},
                                    {"x": "shipped"}),
        }
        for name, (made, shipped) in cases.items():
            with self.subTest(name):
                self.target = self.folder / name.replace(" ", "-")
                write_files(elsewhere, {"file": "outside"})
                self.install(self.make_media("1.0", files={"readme": "1.0"}, name=f"{name}-1.0"))
                make(self.target, made)
                before, outside = tree(self.target), tree(elsewhere)

                self.install(self.make_media("1.1", files={"readme": "1.1", **shipped},
                                             name=f"{name}-1.1"))
                self.assertEqual({entry: content for entry, (kind, content, *_)
                                  in tree(self.target).items() if entry in shipped},
                                 {entry: content.encode() for entry, content in shipped.items()})
                saved = archive_kinds(self.target / "InstBkp/1.0/TARGET_PATH.zip")
                self.assertEqual({entry: kind for entry, kind in saved.items() if entry in made},
                                 {entry: kind_made(value) for entry, value in made.items()})

                self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
                self.assertEqual(tree(self.target), before)
                self.assertEqual(tree(elsewhere), outside)

    def test_refuses_an_upgrade_before_it_replaces_anything_when_a_pipe_is_in_its_way(self):
        # In the place of a file, of one of its folders, and in a folder that becomes a file.
        cases = {"site.conf": {"site.conf": "shipped"}, "x": {"x/data": "shipped"},
                 "x/pipe": {"x": "shipped"}}
        for pipe, shipped in cases.items():
            with self.subTest(pipe):
                self.target = self.folder / pipe.replace("/", "-")
                self.install(self.make_media("1.0", files={"readme": "1.0", "z": "1.0"},
                                             name=f"{pipe}-1.0"))
                (self.target / pipe).parent.mkdir(exist_ok=True)
                os.mkfifo(self.target / pipe)
                before = tree(self.target)
                media = self.make_media("1.1", files={"readme": "1.1", "z": "1.1", **shipped},
                                        name=f"{pipe}-1.1")
                refused = self.install(media, code=None)
                self.assertGreater(refused.returncode, 0, refused.stdout)
                self.assertIn(f"{self.target}/{pipe} is a named pipe", flat(refused.stdout))
                self.assertEqual(tree(self.target), before)

                # Once it is gone, the upgrade goes through.
                (self.target / pipe).unlink()
                del before[pipe]
                self.install(media, environment=RESUME)
                self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
                self.assertEqual(tree(self.target), before)

    def test_a_path_that_changes_its_kind_is_replaced_and_given_back(self):
        cases = {"file to folder": ({"x": "file"}, {"x/inside": "1.1", "x/deep/er": "1.1"}),
                 "folder to file": ({"x/inside": "1.0", "x/deep/er": "1.0"}, {"x": "file"})}
        for name, (older, newer) in cases.items():
            with self.subTest(name):
                self.target = self.folder / name.replace(" ", "-")
                self.install(self.make_media("1.0", files={"readme": "1.0", **older},
                                             name=f"{name}-1.0"))
                before = tree(self.target)
                self.install(self.make_media("1.1", files={"readme": "1.1", **newer},
                                             name=f"{name}-1.1"))
                self.assertEqual({entry: kind for entry, (kind, *_) in tree(self.target).items()},
                                 kinds(["readme", *newer]))
                self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
                self.assertEqual(tree(self.target), before)
                self.assertIn(CHECKED, self.manage("Check1").stdout)

    def test_removes_the_files_of_a_folder_that_the_new_level_no_longer_declares(self):
        # Given, or by its default, which is recorded as it stands.
        for name, value, answers in [
                ("given", "", [f"DATA_PATH={self.folder}/given/data"]),
                ("default", 'value="^e(TARGET_PATH)/data" fixed="true"', [])]:
            with self.subTest(name):
                self.target = self.folder / name
                variables = f'<Path name="DATA_PATH" type="dir" {value}/>'
                self.install(self.make_media(
                    "1.0", name=f"{name}-1.0", files={"readme": "1.0"},
                    features=WITH_DATA.format(variables=variables, actions=""),
                    sources={"data/seed": "seed"}), *answers)
                data = self.folder / name / "data"
                self.assertTrue((data / "seed").exists())

                self.install(self.make_media("1.1", name=f"{name}-1.1", files={"readme": "1.1"}))
                self.assertFalse((data / "seed").exists())
                self.assertEqual(describe(self.target)["readme"][0], b"1.1")
                self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
                self.assertEqual((data / "seed").read_text(), "seed")


    def test_an_upgrade_on_workers_saves_and_writes_what_one_thread_does(self):
        noise = random.Random(7).randbytes(1 << 20)

        def level(text, drops=False):
            files = {f"part{number % 5}/deep{number % 3}/file{number}": (
                        f"{text} {number // 3 if number % 3 else number}" * (number % 40 + 1),
                        (0o600 + number % 0o100) & ~0o002)
                     for number in range(400) if not (drops and number % 10 == 1)}
            # Large enough to be deflated in pieces when it is saved.
            files["large"] = (noise + text.encode() * (1 << 20)) * 2
            if drops:
                files |= {f"added/file{number}": f"new {number}" for number in range(30)}
            return files

        old, new = self.make_media("1.0", files=level("1.0")), self.make_media(
            "1.1", files=level("1.1", drops=True))

        def upgrade(workers):
            """The upgraded tree, and each entry of the backup, in its order, but the time."""
            shutil.rmtree(self.target, ignore_errors=True)
            self.install(old)
            self.install(new, environment={"ZORAdmInstWorkerCount": workers})
            archive = self.target / "InstBkp/1.0/TARGET_PATH.zip"
            archive_kinds(archive)  # Whole, to both readers.
            with zipfile.ZipFile(archive) as opened:
                saved = [(entry.filename, entry.CRC, entry.external_attr >> 16)
                         for entry in opened.infolist()]
            return tree(self.target), saved

        alone = upgrade("1")
        self.assertEqual(alone[0], tree(self.source("1.1") / "files") | {
            name: kind for name, kind in alone[0].items() if kind[0] == "folder"})
        files_before = {name: zlib.crc32(path.read_bytes())
                        for name, path in ((str(path.relative_to(self.source("1.0") / "files")),
                                            path)
                                           for path in (self.source("1.0") / "files").rglob("*")
                                           if path.is_file())}
        saved_files = {name: crc for name, crc, mode in alone[1] if not name.endswith("/")}
        # What changed or went is saved as it was, and nothing else.
        self.assertEqual(saved_files, {name: crc for name, crc in files_before.items()
                                       if level("1.0")[name] != level("1.1", drops=True).get(name)})
        self.assertEqual(upgrade("8"), alone)
        self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
        self.assertEqual(contents(self.target), contents(self.source("1.0") / "files"))

    @unittest.skipUnless(can_trace(), "this machine does not let processes be traced")
    def test_a_killed_upgrade_started_again_is_rolled_back_without_its_new_files(self):
        # A media whose author has not vouched that a run may be taken up half way is started again.
        media = MEDIA.replace(' reinstall="continue"', "")
        old_files = {f"lib/old{number}": f"old {number}" for number in range(40)}
        new_files = old_files | {f"lib/new{number}": f"new {number}" for number in range(40)}
        old, new = (self.make_media(level, files=files, media=media.format(level=level,
                                                                          attributes=""))
                    for level, files in (("1.0", old_files), ("1.1", new_files)))
        self.install(old)
        # Killed once some of the new files are in place, whether renamed or linked there. strace
        # counts the calls of each thread apart, so one thread places them all.
        killed = self.execute(["strace", "-f", "-o", os.devnull, "-e",
                               "inject=linkat,rename,renameat,renameat2:signal=KILL:when=20",
                               *self.install_command(new)], code=None,
                              environment={"ZORAdmInstWorkerCount": "1"})
        self.assertEqual(killed.returncode, -signal.SIGKILL, killed.stdout)
        self.assertTrue(any(name.startswith("lib/new") for name in contents(self.target)))
        # Unanswered, the question quits; it names the run that stopped, once.
        asked = flat(self.install(new, code=5).stdout)
        self.assertIn("Unfinished upgrade", asked)
        self.assertEqual(asked.count("did not finish"), 1, asked)
        self.assertIn("roll it back to the earlier level (-SoftMgt -Rollback)", asked)
        self.assertNotIn("installation did not finish", asked)
        again = self.install(new, environment=RESUME)
        self.assertNotIn("is not among the installed files", again.stdout)
        self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
        self.assertEqual(contents(self.target),
                         {name: content.encode() for name, content in old_files.items()})

    def test_an_obsolete_file_that_cannot_be_removed_fails_the_upgrade(self):
        self.install(self.make_media("1.0", files={"readme": "1.0", "old/dropped": "1.0"}))
        before = tree(self.target)
        (self.target / "old").chmod(0o555)
        media = self.make_media("1.1", files={"readme": "1.1", "new": "1.1"})
        failed = self.install(media, code=None)
        self.assertNotEqual(failed.returncode, 0)
        self.assertIn(f"could not be deleted and remains: {self.target}/old/dropped",
                      flat(failed.stdout))
        self.assertIn("did not finish, and the files are partly those of either level. Roll it "
                      "back to the earlier level (-Rollback), or complete it with the media of "
                      "level 1.1 that began it.", flat(self.manage("List").stdout))
        refused = self.manage("Commit", code=None)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn("did not finish", refused.stdout)

        # Still recorded, it goes when the upgrade is taken up again.
        (self.target / "old").chmod(0o755)
        self.install(media, environment=RESUME)
        self.assertFalse((self.target / "old").exists())
        self.assertIn(CHECKED, self.manage("Check1").stdout)
        self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
        self.assertEqual(tree(self.target), before)


    def test_a_silent_uninstallation_takes_every_folder_and_secret_from_the_records(self):
        variables = ('<Path name="DATA_PATH" type="dir" value="/nonexistent/default"/>'
                     '<Password name="Secret"/>')
        data = self.folder / "given-data"
        self.install(self.make_media("1.0", sources={"data/seed": "seed"},
                                     features=WITH_DATA.format(variables=variables, actions="")),
                     f"DATA_PATH={data}", "Secret=Sec-r3t-value")
        self.assertEqual((data / "seed").read_text(), "seed")
        self.consetup("--uninst", self.target, "--silentMode",
                      environment={"ZORAdmInstQuietMode": "1"})
        self.assertFalse((data / "seed").exists())
        self.assertFalse((self.target / "readme").exists())

    def test_an_upgrade_that_did_not_finish_is_rolled_back_to_the_level_before(self):
        def launch(name, body):
            path = self.folder / f"{name}.sh"
            path.write_text(f"#!/bin/sh\n{body}\n")
            path.chmod(0o755)
            return (f'<LaunchAppAction exe="{path}" wait="true" forceOSBitMode="64" '
                    'whenFirstInstall="atTheEnd" whenUpgrade="atTheEnd"><ReturnCode neq="0" '
                    'type="error"/></LaunchAppAction>')

        def killed_before_removing(name):
            # Having saved the file into an archive that has no directory yet.
            def run(media):
                # Root removes it through the descriptor of its folder, which names it alone.
                return self.execute(["strace", "-f", "-o", os.devnull, "-P", self.target / name,
                                     "-P", (self.target / name).parent,
                                     "-e", "inject=unlink,unlinkat:signal=KILL",
                                     *self.install_command(media)],
                                    environment=TRACED, code=None)
            return run

        blocked = self.folder / "blocked"
        blocked.mkdir()
        blocked.chmod(0o555)
        # By row: the actions of the level, and the run that ends it; none runs it as usual. Each
        # ends the upgrade after files were replaced, and all but the last after the obsolete
        # ones were removed.
        endings = {
            "a refused write": ('<TxtFileWriteAction whenFirstInstall="atTheEnd" '
                                f'whenUpgrade="atTheEnd" file="{blocked}/notes">'
                                '<AddLine value="upgraded"/></TxtFileWriteAction>', None),
            "a program that fails": (launch("fails", "exit 3"), None),
            "a kill between actions": (launch("kill", "kill -9 $PPID"), None),
            "a kill among the files": ("", killed_before_removing("old/dropped"))}
        older = {"readme": "1.0", "bin/tool": ("old tool", 0o750), "old/dropped": "1.0",
                 "same": "same"}
        newer = {"readme": "1.1", "bin/tool": ("new tool", 0o755), "new/added": "1.1",
                 "same": "same", "site.conf": "shipped"}
        # The newer level also brings a folder of its own, which the older level does not know.
        data = '<Path name="DATA_PATH" type="dir" value="^e(TARGET_PATH)/data" fixed="true"/>'

        def make_newer(name, actions=""):
            return self.make_media("1.1", name=name, files=newer, sources={"data/seed": "seed"},
                                   features=WITH_DATA.format(variables=data, actions=actions))

        for name, (actions, run) in endings.items():
            with self.subTest(name):
                if run and not (can_trace() or os.environ.get("CI") == "true"):
                    self.skipTest("this machine does not let processes be traced")
                self.target = self.folder / name.replace(" ", "-")
                self.install(self.make_media("1.0", name=f"{name}-1.0", files=older))
                (self.target / "site.conf").write_text("administrator's")
                (self.target / "site.conf").chmod(0o600)
                before, records = describe(self.target) | tree(self.target), self.records()

                media = make_newer(f"{name}-1.1", actions)
                failed = (run or partial(self.install, code=None))(media)
                self.assertNotEqual(failed.returncode, 0, failed.stdout)
                self.assertTrue((self.target / "InstallData/incomplete").exists())
                self.assertNotEqual(describe(self.target), before)
                self.assertIn("An upgrade of this installation to level 1.1 did not finish",
                              flat(self.manage("List").stdout))

                rolled_back = self.consetup("--mgt", self.target, "--silentMode", "--var",
                                            "Radio_ZORSoftwareMgtCheck.Rollback=true")
                self.assertIn(ROLLED_BACK, rolled_back.stdout)
                self.assertEqual(describe(self.target) | tree(self.target), before)
                self.assertEqual(self.records(), records)
                self.assertIn(CHECKED, self.manage("Check1").stdout)
                self.assertIn("Test 1.0 (1.0)", self.manage("List").stdout)

                self.install(make_newer(f"{name}-sound"))
                self.assertEqual(contents(self.target), {
                    path: (file if isinstance(file, str) else file[0]).encode()
                    for path, file in newer.items()} | {"data/seed": b"seed"})
                self.assertIn(CHECKED, self.manage("Check1").stdout)

    def test_a_killed_rollback_of_an_unfinished_upgrade_is_made_again(self):
        # The earlier level's upgrade actions run in its rollback.
        kill = (f'<LaunchAppAction id="Kill" whenFirstInstall="never" whenUpgrade="atTheEnd" '
                f'exe="/bin/sh" wait="true" forceOSBitMode="64" arguments=\'-c "mkdir '
                f'{self.folder}/killed &amp;&amp; kill -9 $PPID; true"\'/>')
        self.install(self.make_media("1.0", files={"readme": "1.0", "old/dropped": "1.0"},
                                     actions=kill))
        before, records = describe(self.target) | tree(self.target), self.records()
        media = self.make_media("1.1", files={"readme": "1.1", "new": "1.1"})
        (self.target / "old").chmod(0o555)
        self.assertNotEqual(self.install(media, code=None).returncode, 0)
        (self.target / "old").chmod(0o755)

        self.manage("Rollback", code=-signal.SIGKILL)
        # Nothing advises the media of the newer level, which is refused until the rollback is made.
        for operation in "List", "Check1", "Commit":
            told = flat(self.manage(operation, code=None).stdout)
            self.assertIn("A rollback of this installation was interrupted", told)
            self.assertNotIn("complete it with the media", told)
        refused = self.install(media, code=None)
        self.assertIn("Make it again before anything else", refused.stdout)
        self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
        self.assertEqual(describe(self.target) | tree(self.target), before)
        self.assertEqual(self.records(), records)

    def test_an_unfinished_upgrade_goes_back_to_its_own_start_and_no_further(self):
        trees = []
        for level in "1.0", "1.1":
            self.upgrade(level, {"readme": level, f"old/{level}": level})
            trees.append(describe(self.target) | tree(self.target))
        (self.target / "old").chmod(0o555)
        self.assertNotEqual(self.upgrade("1.2", {"readme": "1.2"}, code=None).returncode, 0)
        (self.target / "old").chmod(0o755)
        for expected in reversed(trees):
            self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
            self.assertEqual(describe(self.target) | tree(self.target), expected)

    def records(self):
        """The content of each record of the target but the logs."""
        folder = self.target / "InstallData"
        return {str(path.relative_to(folder)): path.read_bytes() for path in folder.rglob("*")
                if path.is_file() and path.relative_to(folder).parts[0] != "log"}

    def test_uninstallation_after_a_failed_upgrade_removes_the_files_of_both_levels(self):
        def damage_volume(media):
            (media / "CAFS/CODE/test/Server.zip").write_bytes(b"damaged")

        def lock_obsolete_file(media):
            (self.target / "old").chmod(0o555)

        for failure in damage_volume, lock_obsolete_file:
            with self.subTest(failure.__name__):
                self.target = self.folder / failure.__name__
                self.install(self.make_media("1.0", name=f"{failure.__name__}-1.0", files={
                    "readme": "1.0", "old/dropped": "1.0", "x": "file"}))
                media = self.make_media("1.1", name=f"{failure.__name__}-1.1", files={
                    "readme": "1.1", "new": "1.1", "x/inside": "1.1"})
                failure(media)
                self.assertNotEqual(self.install(media, code=None).returncode, 0)
                (self.target / "old").chmod(0o755)

                self.assertIn("The uninstallation is complete", self.uninstall().stdout)
                self.assertEqual(
                    [str(path.relative_to(self.target)) for path in self.target.rglob("*")
                     if "log" not in path.relative_to(self.target).parts], ["InstallData"])


    def test_an_unreadable_record_of_the_installed_files_stops_the_upgrade(self):
        self.install(self.make_media("1.0", files={"readme": "1.0", "old/dropped": "1.0"}))
        before = tree(self.target)
        (self.target / "InstallData/1.0/CODE/test/root.media/media.db").write_bytes(b"damaged")
        failed = self.upgrade("1.1", {"readme": "1.1", "new": "1.1"}, code=None)
        self.assertNotEqual(failed.returncode, 0)
        self.assertIn("the files of the installed level are unknown", flat(failed.stdout))
        self.assertEqual(tree(self.target), before)

        removal = flat(self.uninstall(code=None).stdout)
        self.assertIn("A media.db under InstallData cannot be read, so the files that it lists "
                      "remain.", removal)
        self.assertNotIn("The uninstallation is complete", removal)


    def test_commit_asks_before_it_deletes_what_a_rollback_could_not_put_back(self):
        self.install(self.make_media("1.0", files={"readme": "1.0", "conf/a": "1.0"}))
        self.install(self.make_media("1.1", files={"readme": "1.1", "conf/a": "1.1"}))
        (self.target / "conf").chmod(0o555)
        self.manage("Rollback", code=1)
        (self.target / "conf").chmod(0o755)
        copy = f"{self.target}/conf/a"

        silent = self.consetup("--mgt", self.target, "--silentMode",
                               "--var", "Radio_ZORSoftwareMgtCheck.Commit=true", code=1)
        self.assertIn(copy, flat(silent.stdout))
        # The saved folder on its way holds no data.
        self.assertNotRegex(flat(silent.stdout), rf"{re.escape(str(self.target))}/conf[,.]")
        # Quitting keeps them; trying again deletes them.
        for answer, kept in ("1", True), ("2", False):
            asked = self.consetup("--mgt", self.target, "--var",
                                  "Radio_ZORSoftwareMgtCheck.Commit=true",
                                  typed=f"{answer}\n\n", code=None)
            self.assertIn(copy, flat(asked.stdout))
            self.assertEqual((self.target / "InstBkp/1.0/TARGET_PATH.zip").exists(), kept)
        self.assertIn("The installed level is committed", asked.stdout)
        self.assertEqual(asked.returncode, 0, asked.stdout)


    def test_puts_back_the_unchanged_files_of_a_folder_that_was_replaced_by_a_file(self):
        self.install(self.make_media("1.0", files={"readme": "1.0", "bin/tool": "tool",
                                                    "bin/other": "1.0"}))
        for path in (self.target / "bin").iterdir():
            path.unlink()
        (self.target / "bin").rmdir()
        (self.target / "bin").write_text("administrator's")
        before = tree(self.target)
        self.upgrade("1.1", {"readme": "1.1", "bin/tool": "tool", "bin/other": "1.1"})
        self.assertEqual({name: content for name, (kind, content, *_) in tree(self.target).items()
                          if kind == "file"},
                         {"readme": b"1.1", "bin/tool": b"tool", "bin/other": b"1.1"})
        self.assertIn(CHECKED, self.manage("Check1").stdout)
        self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
        self.assertEqual(tree(self.target), before)


    def test_keeps_a_file_that_no_installed_level_can_save(self):
        # Selecting no product, the level has no record of the installed files to save them by.
        self.install(self.make_media("1.0", files={"readme": "1.0"}))
        features = FEATURES.format(variables="", actions="").replace(
            r'<SelectProduct><Item name="CODE\test\Server" value="true"/></SelectProduct>',
            "<SelectProduct/>")
        failed = self.install(self.make_media("1.1", files={"readme": "1.1"}, features=features),
                              code=None)
        self.assertGreater(failed.returncode, 0, failed.stdout)
        self.assertEqual((self.target / "readme").read_text(), "1.0")


    def test_refuses_a_level_that_selects_none_of_the_installed_products(self):
        self.install(self.make_media("1.0"))
        features = FEATURES.format(variables="", actions="").replace(
            r'<SetComponent name="CODE\test\Server" value="true" fixed="true"/>',
            r'<SetComponent name="CODE\test\Server" value="false" fixed="true"/>')
        refused = self.install(self.make_media("1.1", features=features), code=None)
        self.assertGreater(refused.returncode, 0)
        self.assertIn("Level 1.1 of this media selects none of the products that are installed",
                      flat(refused.stdout))
        self.assertEqual((self.target / "readme").read_text(), "1.0")

    def test_refuses_a_lower_level_over_a_higher_one_before_anything_changes(self):
        for mode in "standalone", "standalone_upgrade", "upgrade":
            with self.subTest(mode):
                self.target = self.folder / f"target-{mode}"
                lower, higher = (self.make_media(
                    level, files=files, name=f"{mode}-{level}",
                    media=MEDIA.format(level=level, attributes="").replace(
                        'instMode="standalone_upgrade"', f'instMode="{mode}"'))
                    for level, files in [("1.0", {"readme": "1.0", "dropped": "1.0"}),
                                         ("1.1", {"readme": "1.1"})])
                if mode == "upgrade":
                    self.install(self.make_media("1.0", name=f"{mode}-first"))
                else:
                    self.install(lower)
                self.install(higher)
                before, records = tree(self.target), self.records()
                refused = self.install(lower, code=None)
                self.assertNotEqual(refused.returncode, 0)
                self.assertIn("Test 1.0 is older than the installed level.", refused.stdout)
                self.assertEqual((tree(self.target), self.records()), (before, records))
                self.assertIn(CHECKED, self.manage("Check1").stdout)


if __name__ == "__main__":
    unittest.main()
