"""Listing, checking, committing and rolling back what the real installer has installed."""

import contextlib
import os
import re
import shutil
import signal
import sqlite3
import stat
import struct
import subprocess
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile
from pathlib import Path

from harness import FEATURES, TIMEOUT, InstallerTest, contents, describe, write_files
from resume_test import TRACED, UNDER_TRACE, can_trace

BUNDLE = "linux/Resources.ZORRsc"
CHECKED = "The check found no errors"
COMMITTED = "The installed level is committed"
ROLLED_BACK = "was rolled back"
INCOMPLETE = "The rollback is incomplete"

FILES = {
    "1.0": {"same": "same", "changed": ("1.0", 0o640), "bin/dropped": ("tool", 0o755),
            "late": "old"},
    "1.1": {"same": "same", "changed": ("1.1", 0o444), "new/deep/added": "1.1", "passing": "1.1",
            "late": "old"},
    "1.2": {"same": "same", "changed": "1.2", "new/deep/added": "1.2", "late": "new",
            "conf/extra": "1.2"}}
ENTRIES = {
    "1.0": {"same": "same", "code/changed": "1.0", "dropped": "dropped in 1.1"},
    "1.1": {"same": "same", "code/changed": "1.1", "added": "1.1"},
    "1.2": {"same": "same", "code/changed": "1.2", "added": "1.2"}}


