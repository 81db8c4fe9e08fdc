"""What the installer tells an administrator: each message names the way out, and no empty name."""

import errno
import os
import pwd
import shutil
import unittest

from harness import FEATURES, MEDIA, PRODUCT, InstallerTest
from resume_test import RESUME, UNDER_TRACE, can_trace
from upgrades_test import CHECKED, tree

LONG_NAME = "a-file-whose-name-is-longer-than-a-line-of-eighty-columns-" + "x" * 40


class MessagesTest(InstallerTest):
    def test_a_silent_installation_ends_with_its_summary(self):
        run = self.install(self.make_media())
        self.assertEqual(run.stdout.rstrip().splitlines()[-2:],
                         ["Installation complete", f"  Test 1.0 is installed in {self.target}"])

    def test_a_folder_where_the_media_says_file_names_the_attribute_and_the_way_out(self):
        delete = ('<DeleteFileAction id="Drop" whenFirstInstall="never" whenDelete="normal"'
                  ' type="file" path="^e(TARGET_PATH)/var"/>')
        self.install(self.make_media(files={"var/data": "data"}, actions=delete))
        run = self.uninstall(code=3)
        self.assertIn(f'{self.target}/var is a folder, but the attribute type of DeleteFileAction'
                      ' is "file": it must be "dir".', run.stdout)
        self.assertIn("run again with ZORAdmInstOnlyFileActions=1 in the environment", run.stdout)
        self.uninstall(environment={"ZORAdmInstOnlyFileActions": "1"})
        self.assertFalse((self.target / "var").exists())

    def test_a_missing_answer_names_the_answers_file_and_how_to_give_it(self):
        answers = self.folder / "answers.txt"
        answers.write_text(f"TARGET_PATH={self.target}\n")
        media = self.make_media(variables='<Text name="Site"/>')
        run = self.consetup("-CDpath", media, "--silentMode", "--varlist", answers, code=3)
        self.assertIn("A silent run has no answer for the variable Site. Give it with --var"
                      f" Site=VALUE, or as a line Site=VALUE in the file of --varlist (read:"
                      f" --varlist {answers}).", run.stdout)

    def test_names_are_never_empty(self):
        # The author finds the action by its id, or else by its place among the feature's actions,
        # where the file action is the first.
        cases = [
            ('<ReadVariableFromFileAction id="Read" file="^e(TARGET_PATH)/readme"/>',
             'ReadVariableFromFileAction "Read" of feature CODE\\test\\Server names no variable to'
             " set: its attribute name is empty; give it the variable's name."),
            ('<ShowVariableAction name=""/>',
             "ShowVariableAction (action 2 of feature CODE\\test\\Server) names no variable to"
             " show: its attribute name is empty; give it the variable's name."),
            ('<PopupAction id="Hello" msg="hello" whenFirstInstall="never"/><DoNotShowVariableAction/>',
             "DoNotShowVariableAction (action 3 of feature CODE\\test\\Server) names no variable"
             " to hide: its attribute name is empty"),
            (f'<AddVariableInGroupAction id="Add" inputFile="{self.folder}/answers.txt"/>',
             'AddVariableInGroupAction "Add" of feature CODE\\test\\Server names no variable to'
             " add items to: its attribute group is empty"),
            # Named before the action is made.
            ('<PopupAction msg="hello" condition="((("/>',
             'In PopupAction (action 2 of feature CODE\\test\\Server): Failed to parse expression:'
             ' "(((".'),
        ]
        (self.folder / "answers.txt").write_text("item\n")
        for number, (actions, message) in enumerate(cases):
            with self.subTest(actions):
                shutil.rmtree(self.target, ignore_errors=True)
                media = self.make_media(actions=actions, name=str(number), checked=False)
                run = self.install(media, code=3)
                self.assertIn(message, run.stdout)
                self.assertNotIn("Variable  ", run.stdout)

        self.target = self.folder / "shared"
        self.install(self.make_media(media=MEDIA.format(level="1.0", attributes="").replace(
            'id="test" ', ""), name="no-type"))
        typed = MEDIA.format(level="1.0", attributes="").replace('id="test"', 'id="other"')
        run = self.install(self.make_media(media=typed, name="typed"), code=3)
        self.assertIn("other cannot share a folder with Test 1.0, which is installed there", run.stdout)

    def test_a_bundle_that_cannot_be_written_names_what_is_in_the_way_and_the_way_out(self):
        features = FEATURES.format(variables="", actions="").replace(
            "</FileAction>", '<Files from="entries" to="linux" bundle="true"/></FileAction>')
        for level in "1.0", "1.1":
            media = self.make_media(level, features=features, sources={f"entries/{level}": level})
            if level == "1.0":
                self.install(media)
        working = self.target / "linux/~Resources.ZORRsc.new"
        working.mkdir()
        (working / "kept").write_text("kept")
        output = " ".join(self.install(media, code=3).stdout.split())
        self.assertIn(f'The bundle "{self.target}/linux/Resources.ZORRsc" cannot be written: '
                      f'"{working}", the name that its writer works under, is taken by a folder of '
                      f"the user {pwd.getpwuid(working.stat().st_uid).pw_name} "
                      f"({working.stat().st_uid}), which is none of the "
                      "writer's; move it away, then run the installer again.", output)
        self.assertNotIn("Unhandled exception", output)
        self.assertNotRegex(output, "0x[0-9a-f]{8}")

    def test_an_entry_that_the_bundle_cannot_take_says_why(self):
        features = FEATURES.format(variables="", actions="").replace(
            "</FileAction>", '<Files from="entries" to="linux" bundle="true"/></FileAction>')
        deep = "/".join(["d" * 200] * 5)
        missing = self.folder / "none.xml"
        cases = [
            ({f"entries/{deep}/a": "a"}, {}, f'"{self.target}/linux/{deep}/a" cannot be an entry '
             "of the bundle: its path is longer than the 1024 bytes that the bundle's writer "
             "takes"),
            ({"entries/?#a": "a"}, {}, f'"{self.target}/linux/?#a" cannot be an entry of the '
             'bundle: a name that begins with "?#" is that of the list of a folder\'s entries'),
            ({"entries/a": "a"}, {"VEKBundleFMPath": str(missing)},
             f'The marker file "{missing}", which VEKBundleFMPath names, cannot be read (stat: '
             "No such file or directory)")]
        for number, (sources, environment, message) in enumerate(cases):
            with self.subTest(message=message):
                media = self.make_media(f"1.{number}", features=features, sources=sources,
                                        checked=False)
                output = " ".join(self.install(media, code=3, environment=environment).stdout
                                  .split())
                self.assertIn(message, output)
                self.assertNotRegex(output, "0x[0-9a-f]{8}")
                shutil.rmtree(self.target)

    @unittest.skipUnless(can_trace(), "this machine does not let processes be traced")
    def test_a_configuration_action_whose_write_fails_names_the_file_and_the_call(self):
        # By kind: the action, the file whose first write fails, and what the message says of it.
        cases = {
            "text": ('<TxtFileWriteAction file="^e(TARGET_PATH)/etc/app.txt">'
                     '<AddLine value="level 1.0"/></TxtFileWriteAction>', "etc/app.txt",
                     "Cannot write file {target}/etc/app.txt (write: {words})"),
            "ini": ('<IniFileWriteAction shFile="^e(TARGET_PATH)/etc/app.ini" shMode="ini" '
                    'section="server" key="port" value="2"/>', "etc/.app.ini_TmpIniW.tmp",
                    "Failed to write {target}/etc/app.ini_TmpIniW (write: {words})"),
            "properties": ('<JavaPropertiesFileWriteAction file="^e(TARGET_PATH)/etc/app.properties"'
                           ' key="port" value="2"/>', "etc/.app.properties_TmpIniW.tmp",
                           "Failed to write {target}/etc/app.properties_TmpIniW (write: {words})"),
            "setenv": ('<TomEESetenvFileWriteAction file="^e(TARGET_PATH)/etc/setenv.sh" '
                       'section="server" key="PORT" value="2"/>', "etc/.setenv.sh_TmpTomW.tmp",
                       "Failed to write {target}/etc/setenv.sh_TmpTomW (write: {words})"),
            "replace in lines": ('<ReplaceInLinesOfFileAction file="^e(TARGET_PATH)/etc/cron" '
                                 'replaced="b" replacing="B"/>', "etc/.cron_TmpRIL.tmp",
                                 "Failed to write {target}/etc/cron_TmpRIL (write: {words})"),
        }
        # The check would name an edited file that the media ships.
        unchecked = '<Files from="files"/><Files from="cron" to="etc" doNotCheck="true"/>'
        for name, (action, failing, message) in cases.items():
            with self.subTest(name):
                features = FEATURES.format(variables="", actions=action).replace(
                    '<Files from="files"/>', unchecked)
                media = self.make_media(features=features, sources={"cron/cron": "a\nb\n"},
                                        name=name)
                self.target = self.folder / f"reference-{name}"
                self.install(media)
                level = tree(self.target)
                self.target = self.folder / f"target-{name}"
                run = self.execute(["strace", "-f", "-o", os.devnull, "-P", self.target / failing,
                                    "-e", "trace=write", "-e", "inject=write:error=ENOSPC:when=1",
                                    *self.install_command(media)], code=None,
                                   environment=UNDER_TRACE)
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.assertIn(message.format(target=self.target, words=os.strerror(errno.ENOSPC)),
                              " ".join(run.stdout.split()))
                # The same media again, once there is room.
                self.install(media, environment=RESUME)
                self.assertEqual(tree(self.target), level)
                self.assertIn(CHECKED, self.manage("Check1").stdout)

    def test_a_file_of_the_media_at_an_edits_working_name_stays_and_is_named(self):
        # By kind: the action that edits etc/cron, and the working name beside it.
        cases = {
            "text": ('<TxtFileWriteAction file="etc/cron" append="false"><AddLine value="c"/>'
                     "</TxtFileWriteAction>", "etc/cron_TmpTxtW"),
            "ini": ('<IniFileWriteAction shFile="etc/cron" shMode="ini" section="s" key="k" '
                    'value="v"/>', "etc/cron_TmpIniW"),
            "setenv": ('<TomEESetenvFileWriteAction file="etc/cron" section="s" key="K" '
                       'value="v"/>', "etc/.cron_TmpTomW.tmp"),
            "replace in lines": ('<ReplaceInLinesOfFileAction file="^e(TARGET_PATH)/etc/cron" '
                                 'replaced="b" replacing="B"/>', "etc/cron_TmpRIL"),
        }
        for name, (action, working) in cases.items():
            with self.subTest(name):
                self.target = self.folder / f"target-{name}"
                media = self.make_media(files={"etc/cron": "a\nb\n", working: "shipped"},
                                        actions=action, name=f"working-{name}", checked=False)
                run = self.install(media, code=None)
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.assertIn(f'"{self.target}/{working}" is not the working copy that this action'
                              f' makes of "{self.target}/etc/cron"', " ".join(run.stdout.split()))
                self.assertEqual((self.target / working).read_text(), "shipped")

    def test_an_edit_of_a_file_below_what_is_now_a_file_says_why_it_cannot_be_read(self):
        # By kind: the action on etc/cron, once level 1.1 ships a file etc, and what it says.
        cases = {
            "replace in lines": ('<ReplaceInLinesOfFileAction whenUpgrade="normal" '
                                 'file="^e(TARGET_PATH)/etc/cron" replaced="b" replacing="B"/>',
                                 "ZORInsIO::ReplaceInLines: Failed to read {target}/etc/cron "
                                 "(open: {words})"),
            "setenv": ('<TomEESetenvFileWriteAction whenUpgrade="normal" '
                       'file="^e(TARGET_PATH)/etc/cron" section="server" key="PORT" value="2"/>',
                       "Failed to write {target}/etc/cron_TmpTomW (open: {words})"),
        }
        for name, (action, message) in cases.items():
            with self.subTest(name):
                self.target = self.folder / f"target-{name}"
                self.install(self.make_media(files={"readme": "1.0", "etc/cron": "a\nb\n"},
                                             name=f"{name}-1.0"))
                before = tree(self.target)
                newer = self.make_media("1.1", files={"readme": "1.1", "etc": "a file"},
                                        actions=action, name=f"{name}-1.1")
                run = self.install(newer, code=None)
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.assertIn(message.format(target=self.target, words=os.strerror(errno.ENOTDIR)),
                              " ".join(run.stdout.split()))
                self.manage("Rollback")
                self.assertEqual(tree(self.target), before)
                self.assertIn(CHECKED, self.manage("Check1").stdout)

    def test_an_own_program_that_cannot_be_run_says_why(self):
        for level in "1.0", "1.1":
            self.install(self.make_media(level))
        (self.installer / "bin/ZORAdmProcessesMgt").chmod(0o644)
        run = self.manage("Commit", code=3)
        self.assertIn(f"Execution failed: {os.strerror(errno.EACCES)}.", run.stdout)

    def test_a_preset_by_the_actions_id_answers_its_return_code_rule(self):
        launch = ('<LaunchAppAction id="Probe" exe="/bin/false" wait="true" forceOSBitMode="64">'
                  '<ReturnCode neq="0" type="error"><Button action="abort"/><Button action="notAnError"/>'
                  "</ReturnCode></LaunchAppAction>")
        media = self.make_media(actions=launch)
        self.install(media, code=3)
        self.target = self.folder / "preset"
        self.install(media, environment={"ZORAdmPopupValue_ZORInsControler_Probe": "2"})

    def test_the_check_keeps_long_names_whole_when_its_output_is_no_terminal(self):
        self.install(self.make_media(files={LONG_NAME: "text"}))
        (self.target / LONG_NAME).write_text("damaged")
        run = self.manage("Check1", code=1)
        self.assertIn(f'File "{self.target}/{LONG_NAME}" has been modified after the installation.',
                      run.stdout.splitlines())


if __name__ == "__main__":
    unittest.main()
