"""How a run goes and ends: its command line, failing actions, its logs, and filling a cache."""

import os
import shutil
import stat
import subprocess
import time
import unittest
from xml.etree import ElementTree

from harness import PRODUCT, TIMEOUT, InstallerTest, contents

ALL_LOGS = {"ZORAdmInstDebugEverything": "1", "ZORAdmInstDebugError": "1",
            "ZORAdmInstDebugAction": "f", "ZORAdmInstDebugEnv": "f"}
PRESET = "ZORAdmPopupValue_ZORInsControler_"
QUIET = {"ZORAdmInstQuietMode": "1"}


def failing(attributes):
    return f'<CreateDirAction id="Bad" path="/dev/null/folder" {attributes}/>'


class RunTest(InstallerTest):
    def note(self, word, attributes="", then="true", rules=""):
        """An action that adds `word` to `self.notes()` and then runs the shell command `then`."""
        script = self.folder / f"note-{word}"
        script.write_text(f"#!/bin/sh\necho {word} >> {self.folder}/notes\n{then}\n")
        script.chmod(0o755)
        return (f'<LaunchAppAction id="{word}" exe="{script}" wait="true" forceOSBitMode="64" '
                f"{attributes}>{rules}</LaunchAppAction>")

    def notes(self):
        file = self.folder / "notes"
        return file.read_text().split() if file.exists() else []

    def reset(self):
        shutil.rmtree(self.target, ignore_errors=True)
        (self.folder / "notes").unlink(missing_ok=True)

    def log(self, name):
        [path] = (self.target / "InstallData/log").rglob(name)
        return path.read_text()

    def assert_recorded(self, complete):
        self.assertEqual((self.target / "InstallData/InstallData.1.0").exists(), complete)
        self.assertEqual((self.target / "InstallData/incomplete").exists(), not complete)


class StartUpTest(RunTest):
    def test_lines_that_the_output_cannot_take_go_to_the_error_output(self):
        media = self.make_media()
        (self.folder / "file").touch()
        # The front end's lines and the engine's own: a silent run's dialog and its summary.
        for target, code, lines in [
                (self.target, 0, ["Installing\n==========", "Installation complete"]),
                (self.folder / "file/target", 3, ["The installer cannot go on", "Not a directory",
                                                  "Logs are located in"])]:
            with self.subTest(code=code):
                self.target = target
                with open("/dev/full", "w") as full, self.start(
                        self.install_command(media), stdout=full,
                        stderr=subprocess.PIPE) as process:
                    _, errors = process.communicate(timeout=TIMEOUT)
                self.assertEqual(process.returncode, code, errors)
                for line in lines:
                    self.assertIn(line, errors)

    def test_a_bad_silent_command_line_is_told_without_waiting_for_the_keyboard(self):
        media = self.make_media()
        for arguments, message, *quiet in [
                (["-CDpath"], "Invalid command. Parameter required after -CDpath."),
                (["--foo", "--bar"], "Unknown parameter(s):\n--foo\n--bar\n"),
                (["--uninst", ""], "Invalid command. Please indicate the path to uninstall."),
                (["--mgt", ""], "Invalid command. Please indicate the path to analyse"),
                (["--mgt", "x", "--uninst", "y"], "Some parameters cannot be used together."),
                (["-CDpath", "nowhere"], "nowhere"),
                (["-CDpath", media, "--varlist", "none"], "Failed to read variables list file."),
                (["-CDpath", media, "--varxml", "none"], "Failed to initialize installer from AM."),
                (["-CDpath", media, "--silent", "none"], "Failed to initialize silent"),
                (["-CDpath", media, "--silent", "--reconfig"], "Please indicate the path of the"),
                (["-CDpath", media], "TARGET_PATH"),
                # Wherever the flag stands, and in a quiet run without it.
                (["--uninst", "--silentMode"], "Please indicate the path to uninstall."),
                (["--uninst", "--silentMode", "/x"], "Please indicate the path to uninstall."),
                (["--mgt", "--silentMode", "--bar"], "Please indicate the path to analyse"),
                (["--xmlreport", "--silentMode"], "--xmlreport needs a parameter."),
                (["--uninst"], "Please indicate the path to uninstall.", QUIET)]:
            if not quiet and "--silentMode" not in arguments:
                arguments = ["--silentMode", *arguments]
            command = [self.installer / "bin/consetup", *arguments]
            with self.subTest(arguments), self.start(command, stdin=subprocess.PIPE,
                                                     environment=quiet[0] if quiet else None
                                                     ) as process:
                self.addCleanup(process.kill)
                self.assertEqual(process.wait(timeout=60), 3)
                self.assertIn(message, process.stdout.read())

    def test_only_accepted_or_authorized_systems_start(self):
        for environment, code in [({"ZOR_OS_Release": "SUSE"}, 3),
                                  ({"ZOR_OS_Release": "suse"}, 6),
                                  ({"ZOR_OS_Release": "suse", "ZORAuthOS_suse": "1"}, 3)]:
            with self.subTest(environment):
                result = self.consetup("--silentMode", "--foo", code=code, environment=environment)
                self.assertEqual("suse is not an authorized OS." in result.stdout, code == 6)

    def test_answers_are_checked_before_anything_is_installed(self):
        media = self.make_media(variables='<EULA name="Licence" file="licence.txt"/>'
                                          '<Port name="Port"/>')
        for answers, wrong in [(["Licence=false", "Port=4711"], "Licence"),
                               (["Licence=true", "Port=99999"], "Port")]:
            with self.subTest(wrong):
                output = self.install(media, *answers, code=3).stdout
                self.assertIn(f"Incorrect value for variable {wrong}", output)
                self.assertFalse(self.target.exists())
        self.install(media, "Licence=true", "Port=4711")