class SoftwareManagementTest(InstallerTest):
    def install_level(self, level, actions="", **options):
        features = FEATURES.format(variables="", actions=actions).replace(
            "</FileAction>", '<Files from="entries" to="linux" bundle="true"/>'
                             '<Files from="cache" doNotCheck="true"/></FileAction>')
        sources = {f"entries/{name}": text for name, text in ENTRIES[level].items()}
        return self.install(self.make_media(level, files=FILES[level], features=features,
                                            sources=sources | {"cache/unchecked": "any"}),
                            **options)

    def install_levels(self, *levels):
        for level in levels:
            self.install_level(level)

    def snapshot(self):
        """The files, the folders that hold them, and the entries of the bundle."""
        files = describe(self.target)
        del files[BUNDLE]
        folders = {path.name for path in self.target.iterdir() if path.is_dir()}
        with tempfile.TemporaryDirectory() as scratch:
            os.chmod(scratch, 0o777)
            self.execute([self.installer / "bin/ZORSysRscCmd", "-u", "--from-file",
                          self.target / BUNDLE, "--to-dir", f"{scratch}/out"])
            return files, folders, contents(Path(scratch, "out"))

    def edit_entries(self, entries):
        """Writes the entries into the bundle as an administrator would, with its tool."""
        tool = self.installer / "bin/ZORSysRscCmd"
        with tempfile.TemporaryDirectory() as scratch:
            os.chmod(scratch, 0o777)
            self.execute([tool, "-u", "--from-file", self.target / BUNDLE, "--to-dir",
                          f"{scratch}/out"])
            write_files(Path(scratch, "out"), entries)
            self.execute([tool, "-p", "-f", "--from-dir", f"{scratch}/out", "--to-file",
                          self.target / BUNDLE])

    def record(self, name):
        return ElementTree.parse(self.target / "InstallData" / name).getroot()

    def test_lists_the_installed_level(self):
        self.install_levels("1.0", "1.1")
        self.manage("Commit")
        output = self.manage("List").stdout
        for text in "Test server", "1.1", str(self.target):
            self.assertIn(text, output)
        self.assertNotIn("ZORInsControler.", output)

    def test_lists_the_identifier_and_whether_the_additional_content_is_installed(self):
        variables = r"""<Text name="ZORRegIdent" value="{ident}" fixed="true"/>
                        <CheckBoxes name="SelectExtraProduct">
                          <All/><CheckBoxItem name="CODE\test\Extra"/></CheckBoxes>"""
        # "!" stands for an installation without an identifier.
        for chosen, ident, listed in ("true", "site-7", "is installed"), ("false", "!", "is not"):
            with self.subTest(chosen=chosen):
                self.target = self.folder / f"target-{chosen}"
                self.install(self.make_media(variables=variables.format(ident=ident), name=chosen),
                             f"SelectExtraProduct.*={chosen}")
                output = self.manage("List").stdout
                self.assertIn(f"The additional content {listed}", output)
                self.assertEqual(re.findall(r"Identifier: \S+", output),
                                 [] if ident == "!" else [f"Identifier: {ident}"])

    def test_check_names_exactly_the_damaged_files(self):
        self.install_level("1.0")
        (self.target / "unchecked").unlink()
        self.assertIn(CHECKED, self.manage("Check1").stdout)

        (self.target / "changed").write_text("1.O")
        (self.target / "bin/dropped").unlink()
        (self.target / "late").unlink()
        os.mkfifo(self.target / "late")
        output = " ".join(self.manage("Check1", code=1).stdout.split())  # Long lines are wrapped.
        self.assertCountEqual(
            re.findall(r'File "[^"]*"[^.]*\.|Cannot \w+ file "[^"]*"', output),
            [f'File "{self.target}/changed" has been modified after the installation.',
             f'File "{self.target}/bin/dropped" does not exist.',
             f'File "{self.target}/late" has been replaced by a named pipe.'])
        self.assertNotIn(CHECKED, output)
        # A file that cannot be read is named with the call and the system's words.
        os.unlink(self.target / "late")
        (self.target / "late").write_text("old")
        if can_trace():
            traced = " ".join(self.execute(
                ["strace", "-f", "-o", os.devnull, "-P", self.target / "late", "-e", "trace=read",
                 "-e", "inject=read:error=EIO", self.installer / "bin/consetup", "--mgt",
                 self.target, "--silentMode", "--var", "Radio_ZORSoftwareMgtCheck.Check1=true"],
                code=1, environment=TRACED).stdout.split())
            self.assertIn(f'Cannot read file "{self.target}/late" (read: Input/output error)',
                          traced)

    def test_check_names_the_files_whose_mode_changed(self):
        self.install_level("1.0")
        changes = {"bin/dropped": (0o4755, " (set-user-ID added)"), "same": (0o700, ""),
                   "late": (0o2644, " (set-group-ID added)")}
        for name, (mode, _) in changes.items():
            os.chmod(self.target / name, mode)
        (self.target / "changed").write_text("1.O")
        os.chmod(self.target / "changed", 0o1640)
        output = " ".join(self.manage("Check1", code=1).stdout.split())  # Long lines are wrapped.
        installed = {"bin/dropped": 0o755, "same": 0o644, "late": 0o644, "changed": 0o640}
        expected = [f'File "{self.target}/{name}" has mode {mode:o}, where {installed[name]:o} '
                    f'was installed{special}.' for name, (mode, special) in changes.items()]
        expected += [f'File "{self.target}/changed" has been modified after the installation.',
                     f'File "{self.target}/changed" has mode 1640, where 640 was installed '
                     '(sticky added).']
        self.assertCountEqual(re.findall(r'File "[^"]*" has [^.]*\.', output), expected)

        for name, mode in installed.items():
            os.chmod(self.target / name, mode)
        # The installer made the folder with 755.
        for mode, special in ((0o1777, " (sticky added)"), (0o700, "")):
            os.chmod(self.target / "bin", mode)
            self.assertIn(f'Folder "{self.target}/bin" has mode {mode:o}, where 755 was installed'
                          f'{special}.', " ".join(self.manage("Check1", code=1).stdout.split()))
        os.chmod(self.target / "bin", 0o755)
        (self.target / "changed").write_text("1.0")
        # A link in a file's place, though what it leads to has the file's content and mode.
        same = self.target / "same"
        shutil.copy2(same, self.folder / "same-copy")
        same.unlink()
        same.symlink_to(self.folder / "same-copy")
        self.assertIn(f'File "{same}" has been replaced by a link.',
                      " ".join(self.manage("Check1", code=1).stdout.split()))
        same.unlink()
        shutil.copy2(self.folder / "same-copy", same)
        self.assertIn(CHECKED, self.manage("Check1").stdout)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setcap"),
                         "giving a file capabilities takes root and setcap (libcap2-bin)")
    def test_check_names_file_capabilities_which_the_installation_never_gives(self):
        self.install(self.make_media("1.0", files={"bin/tool": ("1.0", 0o755)}))
        tool = self.target / "bin/tool"
        subprocess.run(["setcap", "cap_setuid,cap_dac_override+ep", tool], check=True)
        self.assertIn(f'File "{tool}" has file capabilities, which the installation did not give.',
                      " ".join(self.manage("Check1", code=1).stdout.split()))
        # The upgrade writes the file anew, and carries none over.
        self.install(self.make_media("1.1", files={"bin/tool": ("1.1", 0o755)}))
        self.assertIn(CHECKED, self.manage("Check1").stdout)

    def test_check_names_a_mode_that_an_earlier_installer_recorded_but_installs_no_more(self):
        self.install_level("1.0")
        database = next(self.target.glob("InstallData/1.0/**/media.db"))
        reasons = {0o4777: "lets other users change a set-id file",
                   0o2775: "lets other users change a set-id file",
                   0o666: "lets every user change the file"}
        for mode, reason in reasons.items():
            with self.subTest(mode=f"{mode:o}"):
                # Written as the earlier build recorded and gave it.
                with contextlib.closing(sqlite3.connect(database)) as rows, rows:
                    rows.execute("UPDATE Files SET mode = ? WHERE dest = 'bin/dropped'",
                                 (int(f"{mode:o}"),))
                os.chmod(self.target / "bin/dropped", mode)
                output = " ".join(self.manage("Check1", code=1).stdout.split())
                self.assertEqual(re.findall(r'File "[^"]*" has [^.]*\.', output), [
                    f'File "{self.target}/bin/dropped" has mode {mode:o}, which {reason}.'])
        os.chmod(self.target / "bin/dropped", 0o4755)
        self.assertIn('has mode 4755, where 666 was installed (set-user-ID added).',
                      " ".join(self.manage("Check1", code=1).stdout.split()))

    def test_check_names_a_folder_replaced_by_a_link_and_checks_the_files_where_it_leads(self):
        self.install_level("1.0")
        # The administrator moves a folder to another disk and links it back.
        folder, moved = self.target / "bin", self.folder / "other-disk-bin"
        shutil.move(folder, moved)
        folder.symlink_to(moved)
        # Each line names its entries in quotes, which may hold dots.
        lines = r'(?:Folder|File) "[^"]*"(?:[^."]|"[^"]*")*\.'
        output = " ".join(self.manage("Check1", code=1).stdout.split())  # Long lines are wrapped.
        self.assertEqual(re.findall(lines, output), [
            f'Folder "{folder}" has been replaced by a link to "{moved}"; the files below it were '
            'checked where it leads.'])
        os.chmod(moved / "dropped", 0o700)
        self.assertIn(f'File "{folder}/dropped" has mode 700, where 755 was installed.',
                      " ".join(self.manage("Check1", code=1).stdout.split()))
        os.chmod(moved / "dropped", 0o755)
        folder.unlink()
        shutil.move(moved, folder)
        self.assertIn(CHECKED, self.manage("Check1").stdout)
        # The uninstallation removes the files where the link leads, and leaves the link.
        shutil.move(folder, moved)
        folder.symlink_to(moved)
        self.assertIn("The uninstallation is complete", self.uninstall().stdout)
        self.assertTrue(folder.is_symlink())
        self.assertEqual(list(moved.iterdir()), [])

    def test_upgrade_and_rollback_give_a_file_whose_mode_alone_changed_the_mode_of_its_level(self):
        for level, mode in ("1.0", 0o644), ("1.1", 0o4755):
            self.install(self.make_media(level, files={"tool": ("same", mode)}))
            self.assertEqual(stat.S_IMODE((self.target / "tool").stat().st_mode), mode)
            self.assertIn(CHECKED, self.manage("Check1").stdout)
        self.manage("Rollback")
        self.assertEqual(stat.S_IMODE((self.target / "tool").stat().st_mode), 0o644)
        self.assertIn(CHECKED, self.manage("Check1").stdout)

    def test_check_reads_each_entry_of_the_bundle_and_says_what_it_cannot_check(self):
        entries = {"kept": "kept entry content", "code/changed": "changed entry content",
                   "dropped": "dropped entry content"}
        features = FEATURES.format(variables="", actions="").replace(
            "</FileAction>", '<Files from="entries" to="linux" bundle="true"/>'
                             '<Files from="cache" doNotCheck="true"/></FileAction>')
        self.install(self.make_media(features=features, sources={
            **{f"entries/{name}": text for name, text in entries.items()},
            "cache/unchecked": "any"}))
        bundle = self.target / BUNDLE
        pristine = bundle.read_bytes()
        not_checked = ["Files not checked, as the media exempts them (doNotCheck): 1.",
                       "Entries of the resource bundle checked for their content only, as a "
                       "bundle keeps no modes: 3."]

        def check(code, read=True):
            output = " ".join(self.manage("Check1", code=code).stdout.split())
            self.assertIn(not_checked[0], output)
            # Entries of a bundle that cannot be read are not said to be checked.
            self.assertEqual(not_checked[1] in output, read, output)
            return re.findall(r'(?:Entry|The bundle|Cannot open the bundle) "[^"]*"'
                              r'(?: of the bundle "[^"]*")?[^.]*', output)

        self.assertEqual(check(0), [])

        # Stored bytes that no longer match the checksum that the index holds for them.
        damaged = bytearray(pristine)
        secable_part = struct.unpack_from("<q", damaged, 4)[0]
        place = damaged.index(b"kept entry content", 28, secable_part)
        damaged[place] ^= 0xFF
        bundle.write_bytes(damaged)
        where = f'of the bundle "{bundle}"'
        self.assertEqual(check(1), [f'Entry "kept" {where} is damaged: its stored data cannot be '
                                    'read or does not match its checksum'])

        # A bundle made anew by its tool, with a checksum that matches the changed entry.
        unpacked = self.folder / "unpacked"
        tool = self.installer / "bin/ZORSysRscCmd"
        bundle.write_bytes(pristine)
        self.execute([tool, "-u", "--from-file", bundle, "--to-dir", unpacked])
        (unpacked / "code/changed").write_text("TAMPERED")
        (unpacked / "dropped").unlink()
        (unpacked / "code/unknown").write_text("no level's")
        self.execute([tool, "-p", "-f", "--from-dir", unpacked, "--to-file", bundle])
        self.assertCountEqual(check(1), [
            f'Entry "code/changed" {where} has been modified after the installation',
            f'Entry "dropped" {where} does not exist',
            f'Entry "code/unknown" {where} was installed by no level of the installation'])

        # Whatever stands in the bundle's place, an intact copy behind a link included.
        bundle.write_bytes(pristine)
        copy = self.folder / "copy.ZORRsc"
        shutil.copy(bundle, copy)
        not_read = ", so its entries were not checked"
        for replace, finding in [
                (lambda: None, f'The bundle "{bundle}" does not exist'),
                (lambda: bundle.write_bytes(b"1004 not a bundle"),
                 f'Cannot open the bundle "{bundle}": its header or index is damaged or cut short'
                 f' (17 bytes){not_read}'),
                (lambda: bundle.symlink_to(copy),
                 f'The bundle "{bundle}" has been replaced by a link{not_read}'),
                (lambda: bundle.mkdir(),
                 f'The bundle "{bundle}" has been replaced by a folder{not_read}'),
                (lambda: os.mkfifo(bundle), f'The bundle "{bundle}" has been replaced by '
                                            f'something that is not a file{not_read}')]:
            with self.subTest(finding):
                if bundle.is_dir() and not bundle.is_symlink():
                    bundle.rmdir()
                else:
                    bundle.unlink(missing_ok=True)
                replace()
                self.assertEqual(check(1, read=False), [finding])

    def damage_entry(self, bundle, name, content):
        """Flips a stored byte of the entry `name`, which holds `content` raw."""
        pristine = bundle.read_bytes()
        secable_part = struct.unpack_from("<q", pristine, 4)[0]
        place = pristine.find(content, 28, secable_part)
        told = []
        while place != -1:
            damaged = bytearray(pristine)
            damaged[place] ^= 0xFF
            bundle.write_bytes(damaged)
            unpacking = self.execute([self.installer / "bin/ZORSysRscCmd", "-u", "--from-file",
                                      bundle, "--to-dir",
                                      Path(tempfile.mkdtemp(dir=self.folder)) / "unpacked"],
                                     code=None)
            if f"Cannot unpack '{name}'" in unpacking.stdout:
                return
            told.append(unpacking.stdout)
            place = pristine.find(content, place + 1, secable_part)
        self.fail(f"no stored byte of {name}: {told}")

    def test_files_that_a_marker_file_keeps_out_of_the_bundle_are_not_recorded(self):
        # It covers the bundle's top folder, and so keeps out the files of its code folder.
        marker = self.folder / "marker.xml"
        marker.write_text("<a><b><filter relativepath='' excluded=''/></b></a>")
        run = self.install_level("1.0", environment={"VEKBundleFMPath": str(marker)})
        entries = lambda level: {name: text.encode() for name, text in ENTRIES[level].items()}
        self.assertEqual(self.snapshot()[2], {name: text for name, text in entries("1.0").items()
                                              if not name.startswith("code/")}, run.stdout)
        self.assertIn(CHECKED, self.manage("Check1").stdout)
        # The next level finds no installed entry to save or to replace.
        self.install_level("1.1")
        self.assertEqual(self.snapshot()[2], entries("1.1"))
        self.assertIn(CHECKED, self.manage("Check1").stdout)
        self.manage("Rollback")
        self.assertIn(CHECKED, self.manage("Check1").stdout)
        self.assertIn("The uninstallation is complete", self.uninstall().stdout)

    def test_an_upgrade_whose_marker_file_keeps_out_the_copy_of_an_entry_says_so(self):
        marker = self.folder / "marker.xml"
        marker.write_text("<a><b><filter relativepath='' excluded=''/></b></a>")
        self.install_level("1.0")
        # A rollback gives the saved entries back.
        run = self.install_level("1.1", environment={"VEKBundleFMPath": str(marker)}, code=3)
        self.assertIn(f'Failed to back up entry "code/changed" of the bundle "{self.target}/'
                      f'{BUNDLE}": the marker file that VEKBundleFMPath names keeps it out of '
                      f'"{self.target}/InstBkp/1.0/Resources.ZORRsc"', run.stdout)
        self.manage("Rollback")
        self.assertIn(CHECKED, self.manage("Check1").stdout)

    def test_upgrade_refuses_to_carry_over_or_save_a_damaged_entry_of_the_bundle(self):
        self.install_levels("1.0", "1.1")  # Makes the media of both levels.
        cases = [("same", b"same", "media-1.1/1", "keeps it as it is"),
                 ("code/changed", b"1.0", "media-1.1/1", "replaces it, which saves it first"),
                 ("dropped", b"dropped in", "media-1.1/1", "saves it before it replaces or removes it")]
        for name, content, media, fate in cases:
            with self.subTest(name, media=media):
                self.target = self.folder / f"target-{name.replace('/', '-')}"
                self.install(self.folder / "media-1.0/1")
                bundle = self.target / BUNDLE
                self.damage_entry(bundle, name, content)
                self.assertIn(f'Entry "{name}" of the bundle "{bundle}" is damaged',
                              " ".join(self.manage("Check1", code=1).stdout.split()))
                before = describe(self.target), bundle.read_bytes()
                output = " ".join(self.install(self.folder / media, code=3).stdout.split())
                self.assertIn(f'Entry "{name}" of the bundle "{bundle}" is damaged: its stored '
                              f"data cannot be read or does not match its checksum, and this "
                              f"level {fate}, so nothing was changed. Restore the bundle from "
                              "your own backup", output)
                self.assertNotIn("Unhandled exception", output)
                self.assertEqual((describe(self.target), bundle.read_bytes()), before)

    def test_a_damaged_list_of_a_bundle_folder_is_named_before_an_upgrade_changes_anything(self):
        self.install_levels("1.0", "1.1")  # Makes the media of both levels.
        self.target = self.folder / "damaged"
        self.install(self.folder / "media-1.0/1")
        bundle = self.target / BUNDLE
        # Readers never use the lists of the folders' names; the writer that adds an entry does.
        damaged = bytearray(bundle.read_bytes())
        lists, index = struct.unpack_from("<qq", damaged, 12)
        damaged[lists + 4] ^= 0x5D
        bundle.write_bytes(damaged)
        self.assertIn(f'bundle "{bundle}"', " ".join(self.manage("Check1", code=1).stdout.split()))
        before = describe(self.target), bundle.read_bytes()
        output = " ".join(self.install(self.folder / "media-1.1/1", code=3).stdout.split())
        self.assertRegex(output, f'The bundle "{re.escape(str(bundle))}", which holds the entry '
                                 '"[^"]+", is damaged: its index or the list of a folder\'s '
                                 "entries cannot be read or does not match its checksum, and this "
                                 "level [^.]*, so nothing was changed.")
        self.assertIn("so nothing was changed", output)
        self.assertNotRegex(output, "0x[0-9a-f]{8}|Unhandled exception")
        self.assertEqual((describe(self.target), bundle.read_bytes()), before)

    def test_a_bundle_whose_working_name_is_taken_is_refused_before_anything_changes(self):
        blocked = "is taken by a folder of "
        way_out = "move it away, then {}."
        without_entries = FEATURES.format(variables="", actions="")
        # Each writes the bundle: the file action, the removal of entries that the level drops, and
        # the removal when no file action of the level runs in an upgrade.
        self.install_levels("1.0", "1.1")  # Makes the media of both levels.
        upgrades = {"entries": lambda: self.install(self.folder / "media-1.1/1", code=3),
                    "dropped": lambda: self.install(self.make_media(
                        "1.1", files=FILES["1.1"], features=without_entries, name="dropped"),
                        code=3),
                    "no file action": lambda: self.install(self.make_media(
                        "1.1", files=FILES["1.1"], name="no-file-action",
                        features=without_entries.replace(' whenUpgrade="normal"', "")), code=3),
                    "rollback": lambda: self.manage("Rollback", code=1)}
        for case, run in upgrades.items():
            with self.subTest(case):
                self.target = self.folder / f"target-{case}"
                for level in ("1.0", "1.1") if case == "rollback" else ("1.0",):
                    self.install(self.folder / f"media-{level}/1")
                bundle = self.target / BUNDLE
                working = bundle.parent / f"~{bundle.name}.new"
                working.mkdir()
                if case == "entries":  # The check names what the upgrade would stop at.
                    self.assertIn(f'"{working}", the name that its writer works under, {blocked}',
                                  " ".join(self.manage("Check1", code=1).stdout.split()))
                before = describe(self.target), bundle.read_bytes()
                output = " ".join(run().stdout.split())
                self.assertIn(f'The bundle "{bundle}" cannot be written: "{working}", the name that '
                              f"its writer works under, {blocked}", output)
                self.assertIn(way_out.format("roll back again (-Rollback)" if case == "rollback"
                                             else "run the installer again"), output)
                self.assertNotIn("Unhandled exception", output)
                self.assertNotRegex(output, "0x[0-9a-f]{8}")
                self.assertEqual((describe(self.target), bundle.read_bytes()), before)
                working.rmdir()
        # A removal from the bundle that fails for another reason fails the upgrade, naming it.
        self.target = self.folder / "target-no file action"
        os.chmod(self.target / "linux", 0o555)
        resumed = {"ZORAdmPopupValue_ZORInsControler_IncompleteInstall": "2"}
        output = " ".join(self.install(self.folder / "media-no-file-action/1", code=3,
                                       environment=resumed).stdout.split())
        os.chmod(self.target / "linux", 0o755)
        self.assertIn(f"{self.target / 'linux/dropped'}", output)
        # The same media finishes the upgrade once the way is clear, and the rollback goes.
        self.target = self.folder / "target-entries"
        self.install(self.folder / "media-1.1/1", environment=resumed)
        self.assertIn(CHECKED, self.manage("Check1").stdout)
        self.target = self.folder / "target-rollback"
        self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)

    def test_what_a_killed_writer_left_beside_the_bundle_goes_with_a_rollback_or_uninstallation(self):
        # A level that changes no entry, so that the rollback writes no bundle.
        self.install_level("1.0")
        before = self.snapshot()
        features = FEATURES.format(variables="", actions="").replace(
            "</FileAction>", '<Files from="entries" to="linux" bundle="true"/></FileAction>')
        sources = {f"entries/{name}": text for name, text in ENTRIES["1.0"].items()}
        self.install(self.make_media("1.1", files=FILES["1.1"], features=features, sources=sources))
        # A writer killed before its rename leaves its file, which nobody holds, at its working name.
        working = self.target / "linux/~Resources.ZORRsc.new"
        working.write_bytes(b"1004 cut short")
        self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
        self.assertFalse(working.exists())
        self.assertEqual(self.snapshot(), before)
        working.write_bytes(b"1004 cut short")
        self.assertIn("The uninstallation is complete", self.uninstall().stdout)
        self.assertEqual(contents(self.target), {})

    def test_a_bundle_that_holds_an_entry_no_level_installed_stays_whole_at_the_uninstallation(
            self):
        self.install_level("1.0")
        bundle = self.target / BUNDLE
        self.edit_entries({"code/own": "the administrator's"})
        edited = self.snapshot()[2]
        self.assertIn(f'Entry "code/own" of the bundle "{bundle}" was installed by no level',
                      " ".join(self.manage("Check1", code=1).stdout.split()))
        told = " ".join(self.uninstall().stdout.split())
        self.assertIn(f'The bundle "{bundle}" stays whole, as it holds 1 entry that no level of the '
                      "installation installed: code/own.", told)
        self.assertIn(f"1 file stays, as the administrator's: {bundle}.", told)
        self.assertEqual(list(contents(self.target)), [BUNDLE])
        self.assertEqual(self.snapshot()[2], edited)

    def test_a_rollback_names_the_entry_of_the_bundle_that_no_level_installed_as_kept(self):
        self.install_levels("1.0", "1.1")
        bundle = self.target / BUNDLE
        self.edit_entries({"code/own": "the administrator's"})
        rolled_back = " ".join(self.manage("Rollback").stdout.split())
        self.assertIn(ROLLED_BACK, rolled_back)
        self.assertIn(f'The bundle "{bundle}" keeps 1 entry that no level of the installation '
                      "installed: code/own.", rolled_back)
        self.assertEqual(self.snapshot()[2]["code/own"], b"the administrator's")

    def test_an_uninstallation_that_cannot_remove_the_bundle_folder_fails_and_is_made_again(self):
        self.install_levels("1.0", "1.1")
        folder = self.target / "linux"
        failed = self.execute(["strace", "-f", "-o", os.devnull, "-P", folder,
                               "-e", "trace=unlinkat,rmdir", "-e", "inject=unlinkat,rmdir:error=EIO",
                               self.installer / "bin/consetup", "--uninst", self.target],
                              code=3, environment={"ZORAdmInstQuietMode": "1", **UNDER_TRACE})
        told = " ".join(failed.stdout.split())
        self.assertIn(f"could not be deleted and remains: {folder}", told)
        self.assertNotIn("as the administrator's", told)
        # The records stay for the next run, which finishes.
        self.assertIn("Test 1.1", self.manage("List").stdout)
        self.assertIn("The uninstallation is complete", self.uninstall().stdout)
        self.assertEqual(contents(self.target), {})

    def test_commit_and_rollback_wait_until_the_programs_of_the_installation_stop(self):
        server = Path("/bin/sleep").read_bytes()
        script = "#!/bin/sh\nsleep \"$1\"\n"
        for level in "1.0", "1.1":
            self.install(self.make_media(level, files={"bin/pellum-daemon": (server, 0o755),
                                                       "bin/pellum-start": (script, 0o755),
                                                       "version": level}))
        linked = self.folder / "linked"
        linked.symlink_to(self.target)
        before = describe(self.target), sorted(p.name for p in (self.target / "InstallData").iterdir())
        quit_preset = {"ZORAdmPopupValue_ZORInsControler_ZORRunningProcesses": "1"}
        # A program, or a script whose interpreter runs it, started from its own copy as a service
        # would be, so that nothing here is its parent; the operation names the target directly or
        # through a link, and a silent one without a preset stops too, as nobody can end them.
        for name in "pellum-daemon", "pellum-start":
            program = self.start([self.target / "bin" / name, "60"], stdout=subprocess.DEVNULL)
            self.addCleanup(program.wait)
            self.addCleanup(program.kill)
            for operation, target, preset in [("Rollback", self.target, quit_preset),
                                              ("Commit", self.target, quit_preset),
                                              ("Rollback", linked, quit_preset),
                                              ("Commit", linked, {})]:
                with self.subTest(name, operation=operation, target=target, preset=bool(preset)):
                    run = self.consetup("--mgt", target, "--silentMode", "--var",
                                        f"Radio_ZORSoftwareMgtCheck.{operation}=true",
                                        environment=preset, code=1)
                    output = " ".join(run.stdout.split())
                    self.assertIn("Programs are still running", output)
                    self.assertIn(f"{name} (process {program.pid}): "
                                  f"{self.target}/bin/{name}", output)
                    self.assertEqual((describe(self.target), sorted(
                        p.name for p in (self.target / "InstallData").iterdir())), before)
            program.kill()
            program.wait(timeout=TIMEOUT)
        self.manage("Rollback")
        self.assertEqual((self.target / "version").read_text(), "1.0")

    def test_finds_a_script_wherever_its_interpreter_puts_it_on_the_command_line(self):
        bin_folder = self.target / "bin"
        elsewhere = self.folder / "elsewhere"
        waiting = 'import os, time\nopen(os.environ["READY"], "w").close()\ntime.sleep(60)\n'
        for folder in bin_folder, elsewhere:
            write_files(folder, {
                "pellum-daemon": ("#!/usr/bin/python3\n" + waiting, 0o755),
                "pellum-index": ("#!/usr/bin/env -S python3 -W ignore\n" + waiting, 0o755),
                "pellum-start": ('#!/bin/sh -e\n: >"$READY"\nsleep 60\n', 0o755),
                "unlisted": ("#!/usr/bin/python3\n" + waiting, 0o755)})
        names = {f"ZORNotProcessCheck{number}": name for number, name in
                 enumerate(["pellum-daemon", "pellum-index", "pellum-start"], 1)}
        python, daemon = "/usr/bin/python3", bin_folder / "pellum-daemon"
        for command, folder, found in [
                ([python, daemon], self.folder, True),
                ([python, "-u", "-O", daemon], self.folder, True),
                ([python, "-W", "ignore", daemon], self.folder, True),
                ([python, "-X", "dev", "-W", "ignore", daemon, "-W", "x"], self.folder, True),
                ([python, "-W", "ignore", "pellum-daemon"], bin_folder, True),
                ([python, "-X", "dev", "bin/pellum-daemon"], self.target, True),
                ([bin_folder / "pellum-index"], self.folder, True),
                (["/bin/sh", "-e", bin_folder / "pellum-start"], self.folder, True),
                ([bin_folder / "pellum-start"], self.folder, True),
                ([python, "-W", "ignore", elsewhere / "pellum-daemon", self.target],
                 self.folder, False),
                ([python, "-W", "ignore", "pellum-daemon"], elsewhere, False),
                ([elsewhere / "pellum-index"], self.folder, False),
                ([python, "-X", "dev", bin_folder / "unlisted"], self.folder, False)]:
            with self.subTest(command=[str(part) for part in command], folder=folder):
                ready = self.folder / "ready"
                ready.unlink(missing_ok=True)
                program = self.start(command, environment={"READY": str(ready)}, cwd=folder,
                                     stdout=subprocess.DEVNULL)
                self.addCleanup(program.wait)
                self.addCleanup(program.kill)
                for _ in range(TIMEOUT * 10):
                    if ready.exists() or program.poll() is not None:
                        break
                    time.sleep(0.1)
                self.assertTrue(ready.exists(), "the program did not start")
                run = self.execute([self.installer / "bin/ZORAdmProcessesMgt", self.target],
                                   environment=names, code=1 if found else 0)
                if found:
                    self.assertIn(f"(process {program.pid}): {self.target}/bin/", run.stdout)
                elif can_trace():
                    # A list of processes that cannot be read whole tells nothing.
                    run = self.execute(["strace", "-o", os.devnull, "-e", "trace=getdents64",
                                        "-e", "inject=getdents64:error=EIO",
                                        self.installer / "bin/ZORAdmProcessesMgt", self.target],
                                       environment=names | UNDER_TRACE, code=2)
                    self.assertIn("Cannot read the list of processes in /proc: Input/output error",
                                  run.stdout)
                program.kill()
                program.wait(timeout=TIMEOUT)

    def test_silent_operations_print_their_outcome_and_exit_by_it(self):
        self.install_level("1.0")
        for damage, operation, code, told in [
                (False, "Check1", 0, CHECKED),
                (False, "Commit", 0, "There is nothing to commit"),
                (False, "Rollback", 1, "There is no earlier level to roll back to."),
                (True, "Check1", 1, f'File "{self.target}/changed" has been modified')]:
            with self.subTest(operation, damage=damage):
                if damage:
                    (self.target / "changed").write_text("1.O")
                run = self.consetup("--mgt", self.target, "--silentMode", "--var",
                                    f"Radio_ZORSoftwareMgtCheck.{operation}=true", code=code)
                self.assertIn(told, " ".join(run.stdout.split()))

    def test_quitting_at_the_result_keeps_the_outcome_of_the_operation(self):
        self.install_level("1.0")
        for code in 0, 1:
            with self.subTest(code=code):
                if code:
                    (self.target / "changed").write_text("1.O")
                self.manage("Check1", typed="!q\n1\n", code=code)

    def test_check_on_workers_reports_as_one_thread_does(self):
        files = {f"part{number % 7}/file{number}": str(number) for number in range(600)}
        self.install(self.make_media(files=files))
        damaged = []
        for number in range(3, 600, 41):
            path = self.target / f"part{number % 7}/file{number}"
            if number % 4 == 0:
                path.write_text("changed")
                damaged.append(f'File "{path}" has been modified after the installation.')
                continue
            path.unlink()
            if number % 4 == 1:
                damaged.append(f'File "{path}" does not exist.')
                continue
            path.mkdir() if number % 4 == 2 else os.mkfifo(path)
            kind = "a folder" if number % 4 == 2 else "a named pipe"
            damaged.append(f'File "{path}" has been replaced by {kind}.')

        def check(workers):
            output = self.manage("Check1", code=1,
                                 environment={"ZORAdmInstWorkerCount": workers}).stdout
            log = max(self.target.glob("InstallData/log/*/Errors.log"), key=os.path.getmtime)
            return (re.findall(r'File "[^"]*"[^.]*\.', " ".join(output.split())),  # Wrapped.
                    re.findall(r'File ".*', log.read_text()))

        # One thread reports in the order of the records, which the log shares.
        alone = check("1")
        self.assertCountEqual(alone[0], damaged)
        self.assertEqual(alone[1], alone[0])
        self.assertEqual(check("8"), alone)

    def test_rollback_on_workers_gives_back_what_one_thread_does(self):
        def level(text):
            return {f"part{number % 7}/file{number}": (f"{text} {number}" * (number % 50 + 1),
                                                       (0o600 + number % 0o100) & ~0o002)
                    for number in range(600)}

        self.install(self.make_media("1.0", files=level("1.0")))
        self.install(self.make_media("1.1", files=level("1.1")))
        archive = self.target / "InstBkp/1.0/TARGET_PATH.zip"
        with zipfile.ZipFile(archive) as listing:
            entries = [entry for entry in listing.infolist() if not entry.is_dir()]
        # Entries whose content no longer matches its CRC, spread over the archive, and a folder of
        # the administrator's in a file's place, which the engine thread refuses itself while the
        # workers still write the damaged file before it.
        middle = len(entries) // 2
        damaged = entries[40:middle - 1:97] + [entries[middle - 1]] + entries[middle + 40::97]
        with open(archive, "r+b") as content:
            for entry in damaged:
                content.seek(entry.header_offset + 26)
                name_size, extra_size = struct.unpack("<HH", content.read(4))
                content.seek(entry.header_offset + 30 + name_size + extra_size + 1)
                byte = content.read(1)[0]
                content.seek(-1, os.SEEK_CUR)
                content.write(bytes([byte ^ 0xFF]))
        occupied = self.target / entries[middle].filename
        occupied.unlink()
        occupied.mkdir()
        (occupied / "mine").write_text("mine")
        shutil.copytree(self.target, self.folder / "upgraded")

        def rollback(workers):
            """What the rollback reported, in its order, and the files that it gave back."""
            shutil.rmtree(self.target)
            shutil.copytree(self.folder / "upgraded", self.target)
            output = self.manage("Rollback", code=1,
                                 environment={"ZORAdmInstWorkerCount": workers}).stdout
            self.assertEqual((occupied / "mine").read_text(), "mine")
            told = re.findall(r"(\S+) could not be restored", " ".join(output.split()))
            given_back = {name: described for name, described in describe(self.target).items()
                          if str(self.target / name) not in told}
            del given_back[str((occupied / "mine").relative_to(self.target))]
            return told, given_back

        alone = rollback("1")
        self.assertCountEqual(alone[0], [str(self.target / entry.filename)
                                         for entry in damaged + [entries[middle]]])
        self.assertEqual(alone[1], {
            name: (content.encode(), stat.S_IFREG | mode,
                   int((self.source("1.0") / "files" / name).stat().st_mtime))
            for name, (content, mode) in level("1.0").items()
            if str(self.target / name) not in alone[0]})
        self.assertEqual(rollback("8"), alone)

    def test_rollback_gives_back_the_earlier_tree(self):
        self.install_level("1.0")
        before = self.snapshot()
        for upgrades in ["1.1"], ["1.1", "1.2"]:
            with self.subTest(upgrades):
                self.install_levels(upgrades[0])
                # Between the upgrades, the administrator writes a file of her own where the next
                # level ships one, and edits an installed file.
                mine = {"conf/extra": b"mine", "changed": b"edited at 1.1"}
                # And she edits an entry of the bundle that the earlier level lacks, and one that
                # it has.
                my_entries = {"added": b"my added", "code/changed": b"my changed"}
                if upgrades[1:]:
                    write_files(self.target, mine)
                    self.edit_entries(my_entries)
                    self.install_levels(*upgrades[1:])
                rolled_back = " ".join(self.manage("Rollback").stdout.split())
                self.assertIn(ROLLED_BACK, rolled_back)
                files, folders, entries = self.snapshot()
                if upgrades[1:]:
                    self.assertEqual(files.pop("conf/extra")[0], b"mine")
                    folders.remove("conf")
                    self.assertEqual(entries.pop("added"), my_entries["added"])
                    for told, text in ((rf'"{self.target}/changed"', mine["changed"]),
                                       ('Entry "code/changed" of the bundle "[^"]+"',
                                        my_entries["code/changed"])):
                        kept = re.search(told + '[^"]*kept as "([^"]+)"', rolled_back)
                        self.assertIsNotNone(kept, rolled_back)
                        self.assertEqual(Path(kept[1]).read_bytes(), text)
                        self.assertTrue(Path(kept[1]).is_relative_to(self.target / "InstallData/log"))
                self.assertEqual((files, folders, entries), before)
                self.assertEqual(list(self.target.glob("InstallData/*1.[12]")), [])
                checked = " ".join(self.manage("Check1", code=1 if upgrades[1:] else 0).stdout.split())
                if upgrades[1:]:
                    self.assertRegex(checked, 'Entry "added" of the bundle "[^"]+" was installed by no level')
                else:
                    self.assertIn(CHECKED, checked)
            shutil.rmtree(self.folder / "media-1.1")

    def test_rollback_ends_at_the_committed_level(self):
        self.install_level("1.0")
        # Her edit of an entry that the upgrade replaces lives on only in its backups.
        self.edit_entries({"code/changed": b"mine at 1.0"})
        self.install_level("1.1")
        told = " ".join(self.manage("Commit").stdout.split())
        self.assertIn(COMMITTED, told)
        kept = re.findall(r'Entry "([^"]+)" of the resource bundle[^"]*kept as "([^"]+)"', told)
        self.assertEqual([name for name, _ in kept], ["code/changed"], told)
        kept = Path(kept[0][1])
        self.assertEqual(kept.read_bytes(), b"mine at 1.0")
        self.assertTrue(kept.is_relative_to(self.target / "InstallData/log"))
        self.assertEqual(self.record("Installed.cmp").get("committed"), "1.1")
        self.assertEqual(self.record("InstallData.1.0").get("complete"), "false")
        self.assertEqual(self.record("InstallData.1.1").get("complete"), "true")
        for gone in "InstBkp", "InstallData/1.0":
            self.assertFalse((self.target / gone).exists(), gone)
        committed = self.snapshot()
        self.assertNotIn(ROLLED_BACK, self.manage("Rollback", code=1).stdout)
        self.assertEqual(self.snapshot(), committed)

        self.install_level("1.2")
        self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
        self.assertEqual(self.snapshot(), committed)
        self.assertEqual(self.record("Installed.cmp").get("committed"), "1.1")
        self.assertIn(f'is kept as "{kept}"', " ".join(self.uninstall().stdout.split()))
        self.assertEqual(kept.read_bytes(), b"mine at 1.0")

    def test_refuses_what_cannot_be_committed_or_rolled_back(self):
        def refusal(operation, code=1):
            """What a silent and an interactive run said, with the long lines unwrapped."""
            told = ""
            for silent in ["--silentMode"], []:
                run = self.consetup("--mgt", self.target, *silent, "--var",
                                    f"Radio_ZORSoftwareMgtCheck.{operation}=true", code=code,
                                    typed="\n")
                told += " ".join(run.stdout.split())
            return told

        self.install(self.make_media("1.0"))
        # Nothing to delete is not a failure, and neither is a level that is committed already:
        # a script gets what it asked for.
        self.assertIn("nothing to commit: the installation keeps no backup", refusal("Commit", 0))
        self.assertIn("no earlier level to roll back to", refusal("Rollback"))
        fix = self.make_media("1.0.1")
        told = "Level 1.0.1 is a fix for a single level, which cannot be committed"
        self.assertIn(told, self.install(
            fix, environment={"ZORAdmInstDebugEverything": "1"}).stdout)
        self.assertTrue(any(told in log.read_text()
                            for log in self.target.glob("InstallData/log/*/Everything.log")))
        self.assertIn("a fix for a single level, which cannot be committed", refusal("Commit"))
        # Installed first, it has nothing to commit.
        first, self.target = self.target, self.folder / "fix"
        self.assertNotIn(told, self.install(fix).stdout)
        self.assertIn("nothing to commit", refusal("Commit", 0))
        self.target = first
        self.install(self.make_media("1.1"))
        self.assertIn(COMMITTED, refusal("Commit", 0))
        self.assertIn("committed already", refusal("Commit", 0))
        self.assertIn("committed and cannot be rolled back", refusal("Rollback"))
        self.assertEqual(contents(self.target), {"readme": b"1.1"})

    def test_commit_that_cannot_delete_fails_the_run_and_the_next_run_completes_it(self):
        self.install_levels("1.0", "1.1")
        (self.target / "InstBkp/1.0").chmod(0o555)
        self.assertNotIn(COMMITTED, self.manage("Commit", code=1).stdout)
        self.assertEqual(self.record("Installed.cmp").get("committed"), "1.1")
        refused = self.manage("List", code=None)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn("The commit of level 1.1", " ".join(refused.stdout.split()))
        (self.target / "InstBkp/1.0").chmod(0o755)
        self.manage("List")
        self.assertFalse((self.target / "InstBkp").exists())
        self.assertEqual(self.record("InstallData.1.0").get("complete"), "false")
        self.assertNotIn(ROLLED_BACK, self.manage("Rollback", code=1).stdout)

    def test_killed_rollback_is_taken_back_and_made_again(self):
        self.install_level("1.0", f"""<LaunchAppAction id="Kill" whenFirstInstall="never"
            whenUpgrade="atTheEnd" exe="/bin/sh" wait="true" forceOSBitMode="64"
            arguments='-c "mkdir {self.folder}/killed &amp;&amp; kill -9 $PPID; true"'/>""")
        before = self.snapshot()
        self.install_level("1.1")
        self.manage("Rollback", code=-signal.SIGKILL)

        # Taken back by the first run, it refuses the others until it is made again.
        self.assertIn("Roll back again (-Rollback) before anything else",
                      self.manage("Commit", code=1).stdout)
        refused = self.install_level("1.2", code=None)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn("Make it again before anything else", refused.stdout)
        self.assertTrue((self.target / "InstBkp").exists())
        self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
        self.assertEqual(self.snapshot(), before)
        for leftover in "InstallData/*1.1", "InstallData/rollback*":
            self.assertEqual(list(self.target.glob(leftover)), [])

    def test_damaged_backups_are_reported_and_kept(self):
        def cut(path):
            os.truncate(path, 40)

        def add_escaping_entry(path):
            with zipfile.ZipFile(path, "a") as archive:
                archive.writestr("../escaped", "text")

        self.install_levels("1.0", "1.1")
        shutil.copytree(self.target, self.folder / "upgraded")
        for name, damage in [("InstBkp/1.0/TARGET_PATH.zip", cut),
                             ("InstBkp/1.0/TARGET_PATH.zip", add_escaping_entry),
                             ("InstBkp/1.0/Resources.ZORRsc", cut),
                             ("InstBkp", shutil.rmtree),
                             ("InstallData/1.0/CODE/test/root.media/media.db", os.unlink)]:
            with self.subTest(name=name, damage=damage.__name__):
                shutil.rmtree(self.target)
                shutil.copytree(self.folder / "upgraded", self.target)
                damage(self.target / name)
                self.assertIn(INCOMPLETE, self.manage("Rollback", code=1).stdout)
                self.assertEqual((self.target / "InstBkp/1.0/TARGET_PATH.zip").exists(),
                                 name != "InstBkp")
                self.assertTrue((self.target / "same").exists())
                self.assertFalse((self.folder / "escaped").exists())

    @unittest.skipUnless(can_trace() or os.environ.get("CI") == "true",
                         "this machine does not let processes be traced")
    def test_an_incomplete_rollback_names_what_it_could_not_restore_and_is_made_again(self):
        def lock(archive):
            archive.chmod(0)
            return lambda: archive.chmod(0o644)

        def occupy(file):
            file.unlink()
            file.mkdir()
            (file / "mine").write_text("mine")
            return lambda: shutil.rmtree(file)

        self.install_level("1.0")
        before = self.snapshot()
        for name, block in [("InstBkp/1.0/TARGET_PATH.zip", lock), ("changed", occupy)]:
            with self.subTest(name):
                shutil.rmtree(self.folder / "media-1.1", ignore_errors=True)
                self.install_level("1.1")
                mend = block(self.target / name)
                # A write to the screen that fails silences none of the lines after it.
                screen = self.folder / f"screen-{len(name)}"
                with open(screen, "w") as output:
                    self.execute(["strace", "-f", "-o", os.devnull, "-P", screen,
                                  "-e", "trace=write", "-e", "inject=write:error=EIO:when=2",
                                  self.installer / "bin/consetup", "--mgt", self.target,
                                  "--silentMode", "--var", "Radio_ZORSoftwareMgtCheck.Rollback=true"],
                                 code=1, environment=TRACED, stdout=output)
                told = " ".join(screen.read_text().split())
                self.assertIn(INCOMPLETE, told)
                self.assertIn(f"{self.target}/{name}", told)
                [errors] = sorted(self.target.glob("InstallData/log/*SoftwareMgt*/Errors.log"))[-1:]
                self.assertIn(f"{self.target}/{name}", " ".join(errors.read_text().split()))
                mend()
                self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
                self.assertEqual(self.snapshot(), before)
                self.assertFalse((self.target / "InstBkp").exists())
                self.assertIn(CHECKED, self.manage("Check1").stdout)

    def test_a_file_that_a_rollback_cannot_remove_stays_known_to_the_next_run(self):
        self.install_levels("1.0")
        before = self.snapshot()
        self.install_level("1.1")
        # Nobody may delete in the folder of a file that 1.1 added.
        (self.target / "new/deep").chmod(0o555)
        failed = " ".join(self.manage("Rollback", code=1).stdout.split())
        self.assertIn(INCOMPLETE, failed)
        self.assertIn(f"{self.target}/new/deep/added could not be deleted", failed)
        # Its level's records stay, and so does every backup; only the rollback may go on.
        self.assertIn("Test 1.1", self.manage("List").stdout)
        self.assertTrue((self.target / "InstBkp/1.0/TARGET_PATH.zip").exists())
        self.assertIn("-Rollback", self.uninstall(code=3).stdout)

        (self.target / "new/deep").chmod(0o755)
        self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
        self.assertEqual(self.snapshot(), before)
        self.assertIn(CHECKED, self.manage("Check1").stdout)
        self.assertIn("The uninstallation is complete", self.uninstall().stdout)
        self.assertEqual(contents(self.target), {})

    def test_commit_after_an_incomplete_rollback_names_only_the_copies_not_put_back(self):
        self.install_level("1.0")
        # The administrator's own file, which the upgrade replaces with one of its own.
        (self.target / "passing").write_text("mine")
        self.install_level("1.1")
        (self.target / "changed").unlink()
        (self.target / "changed").mkdir()
        (self.target / "changed/mine").write_text("mine")
        self.assertIn(INCOMPLETE, self.manage("Rollback", code=1).stdout)
        self.assertEqual((self.target / "bin/dropped").read_text(), "tool")
        self.assertEqual((self.target / "passing").read_text(), "mine")

        run = self.consetup("--mgt", self.target, "--silentMode",
                            "--var", "Radio_ZORSoftwareMgtCheck.Commit=true", code=1)
        told = " ".join(run.stdout.split())
        # Once, and only the file that is not back: neither the restored files and bundle
        # entries, nor the installer's own lists beside the copies.
        named = re.findall(r"they may be the only ones: (.*?)\. Put the files back", told)
        self.assertEqual(named, [f"{self.target}/changed"], told)
        self.assertTrue((self.target / "InstBkp/1.0/TARGET_PATH.zip").exists())

        shutil.rmtree(self.target / "changed")
        self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
        self.assertEqual((self.target / "changed").read_text(), "1.0")
        self.assertEqual((self.target / "passing").read_text(), "mine")
        self.assertIn("nothing to commit", self.manage("Commit").stdout)
        self.assertIn(CHECKED, self.manage("Check1").stdout)

    def test_damaged_older_record_changes_nothing(self):
        self.install_levels("1.0", "1.1")
        before = self.snapshot()
        record = self.target / "InstallData/InstallData.1.0"
        without_components = self.record(record.name)
        without_components.find("Installed").clear()
        for content in record.read_bytes()[:100], ElementTree.tostring(without_components):
            record.write_bytes(content)
            self.assertGreater(self.manage("Rollback", code=None).returncode, 0)
            self.assertEqual(self.snapshot(), before)
            self.assertTrue((self.target / "InstallData/InstallData.1.1").exists())

    def test_an_upgrade_quit_where_its_own_check_warns_leaves_the_installation_as_it_was(self):
        self.install_level("1.0")
        before = self.snapshot(), sorted(os.listdir(self.target / "InstallData"))
        # The media's own check, which runs first and warns; nobody answers, so the run quits.
        check = """<LaunchAppAction id="Check" whenFirstInstall="early" whenUpgrade="early"
            exe="/bin/sh" wait="true" forceOSBitMode="64" arguments='-c "exit 1"'>
            <ReturnCode eq="1" type="warning"><Button action="retry"/><Button action="quit"/>
            </ReturnCode></LaunchAppAction>"""
        self.install_level("1.1", check, code=3)
        self.assertEqual((self.snapshot(), sorted(os.listdir(self.target / "InstallData"))),
                         before)
        listed = " ".join(self.manage("List").stdout.split())
        self.assertNotIn("did not finish", listed)
        self.assertIn(CHECKED, self.manage("Check1").stdout)
        # Nothing is left to take up: the next upgrade is a new one.
        shutil.rmtree(self.folder / "media-1.1")
        self.assertNotIn("did not finish", self.install_level("1.1").stdout)
        self.assertIn(CHECKED, self.manage("Check1").stdout)

    def test_rollback_runs_the_upgrade_actions_of_the_earlier_level(self):
        def note(phase):
            return f"""<LaunchAppAction id="{phase}" whenFirstInstall="never" whenUpgrade="{phase}"
                exe="/bin/sh" wait="true" forceOSBitMode="64"
                arguments='-c "echo {phase} $(cat ^e(TARGET_PATH)/changed) >>notes"'/>"""

        self.install_level("1.0", "".join(map(note, ["atTheEnd2", "normal", "early"])) + """
            <CheckAdminAction id="Tolerated" whenFirstInstall="never" whenUpgrade="normal"
                              actNotAdmin="notAnError"/>
            <TxtFileWriteAction id="Failing" whenFirstInstall="never" whenUpgrade="normal"
                                file="/dev/full"/>""")
        self.install_level("1.1")
        output = self.manage("Rollback", code=1).stdout
        self.assertEqual((self.folder / "notes").read_text(),
                         "early 1.1\nnormal 1.0\natTheEnd2 1.0\n")
        flat = " ".join(output.split())
        self.assertIn("The action TxtFileWriteAction CODE\\test\\Server:Failing of the earlier "
                      "level failed: Cannot open file /dev/full", flat)
        self.assertNotIn("Tolerated", output)
        # Every file is back.
        self.assertIn("The files were rolled back to the earlier level", flat)
        self.assertNotIn(INCOMPLETE, output)

    def test_rollback_needs_the_passwords_of_the_earlier_level(self):
        # Pwd is written at each upgrade, Carried through another variable; Spare only at the
        # first installation, and Fixed has the media's value.
        older = """<Password name="Pwd"/><Password name="Carried"/><Password name="Spare"/>
                   <Password name="Fixed" value="kept" fixed="true"/>
                   <Text name="Url" value="db://^e(Carried)@host" fixed="true"/>"""

        def make_level(level, variables):
            return self.make_media(level, variables=variables, actions="""
                <IniFileWriteAction id="Conf" shFile="^e(TARGET_PATH)/app.ini" shMode="ini"
                    section="db" key="password" value="^e(Pwd)" whenUpgrade="normal"/>
                <IniFileWriteAction id="Link" shFile="^e(TARGET_PATH)/app.ini" shMode="ini"
                    section="db" key="url" value="^e(Url)" whenUpgrade="atTheEnd"/>
                <IniFileWriteAction id="Start" shFile="^e(TARGET_PATH)/spare.ini" shMode="ini"
                    section="db" key="spare" value="^e(Spare) ^e(Fixed)"/>""")

        def tree():
            """Every file and folder of the target, records included, but the logs."""
            return {str(path.relative_to(self.target)): path.is_file() and path.read_bytes()
                    for path in self.target.rglob("*")
                    if path.relative_to(self.target).parts[:2] != ("InstallData", "log")}

        given = ("Pwd=first", "Carried=first", "Spare=first")
        self.install(make_level("1.0", older), *given)
        self.install(make_level("1.1", older + '<Password name="Later"/>'), *given, "Later=any")
        upgraded = tree()

        refused = " ".join(self.manage("Rollback", "Pwd=third", code=1).stdout.split())
        self.assertIn("Give each of them with --var NAME=value, or in a --varlist file: Carried ",
                      refused)
        self.assertNotIn(ROLLED_BACK, refused)
        self.assertEqual(tree(), upgraded)

        rolled_back = self.manage("Rollback", "Pwd=third", "Carried=fourth").stdout
        self.assertIn(ROLLED_BACK, rolled_back)
        # The upgrade saved the file before it wrote it, and what the rollback gives back stays as
        # 1.0 left it: the actions that it runs again leave it.
        self.assertEqual((self.target / "app.ini").read_text(),
                         "[db]\npassword=first\nurl=db://first@host\n")


if __name__ == "__main__":
    unittest.main()
