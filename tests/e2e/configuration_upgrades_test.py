"""An upgrade whose configuration and launch actions change the administrator's files, and the
rollback that gives them back."""

import os
import re
import signal
import stat
import unittest
from pathlib import Path

from harness import InstallerTest, write_files
from resume_test import UNDER_TRACE, can_trace
from upgrades_test import CHECKED, RESUME, ROLLED_BACK, flat, tree

EDITED = "conf/app.conf"
FRESH = "conf/fresh.conf"
ADMINISTRATORS = "# the administrator's\nport=1\nname=admin\n"

# By kind: what level 1.1 does to a file, with {file} the path it writes. Each also writes a file
# that was not there before the upgrade, unless it cannot make one.
KINDS = {
    "text": '<TxtFileWriteAction id="{id}" whenUpgrade="normal" file="{file}">'
            '<AddLine value="added by 1.1"/></TxtFileWriteAction>',
    "replace in lines": '<ReplaceInLinesOfFileAction id="{id}" whenUpgrade="normal" file="{file}" '
                        'replaced="admin" replacing="shipped"/>',
    "ini": '<IniFileWriteAction id="{id}" whenUpgrade="normal" shFile="{file}" shMode="ini" '
           'section="" key="port" value="2"/>',
    "properties": '<JavaPropertiesFileWriteAction id="{id}" whenUpgrade="normal" file="{file}" '
                  'key="port" value="2"/>',
    "setenv": '<TomEESetenvFileWriteAction id="{id}" whenUpgrade="normal" file="{file}" '
              'section="server" key="PORT" value="2"/>',
    "launched program's output": '<LaunchAppAction id="{id}" whenUpgrade="normal" exe="/bin/echo" '
                                 'arguments="shipped" wait="true" forceOSBitMode="64" '
                                 'output="{file}"/>',
    "copied file": '<CopyDirAction id="{id}" whenUpgrade="normal" type="file" '
                   'source="{template}" dest="{file}"/>',
    "deleted file": '<DeleteFileAction id="{id}" whenUpgrade="normal" path="{file}" type="file"/>',
}
# They make nothing.
ONLY_EDITING = ("replace in lines", "deleted file")
# Makes the missing folder of the file that it copies as well.
COPIED_TREE = ('<CopyDirAction whenUpgrade="normal" source="{tree}" '
               'dest="^e(TARGET_PATH)/conf"/>')
DELETED_FOLDER = '<DeleteFileAction whenUpgrade="normal" path="^e(TARGET_PATH)/conf" type="dir"/>'