class ActionsTest(RunTest):
    def test_phases_and_passes_run_in_order(self):
        phases = [("last", "atTheEnd999"), ("second", "atTheEnd2"), ("end", "atTheEnd"),
                  ("normal", "normal"), ("early", "early"), ("checker", "checker"),
                  ("third", "atTheEnd3")]
        actions = "".join(self.note(word, f'whenFirstInstall="{when}"') for word, when in phases)
        self.install(self.make_media(actions=actions))
        self.assertEqual(self.notes(),
                         ["checker", "early", "normal", "end", "second", "third", "last"])

    def test_the_answer_to_a_failure_decides_how_the_run_ends(self):
        offer = 'actError="exitInstaller abortInstall ignoreError"'
        for name, attributes, preset, code, goes_on in [
                ("default", offer, "", 3, False),
                ("exit", offer, "1", 3, False),
                ("abort", offer, "2", 1, False),
                ("ignore", offer, "3", 1, True),
                ("unasked", 'actError="none"', "", 1, True),
                ("harmless", 'actError="notAnError"', "", 0, True)]:
            with self.subTest(name):
                self.reset()
                media = self.make_media(name=name, actions=failing(attributes) + self.note("next"))
                run = self.install(media, code=code,
                                   environment=ALL_LOGS | {PRESET + "Bad": preset})
                self.assertEqual("Not a directory" in run.stdout, code != 0, run.stdout)
                self.assertEqual(self.notes(), ["next"] if goes_on else [])
                self.assertEqual(f"Failed error ids:\n- {PRODUCT}:Bad\n" in self.log("Errors.log"),
                                 code == 1)
                self.assert_recorded(complete=code == 0)

    def test_a_preset_retries_the_same_failure_three_times(self):
        # Nobody mends the cause between the tries of a preset, so a run that tries for ever
        # would never end.
        for tries, code in [(4, 0), (5, 3)]:
            with self.subTest(tries=tries):
                self.reset()
                action = self.note("try", then=f"test $(wc -l < {self.folder}/notes) = {tries}",
                                   rules='<ReturnCode neq="0" msgKey="Again">'
                                         '<Button action="retry"/><Button action="quit"/>'
                                         '</ReturnCode>')
                run = self.install(self.make_media(name=str(tries), actions=action), code=code,
                                   environment={PRESET + "Again": "2"})
                self.assertEqual(self.notes(), ["try"] * min(tries, 4))
                given_up = f"{PRESET}Again asked to try again 3 times"
                for told in run.stdout, self.log("Errors.log"):
                    self.assertIn(f"{PRESET}Again asks to try again: retry 3 of 3.", told)
                    self.assertEqual(given_up in told, code != 0, told)

    def test_a_failing_checker_stops_a_silent_run_even_when_ignored(self):
        checker = failing('whenFirstInstall="checker" actError="none"')
        self.install(self.make_media(actions=checker), code=1)
        self.assertFalse(self.target.exists())

    def test_a_failure_after_the_finish_panel_is_not_a_success(self):
        action = failing('condition="FinishPanel.Start" actError="abortInstall ignoreError"')
        media = self.make_media(actions=action, variables=(
            '<AddInGroup name="FinishPanel"><Item name="Start"/></AddInGroup>'))
        for start, preset, code in [("false", "", 0), ("true", "", 3), ("true", "1", 1),
                                    ("true", "2", 1)]:
            with self.subTest(start=start, preset=preset):
                self.reset()
                self.install(media, f"FinishPanel.Start={start}", code=code,
                             environment={PRESET + "Bad": preset})
                self.assert_recorded(complete=code == 0)

    def test_items_for_a_group_that_is_not_there_are_logged(self):
        # make-media names it, and refuses to make the media.
        self.install(self.make_media(variables=(
            '<AddInGroup name="Nowhere"><Item name="Start"/></AddInGroup>'), checked=False))
        told = self.log("Errors.log")
        self.assertEqual(told.count(r"No group variable CODE\test\Nowhere to add"), 1, told)

    def test_a_step_that_fails_once_the_records_are_saved_leaves_the_run_incomplete(self):
        # A path is no condition, so collecting the closing pass throws.
        late = self.note("late", 'whenFirstInstall="atTheEnd" condition="TARGET_PATH"')
        output = self.install(self.make_media(actions=self.note("normal") + late), code=3).stdout
        self.assertIn('Failed to evaluate expression: "TARGET_PATH"', output)
        self.assertEqual(self.notes(), ["normal"])
        self.assert_recorded(complete=False)

    def test_an_interrupted_run_is_resumed_only_on_request_and_repeats_nothing(self):
        gate = self.folder / "gate"
        media = self.make_media(actions=self.note("first") + self.note(
            "second", then=f"test -e {gate}",
            rules='<ReturnCode neq="0" msgKey="Shut"><Button action="quit"/></ReturnCode>'))
        self.install(media, code=3)
        gate.touch()
        self.install(media, code=5)
        self.assert_recorded(complete=False)
        self.install(media, environment={PRESET + "IncompleteInstall": "2"})
        self.assertEqual(self.notes(), ["first", "second", "second"])
        self.assert_recorded(complete=True)

    def test_the_debugging_switch_runs_file_actions_only(self):
        self.install(self.make_media(actions=self.note("launched")),
                     environment=ALL_LOGS | {"ZORAdmInstOnlyFileActions": "1"})
        self.assertEqual((contents(self.target), self.notes()), ({"readme": b"1.0"}, []))
        self.assertIn(f"{PRODUCT}:launched\n  Not executed.\n", self.log("Actions.log"))


class AccountsTest(RunTest):
    def test_the_logs_move_into_the_installation_and_hold_no_password(self):
        media = self.make_media(variables='<Password name="Key"/>')
        self.install(media, "Key=sesame", environment=ALL_LOGS | {"ZORAdmTUIValue_Key": "sesame"})
        for line in ["Startup infos", f"  Media location: {media}", "  UI is admin: no",
                     "  UI mode: .TUI", "Closing InstBkp archives", "Finish panel"]:
            self.assertIn(line + "\n", self.log("Everything.log"))
        self.assertRegex(self.log("Actions.log"),
                         r"\| Executing FileAction CODE\\test\\Server:.*\n  Duration: \d+m?s\n")
        self.assertIn(f"TEMP={self.temp}\n", self.log("Env.log"))
        for name in "Everything", "Actions", "Env", "Errors", "Journal":
            self.assertNotIn("sesame", self.log(f"{name}.log"))

    def test_the_report_names_the_errors_log_and_every_dialog(self):
        media = self.make_media(actions=failing('actError="ignoreError"'))
        report = self.folder / "report.xml"
        self.execute([*self.install_command(media), "--xmlreport", report], code=1,
                     environment=ALL_LOGS | {PRESET + "Bad": "1"})
        root = ElementTree.parse(report).getroot()
        self.assertEqual([str(path) for path in self.target.rglob("Errors.log")],
                         [root.get("errorLog")])
        [message] = root
        self.assertEqual((message.get("msgKey"), message.get("type")), ("Bad", "error"))
        self.assertIn("Action ID: Bad", message.get("techMessage"))

    def test_the_report_replaces_a_link(self):
        media = self.make_media()
        victim, link = self.folder / "victim", self.folder / "link"
        victim.write_text("kept")
        link.symlink_to(victim)
        self.execute([*self.install_command(media), "--xmlreport", link])
        self.assertEqual(victim.read_text(), "kept")
        self.assertFalse(link.is_symlink())
        self.assertEqual(ElementTree.parse(link).getroot().tag, "Logs")

    def test_a_report_that_cannot_be_written_stops_the_run_before_it_starts(self):
        media = self.make_media()
        (self.folder / "folder").mkdir()
        pipe = self.folder / "pipe"
        os.mkfifo(pipe)
        for report, reason in [("missing/report.xml", "No such file or directory"),
                               ("folder", "Is a directory"), ("pipe", "Invalid argument")]:
            with self.subTest(report):
                started = time.monotonic()
                run = self.execute([*self.install_command(media), "--xmlreport", report], code=3)
                self.assertLess(time.monotonic() - started, 20)
                self.assertIn(f"Cannot write the report {report} - {reason}.", run.stdout)
                self.assertFalse(self.target.exists())
        self.assertTrue(stat.S_ISFIFO(pipe.lstat().st_mode))

    def test_a_report_that_can_no_longer_be_written_fails_the_run_at_its_end(self):
        reports = self.folder / "reports"
        reports.mkdir()
        self.addCleanup(reports.chmod, 0o755)
        report = reports / "report.xml"
        # The dialog after the change is the report's last word, which its file never gets.
        media = self.make_media(actions=self.note("close", then=f"chmod 500 {reports}") + """
            <PopupAction id="Ask">
              <ReturnCode type="success" msgKey="Ask"><Button action="ok"/></ReturnCode>
            </PopupAction>""")
        run = self.execute([*self.install_command(media), "--xmlreport", report], code=3)
        self.assertIn(f"Cannot write the report {report} - Permission denied.", run.stdout)
        self.assert_recorded(complete=True)
        self.assertEqual(len(ElementTree.parse(report).getroot()), 0)