class ConfigurationUpgradesTest(InstallerTest):
    def setUp(self):
        super().setUp()
        self.template = self.folder / "template.conf"
        self.template.write_text("# shipped by 1.1\n")
        self.shipped_tree = self.folder / "shipped"
        write_files(self.shipped_tree, {"app.conf": "# shipped tree\n", "new/made.conf": "made\n"})

    def actions(self, kind):
        def action(id, name):
            return KINDS[kind].format(id=id, file=f"^e(TARGET_PATH)/{name}",
                                      template=self.template)
        if kind in ONLY_EDITING:
            return action("edit", EDITED)
        return action("edit", EDITED) + action("make", FRESH)

    def install_edited(self, actions=""):
        """Installs 1.0 and edits its file as an administrator would; returns the tree."""
        self.install(self.make_media("1.0", files={"readme": "1.0"}, actions=actions))
        (self.target / "conf").mkdir()
        path = self.target / EDITED
        path.write_text(ADMINISTRATORS)
        path.chmod(0o600)
        return tree(self.target)

    def upgrade(self, actions, **options):
        media = self.make_media("1.1", files={"readme": "1.1"}, actions=actions)
        return self.install(media, **options)

    def assert_one_level(self, level):
        install_data = self.target / "InstallData"
        self.assertEqual(sorted(path.name for path in install_data.glob("InstallData.*")),
                         [f"InstallData.{level}"])
        # Nor the answers of a level that is gone.
        self.assertEqual([path.name for path in install_data.glob("UserIntentions_*_*.xml")
                          if not path.name.endswith(f"_{level}.xml")], [])
        self.assertFalse((install_data / "incomplete").exists())
        self.assertFalse((install_data / "rollback").exists())
        self.assertIn(CHECKED, self.manage("Check1").stdout)

    def test_a_rollback_gives_back_what_each_action_changed_and_removes_what_it_made(self):
        whole = {"copied tree": COPIED_TREE, "deleted folder": DELETED_FOLDER}
        for kind in [*KINDS, *whole]:
            with self.subTest(kind):
                self.setUp()
                before = self.install_edited()
                self.upgrade(whole[kind].format(tree=self.shipped_tree) if kind in whole
                             else self.actions(kind))
                edited = self.target / EDITED
                self.assertFalse(edited.exists() and edited.read_text() == ADMINISTRATORS)
                if kind == "copied tree":
                    self.assertTrue((self.target / "conf/new/made.conf").exists())
                elif kind not in (*ONLY_EDITING, *whole):
                    self.assertTrue((self.target / FRESH).exists())

                self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
                self.assertEqual(tree(self.target), before)
                self.assertEqual(os.stat(self.target / EDITED).st_mode & 0o7777, 0o600)
                self.assert_one_level("1.0")

    def test_a_rollback_past_two_levels_takes_what_the_middle_level_wrote_for_the_installations(
            self):
        # 1.1 writes her file and one where nothing was, and 1.2 writes them again or ships the
        # new one: what 1.2 saved of 1.1's results is the installation's, which the rollback to
        # 1.0 neither gives back nor keeps.
        for kind in [kind for kind in KINDS if kind != "deleted file"]:
            for second in ("writes", "ships") if kind not in ONLY_EDITING else ("writes",):
                with self.subTest(kind, second=second):
                    self.setUp()
                    before = self.install_edited()
                    self.upgrade(self.actions(kind))
                    self.install(self.make_media("1.2", **(
                        {"files": {"readme": "1.2"}, "actions": self.actions(kind)}
                        if second == "writes" else
                        {"files": {"readme": "1.2", FRESH: "shipped by 1.2\n"}})))
                    rolled = flat(self.manage("Rollback").stdout)
                    self.assertIn(ROLLED_BACK, rolled)
                    self.assertNotIn("which an upgrade replaced", rolled)
                    self.assertEqual(tree(self.target), before)
                    self.assertEqual(list((self.target / "InstallData").rglob("SavedFiles")), [])
                    self.assert_one_level("1.0")

    def test_the_older_levels_actions_that_a_rollback_runs_again_change_nothing_of_the_tree(self):
        # What the upgrade changed comes back from its backup; what it did not reach holds the
        # older level's results already, which an action that appends would give twice.
        for kind in KINDS:
            for reached in (True, False):
                with self.subTest(kind, upgrade_changes_it=reached):
                    self.setUp()
                    # Level 1.0 does to the file what 1.1 does; the rollback runs its actions again.
                    older = KINDS[kind].format(id="older", file=f"^e(TARGET_PATH)/{EDITED}",
                                               template=self.template).replace(
                        'whenUpgrade="normal"', 'whenFirstInstall="never" whenUpgrade="normal"')
                    before = self.install_edited(older)
                    self.upgrade(self.actions(kind) if reached else "")
                    self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
                    self.assertEqual(tree(self.target), before)
                    self.assertEqual((self.target / EDITED).read_text(), ADMINISTRATORS)
                    self.assert_one_level("1.0")

    def test_a_failed_action_of_the_older_level_is_told_with_its_cause_and_the_files_stay_back(
            self):
        edit = f"^e(TARGET_PATH)/{EDITED}"
        # By case: what level 1.0 runs again, what the rollback is to have said of it, and what
        # becomes of its file before the rollback.
        cases = {
            "copy whose template is gone": (
                KINDS["copied file"].format(id="older", file=edit, template="{template}"),
                ["CopyDirAction", ":older", "{template}", "does not exist"],
                lambda: self.template.unlink()),
            "failing program": (
                '<LaunchAppAction id="older" whenUpgrade="normal" exe="{failing}" wait="true" '
                f'forceOSBitMode="64" output="{edit}"><ReturnCode neq="0" type="error"/>'
                '</LaunchAppAction>',
                ["LaunchAppAction", ":older", "no room for the report"], lambda: None),
        }
        for name, (older, told, before_rollback) in cases.items():
            with self.subTest(name):
                self.setUp()
                failing = self.folder / "fails.sh"
                failing.write_text("#!/bin/sh\necho 'no room for the report' >&2\nexit 4\n")
                failing.chmod(0o755)
                older = older.format(template=self.template, failing=failing)
                told = [text.format(template=self.template) for text in told]
                before = self.install_edited(
                    older.replace('whenUpgrade="normal"',
                                  'whenFirstInstall="never" whenUpgrade="normal"'))
                self.upgrade(self.actions("copied file"))
                before_rollback()
                rollback = self.manage("Rollback", code=None)
                self.assertNotEqual(rollback.returncode, 0, rollback.stdout)
                screen = " ".join(rollback.stdout.split())
                for text in told:
                    self.assertIn(text, screen)
                self.assertIn("The files were rolled back to the earlier level", screen)
                self.assertNotIn("incomplete", screen)
                self.assertEqual(tree(self.target), before)
                self.assert_one_level("1.0")

    def test_the_uninstallation_and_the_commit_keep_the_administrators_content_saved(self):
        # The actions' files are no level's: both endings delete the backups that hold them.
        for kind in "copied file", "text", "deleted file":
            for ending in "uninstallation", "commit":
                with self.subTest(kind, ending=ending):
                    self.setUp()
                    self.install_edited()
                    self.upgrade(self.actions(kind))
                    run = self.uninstall() if ending == "uninstallation" else self.manage("Commit")
                    told = flat(run.stdout)
                    place = self.target / EDITED
                    kept = re.search(f'File "{re.escape(str(place))}", which an upgrade replaced '
                                     r"and no record of the installation knows \(the "
                                     r"administrator's, or one that an action wrote\), (?:is back "
                                     r"in its place|cannot go back, as something else is in its "
                                     r'place, so it is kept as "([^"]+)")', told)
                    self.assertIsNotNone(kept, told)
                    # The uninstallation has removed what the action left there first.
                    if ending == "uninstallation":
                        self.assertIsNone(kept[1], told)
                    found = Path(kept[1]) if kept[1] else place
                    self.assertEqual(found.read_text(), ADMINISTRATORS)
                    self.assertEqual(found.stat().st_mode & 0o7777, 0o600)
                    self.assertFalse((self.target / "InstBkp").exists())

    def test_what_only_the_installations_actions_wrote_goes_with_it_unless_changed_since(self):
        # 1.0 makes the file and 1.1 writes it again, so the upgrade saves what 1.0's action left:
        # the installation's, which neither ending takes for the administrator's.
        written = [kind for kind in KINDS if kind not in (*ONLY_EDITING, "deleted file")]
        # An earlier build recorded nothing of what actions left: such a file is kept as before.
        cases = [(kind, "commit") for kind in written] + [
            (kind, ending) for kind in ("ini", "copied file")
            for ending in ("uninstallation", "changed since")] + [("ini", "earlier build")]
        for kind, ending in cases:
            with self.subTest(kind, ending=ending):
                self.setUp()
                made = "made.conf"
                make = KINDS[kind].format(id="make", file=f"^e(TARGET_PATH)/{made}",
                                          template=self.template)
                self.install(self.make_media("1.0", files={"readme": "1.0"}, actions=make))
                if ending == "earlier build":
                    (self.target / "InstallData/1.0/ActionResults.txt").unlink()
                self.upgrade(make)
                fresh = self.target / made
                if ending == "commit":
                    self.assertNotIn("which an upgrade replaced", flat(self.manage("Commit").stdout))
                if ending == "changed since":
                    fresh.write_text(fresh.read_text() + "# the administrator's\n")
                told = flat(self.uninstall().stdout)
                if ending == "earlier build":
                    self.assertIn(f'File "{fresh}", which an upgrade replaced', told)
                    self.assertIn(f"1 file stays, as the administrator's: {fresh}.", told)
                    self.assertEqual(list(tree(self.target)), [made])
                    continue
                self.assertNotIn("which an upgrade replaced", told)
                self.assertNotIn("as the administrator's:", told)
                if ending == "changed since":
                    self.assertIn("1 file that an action of the installation wrote stays, as the "
                                  f"administrator's, who changed it since: {fresh}.", told)
                    self.assertEqual(list(tree(self.target)), [made])
                    self.assertTrue(fresh.read_text().endswith("# the administrator's\n"))
                else:
                    self.assertEqual(tree(self.target), {})

    def test_the_check_compares_a_shipped_file_with_what_an_action_then_left_or_the_shipped(self):
        edit = KINDS["ini"].format(id="edit", file=f"^e(TARGET_PATH)/{EDITED}")
        shipped = {"readme": "1.0", EDITED: "port=1\n"}
        # By what stands in the file after the installation: whether the check names it.
        changes = {"as the action left it": (lambda text: text, False),
                   "the administrator's": (lambda text: text + "# mine\n", True),
                   "shipped, put back": (lambda text: shipped[EDITED], False)}
        for level in ("1.0", "1.1"):
            for change, (content, named) in changes.items():
                with self.subTest(level, change=change):
                    self.setUp()
                    self.install(self.make_media("1.0", files=shipped, actions=edit))
                    if level == "1.1":
                        self.install(self.make_media("1.1", files=shipped,
                                                     actions=edit.replace('"2"', '"3"')))
                    path = self.target / EDITED
                    self.assertIn("port=3" if level == "1.1" else "port=2", path.read_text())
                    path.write_text(content(path.read_text()))
                    check = self.manage("Check1", code=1 if named else 0)
                    told = f'File "{path}" has been modified after the installation.'
                    (self.assertIn if named else self.assertNotIn)(told, flat(check.stdout))

    def test_the_check_holds_the_mode_of_a_file_that_only_an_action_wrote_against_what_it_left(
            self):
        make = KINDS["ini"].format(id="make", file="^e(TARGET_PATH)/made.conf")
        self.install(self.make_media("1.0", files={"readme": "1.0"}, actions=make))
        made = self.target / "made.conf"
        left = stat.S_IMODE(made.stat().st_mode)
        counted = ("Files that only actions of the installation wrote, checked for their mode only, "
                   "not their content: 1.")
        # Its content is not compared.
        made.write_text("# the administrator's\n")
        self.assertIn(counted, flat(self.manage("Check1").stdout))
        unsafe = {0o666: ", which lets every user change the file",
                  0o4757: ", which lets other users change a set-id file"}
        set_uid = " (set-user-ID added)"
        for mode, special in ((0o4755, set_uid), (0o666, ""), (0o4757, set_uid)):
            with self.subTest(mode=f"{mode:o}"):
                made.chmod(mode)
                expected = [f'File "{made}" has mode {mode:o}, where {left:o} was installed'
                            f'{special}.']
                if mode in unsafe:
                    expected.append(f'File "{made}" has mode {mode:o}{unsafe[mode]}.')
                check = flat(self.manage("Check1", code=1).stdout)
                self.assertEqual(re.findall(r'File "[^"]*" has [^.]*\.', check), expected)
                self.assertIn(counted, check)
        # What stands in its place is named as in an installed file's; its absence is not, as a
        # later action may have removed it.
        secret = self.folder / "secret"
        secret.write_text("secret\n")
        for put, told in ((lambda: made.symlink_to(secret), "has been replaced by a link"),
                          (made.mkdir, "has been replaced by a folder"),
                          (lambda: os.mkfifo(made), "has been replaced by a named pipe"),
                          (lambda: None, None)):
            with self.subTest(told):
                if made.is_dir() and not made.is_symlink():
                    made.rmdir()
                made.unlink(missing_ok=True)
                put()
                check = flat(self.manage("Check1", code=1 if told else 0).stdout)
                self.assertEqual(re.findall(r'File "[^"]*" [^.]*\.', check),
                                 [f'File "{made}" {told}.'] if told else [])
                self.assertIn(counted, check)

    def test_a_shipped_file_that_an_action_changed_goes_unless_the_administrator_changed_it(self):
        # Each action changes the shipped file at the installation and again at the upgrade.
        shipped = {"readme": "1.0", EDITED: "port=1\nname=admin\n"}
        for kind in "replace in lines", "properties", "text":
            for levels in (["1.0"], ["1.0", "1.1"]):
                for changed in (False, True):
                    with self.subTest(kind, levels=levels, changed_since=changed):
                        self.setUp()
                        for level in levels:
                            action = KINDS[kind].format(id="edit",
                                                        file=f"^e(TARGET_PATH)/{EDITED}")
                            self.install(self.make_media(level, files=shipped, actions=action))
                        path = self.target / EDITED
                        self.assertNotEqual(path.read_text(), shipped[EDITED])
                        if changed:
                            path.write_text(path.read_text() + "# admin\n")
                        self.manage("Check1", code=1 if changed else 0)
                        mine = path.read_text() if changed else None
                        told = flat(self.uninstall().stdout)
                        kept = list(self.target.glob("InstallData/log/*/KeptFiles.txt"))
                        if not changed:
                            self.assertEqual(tree(self.target), {})
                            self.assertEqual(kept, [])
                            continue
                        self.assertIn("1 file that an action of the installation wrote stays, as "
                                      f"the administrator's, who changed it since: {path}.", told)
                        self.assertEqual(path.read_text(), mine)
                        self.assertEqual(sorted(tree(self.target)), ["conf", EDITED])
                        self.assertEqual([file.read_text() for file in kept],
                                         [f"conf\n{EDITED}\n"])

    @unittest.skipUnless(can_trace(), "strace cannot trace here")
    def test_a_first_installation_killed_as_an_action_writes_leaves_nothing_of_it(self):
        # By case: the path, the calls and which of them the kill hits. The action's list is
        # written once before the file and once after it.
        settings = "settings.ini"
        cases = {
            "between the write and its record": (
                "InstallData/1.0/ActionResults.txt", "write", 2),
            "as the working copy takes its name": (
                f".{settings}_TmpIniW.tmp", "rename,renameat,renameat2", 1),
            "as the file takes its name": (
                f"{settings}_TmpIniW", "rename,renameat,renameat2", 1),
        }
        make = KINDS["ini"].format(id="make", file=f"^e(TARGET_PATH)/{settings}")
        for name, (path, calls, when) in cases.items():
            for recovery in ("uninstallation", "resume and uninstallation"):
                with self.subTest(name, recovery=recovery):
                    self.setUp()
                    media = self.make_media("1.0", files={"readme": "1.0"}, actions=make)
                    killed = self.execute(
                        ["strace", "-f", "-o", os.devnull, "-P", self.target / path,
                         "-e", f"trace={calls}", "-e", f"inject={calls}:signal=KILL:when={when}",
                         *self.install_command(media)], code=None, environment=UNDER_TRACE)
                    self.assertEqual(killed.returncode, -signal.SIGKILL, killed.stdout)
                    self.assertTrue((self.target / "InstallData/incomplete").exists())
                    if recovery == "resume and uninstallation":
                        self.install(media, environment=RESUME)
                        self.assertIn("port=2", (self.target / settings).read_text())
                    told = flat(self.uninstall().stdout)
                    self.assertIn("The uninstallation is complete", told)
                    self.assertNotIn("stays", told)
                    self.assertEqual(tree(self.target), {})

    @unittest.skipUnless(can_trace(), "strace cannot trace here")
    def test_an_upgrade_killed_between_an_actions_write_and_its_record_leaves_the_admins_file(self):
        # 1.0's action made the file; 1.1 is killed once it wrote the file again, before the list
        # says what it left. The uninstallation then removes the file and gives back the edit that
        # the upgrade saved, if the administrator had made one.
        made = "made.conf"
        make = KINDS["ini"].format(id="make", file=f"^e(TARGET_PATH)/{made}")
        for edited in (False, True):
            with self.subTest(edited=edited):
                self.setUp()
                self.install(self.make_media("1.0", files={"readme": "1.0"}, actions=make))
                fresh = self.target / made
                if edited:
                    fresh.write_text(ADMINISTRATORS)
                media = self.make_media("1.1", files={"readme": "1.1"},
                                        actions=make.replace('value="2"', 'value="3"'))
                killed = self.execute(
                    ["strace", "-f", "-o", os.devnull, "-P",
                     self.target / "InstallData/1.1/ActionResults.txt", "-e", "trace=write",
                     "-e", "inject=write:signal=KILL:when=2", *self.install_command(media)],
                    code=None, environment=UNDER_TRACE)
                self.assertEqual(killed.returncode, -signal.SIGKILL, killed.stdout)
                self.assertIn("port=3", fresh.read_text())
                told = flat(self.uninstall().stdout)
                self.assertIn("The uninstallation is complete", told)
                if edited:
                    self.assertIn(f"1 file stays, as the administrator's: {fresh}.", told)
                    self.assertEqual(fresh.read_text(), ADMINISTRATORS)
                else:
                    self.assertNotIn("stays", told)
                    self.assertFalse(fresh.exists())

    def test_an_upgrade_saves_the_first_content_once(self):
        before = self.install_edited()
        # Both change the file; the second must not save what the first wrote.
        self.upgrade(self.actions("text") + KINDS["ini"].format(
            id="again", file=f"^e(TARGET_PATH)/{EDITED}"))
        self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
        self.assertEqual(tree(self.target), before)

    def test_what_an_early_action_made_goes_with_the_file_that_the_new_level_puts_there(self):
        before = self.install_edited()
        early = KINDS["text"].format(id="early", file=f"^e(TARGET_PATH)/{FRESH}").replace(
            'whenUpgrade="normal"', 'whenFirstInstall="early"')
        media = self.make_media("1.1", files={"readme": "1.1", FRESH: "shipped\n"}, actions=early)
        upgraded = self.install(media)
        self.assertNotIn("is not among the installed files", upgraded.stdout)
        self.assertEqual((self.target / FRESH).read_text(), "shipped\n")
        self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
        self.assertEqual(tree(self.target), before)

    def test_a_first_installation_saves_nothing(self):
        made = KINDS["text"].format(id="make", file="^e(TARGET_PATH)/motd")
        media = self.make_media("1.0", files={"readme": "1.0"}, actions=made)
        self.install(media)
        self.assertFalse((self.target / "InstBkp").exists())

    @unittest.skipUnless(can_trace(), "strace cannot trace here")
    def test_a_new_file_that_an_unfinished_upgrade_edited_goes_with_that_upgrade(self):
        failing = self.folder / "fails.sh"
        failing.write_text("#!/bin/sh\nexit 3\n")
        failing.chmod(0o755)
        # 1.1 ships a file that 1.0 lacked, edits it, and then fails.
        actions = (KINDS["text"].format(id="edit", file=f"^e(TARGET_PATH)/{FRESH}")
                   + f'<LaunchAppAction id="fail" whenUpgrade="normal" exe="{failing}" '
                   'wait="true" forceOSBitMode="64"><ReturnCode neq="0" type="error"/>'
                   '</LaunchAppAction>')
        for recovery in ("Rollback", "uninstallation"):
            with self.subTest(recovery):
                self.setUp()
                before = self.install_edited()
                media = self.make_media("1.1", files={"readme": "1.1", FRESH: "# shipped\n"},
                                        actions=actions)
                self.install(media, code=None)
                self.assertIn("added by 1.1", (self.target / FRESH).read_text())
                self.assertTrue((self.target / "InstallData/incomplete").exists())
                if recovery == "Rollback":
                    self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
                    self.assertEqual(tree(self.target), before)
                    self.assert_one_level("1.0")
                else:
                    self.assertIn("The uninstallation is complete", self.uninstall().stdout)
                    self.assertEqual(tree(self.target), {
                        name: entry for name, entry in before.items() if name != "readme"})

    def test_a_kill_while_an_action_writes_leaves_one_level_after_each_recovery(self):
        for recovery in ("rollback", "resume and rollback"):
            for kind in ("text", "ini", "copied file"):
                with self.subTest(recovery=recovery, kind=kind):
                    self.setUp()
                    before = self.install_edited()
                    media = self.make_media("1.1", files={"readme": "1.1"},
                                            actions=self.actions(kind))
                    # The first call that writes the file, or renames a new one onto it, after it
                    # was saved.
                    killed = self.execute(
                        ["strace", "-f", "-o", os.devnull, "-P", self.target / EDITED, "-e",
                         "inject=write,pwrite64,rename,renameat,renameat2,linkat:signal=KILL",
                         *self.install_command(media)], code=None, environment=UNDER_TRACE)
                    self.assertEqual(killed.returncode, -signal.SIGKILL, killed.stdout)
                    if recovery == "resume and rollback":
                        self.install(media, environment=RESUME)
                        self.assertNotEqual((self.target / EDITED).read_text(), ADMINISTRATORS)
                    self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
                    self.assertEqual(tree(self.target), before)
                    self.assert_one_level("1.0")


    def upgrade_with_a_fault_at(self, path, calls, fault, kind):
        """Upgrades the edited 1.0 with the configuration action `kind`, while the `calls` on
        `path` meet `fault`; gives the run and the tree from before."""
        before = self.install_edited()
        media = self.make_media("1.1", files={"readme": "1.1"}, actions=self.actions(kind))
        run = self.execute(["strace", "-f", "-o", os.devnull, "-P", path, "-e", f"trace={calls}",
                            "-e", f"inject={calls}:{fault}", *self.install_command(media)],
                           code=None, environment=UNDER_TRACE)
        return run, before

    def assert_rolled_back_to(self, before):
        self.assertIn(ROLLED_BACK, self.manage("Rollback").stdout)
        self.assertEqual(tree(self.target), before)
        self.assert_one_level("1.0")

    @unittest.skipUnless(can_trace(), "strace cannot trace here")
    def test_a_kill_as_the_working_copy_takes_its_name_leaves_nothing_after_the_rollback(self):
        staged = self.target / "conf/.app.conf_TmpIniW.tmp"
        killed, before = self.upgrade_with_a_fault_at(staged, "rename,renameat", "signal=KILL",
                                                      "ini")
        self.assertEqual(killed.returncode, -signal.SIGKILL, killed.stdout)
        self.assertTrue(staged.exists())
        self.assert_rolled_back_to(before)

    @unittest.skipUnless(can_trace(), "strace cannot trace here")
    def test_a_working_copy_that_cannot_be_deleted_fails_the_action(self):
        # The copy holds the new text with a private mode; left behind, it must not pass unsaid.
        # The first deletion clears the way before the copy is written; the second fails.
        working = self.target / f"{EDITED}_TmpRIL"
        failed, before = self.upgrade_with_a_fault_at(working, "unlink,unlinkat",
                                                      "error=EIO:when=2", "replace in lines")
        self.assertNotEqual(failed.returncode, 0, failed.stdout)
        self.assertIn(f"{working} (unlink: {os.strerror(5)})", flat(failed.stdout))
        self.assert_rolled_back_to(before)


if __name__ == "__main__":
    unittest.main()