class CacheTest(RunTest):
    def fill(self, media, code, preset=""):
        # Without the launcher, as an administrator may start it.
        return self.consetup("-CDpath", media, "--silentMode", "--fill-cache", "cache", code=code,
                             environment={"ZORAdmPopupValue_ZORInsControler": preset})

    def test_copies_the_archives_under_product_line_and_level(self):
        media = self.make_media()
        self.fill(media, code=0)
        [archive] = (media / "CAFS").rglob("*.zip")
        self.assertEqual(contents(self.folder / "cache"),
                         {"Cafs/Pellum/1.0/1/CODE/test/Server.zip": archive.read_bytes()})

    def test_an_aborted_copy_fails_the_run(self):
        media = self.make_media()
        (self.folder / "cache").touch()
        self.fill(media, code=1, preset="1")

    def test_refuses_a_missing_or_unusable_product_line(self):
        media = self.make_media()
        release = media / "1.txt"
        for text, message in [('REL_DELIVERY_PRODUCTLINE=""', "Cannot find REL_DELIVERY_"),
                              ("REL_DELIVERY_PRODUCTLINE=../..", "outside the cache")]:
            release.write_text(text)
            self.assertIn(message, self.fill(media, code=3).stdout)
        release.unlink()
        self.assertIn('Cannot find file "1.txt".', self.fill(media, code=3).stdout)


if __name__ == "__main__":
    unittest.main()
