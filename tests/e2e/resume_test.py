"""A run that is killed resumes to what it would have made, and can still be rolled back.

In KillPointsTest strace delivers each kill, just before a system call that changes a file. A few of
those calls are drawn from a fixed seed; PELLUM_KILL_POINTS=N draws N, or all if there are fewer.
Every second draw adds a kill of the run that follows.
"""

import collections
import os
import random
import re
import shutil
import signal
import subprocess
import unittest

from harness import SANITIZER_OPTIONS, InstallerTest, contents, describe
from two_levels import BUNDLE, TwoLevelsTest, archive_entries, bundle_entries

KILL_POINTS = int(os.environ.get("PELLUM_KILL_POINTS", 3))
CHANGING_CALLS = "/^(p?write|rename|unlink|mkdir|rmdir|f?chmod|ftruncate|utimens|fsync)"
RESUME = {"ZORAdmPopupValue_ZORInsControler_IncompleteInstall": "2"}
# The leak checker cannot work in a process that is being traced.
UNDER_TRACE = {"ASAN_OPTIONS": ":".join(filter(None, [SANITIZER_OPTIONS.get("ASAN_OPTIONS"),
                                                       "detect_leaks=0"]))}
TRACED = RESUME | UNDER_TRACE

EDITED = "server/server.ini"
STEPS = ["first", "second", "last"]
# None has an id. The steps are noted outside the target, so that a repeated one shows.
ACTIONS = f"""
  <TxtFileWriteAction whenUpgrade="normal" file="^e(TARGET_PATH)/../steps">
    <AddLine value="first"/>
  </TxtFileWriteAction>
  <IniFileWriteAction whenUpgrade="normal" shFile="^e(TARGET_PATH)/{EDITED}" shMode="ini"
                      section="server" key="port" value="80"/>
  <IniFileWriteAction whenUpgrade="normal" shFile="^e(TARGET_PATH)/../paths" shMode="ini"
                      section="server" key="path" value="new" where="append"/>
  <TxtFileWriteAction whenUpgrade="normal" file="^e(TARGET_PATH)/../steps">
    <AddLine value="second"/>
  </TxtFileWriteAction>
  <TxtFileWriteAction whenFirstInstall="atTheEnd" whenUpgrade="atTheEnd"
                      file="^e(TARGET_PATH)/../steps">
    <AddLine value="last"/>
  </TxtFileWriteAction>"""


class ResumeTest(InstallerTest):
    def launch(self, name, script, attributes=""):
        """An action without an id that notes its `name` and runs `script` in the scratch folder."""
        file = self.folder / f"{name}.sh"
        file.write_text(f"#!/bin/sh\ncd {self.folder}\necho {name} >> notes\n{script}\n")
        file.chmod(0o755)
        return f'<LaunchAppAction exe="{file}" wait="true" forceOSBitMode="64" {attributes}/>'

    def kill_once(self, name, attributes=""):
        return self.launch(name, f"mkdir {name}.done 2>/dev/null && kill -9 $PPID; true", attributes)

    def test_repeats_nothing_and_keeps_edits_and_values_but_no_password(self):
        later = 'whenFirstInstall="atTheEnd"'
        media = self.make_media(
            files={"conf": "shipped\n"},
            variables='<Text name="Url" hidden="true"/><Password name="Key" hidden="true"/>',
            actions=self.launch("edit", "echo edited >> target/conf")
            + self.launch("url", r"printf 'http://h:80\nline'",
                          'outputVar="Url" outputVarSetType="fixed"')
            + self.kill_once("first-kill")
            + self.launch("key", "printf sesame", 'outputVar="Key" outputVarSetType="fixed"')
            + self.kill_once("second-kill", later)
            + self.launch("use", 'printf "%s|%s" "$1" "$2" > used',
                          later + ' arguments="&quot;^e(Url)&quot; ^e(Key)"'))

        self.install(media, code=-signal.SIGKILL)
        self.install(media, code=-signal.SIGKILL, environment=RESUME)
        self.assertNotIn("sesame", (self.target / "InstallData/Journal.log").read_text())
        self.install(media, environment=RESUME)

        self.assertEqual((self.folder / "notes").read_text().split(),
                         ["edit", "url", "first-kill", "first-kill", "key", "second-kill",
                          "key", "second-kill", "use"])
        self.assertEqual(contents(self.target), {"conf": b"shipped\nedited\n"})
        self.assertEqual((self.folder / "used").read_text(), "http://h:80\nline|sesame")
        self.assertFalse((self.target / "InstallData/incomplete").exists())

    def test_refuses_to_resume_with_another_media_of_the_same_level(self):
        first = self.make_media("1.0", name="first", files={"readme": "first", "first": "1"},
                                actions=self.kill_once("kill"))
        other = self.make_media("1.0", name="other", files={"readme": "other", "other": "1"},
                                actions=self.kill_once("kill"))
        self.install(first, code=-signal.SIGKILL)
        before = describe(self.target)
        refused = self.install(other, environment=RESUME, code=None)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn("The interrupted installation in this folder came from another media",
                      refused.stdout)
        self.assertIn(f"whose media.db is not {other}/media.db", refused.stdout)
        self.assertEqual(describe(self.target), before)

        self.install(first, environment=RESUME)
        self.assertEqual(contents(self.target), {"readme": b"first", "first": b"1"})
        self.assertIn("The check found no errors", self.manage("Check1").stdout)


def can_trace():
    return subprocess.run(["strace", "-o", os.devnull, "true"]).returncode == 0


# CI must not lose the kills and the failing writes to a machine that forbids tracing.
@unittest.skipUnless(can_trace() or os.environ.get("CI") == "true",
                     "this machine does not let processes be traced")
class TracedRunsTest(TwoLevelsTest):
    """Runs under strace, which notes the calls that change files and can make one fail."""

    def setUp(self):
        super().setUp()
        self.records = self.target / "InstallData"
        self.steps = self.folder / "steps"
        self.trace = self.folder / "trace"
        self.before = self.folder / "before"

    def make_level(self, level):
        settings = f"[server]\nport=1234567\nlevel={level}\n"
        return super().make_level(level, actions=ACTIONS, more_files={f"plain/{EDITED}": settings})

    def tree(self):
        """All that is installed, with the folders; no time where it is that of the run."""
        files = describe(self.target)
        files[EDITED] = files[EDITED][:2]
        files[f"linux/{BUNDLE}"] = bundle_entries(self.target / "linux")
        folders = sorted((str(path), path.lstat().st_mode)
                         for path in (self.target / "server").rglob("*/"))
        return {"files": files, "folders": folders, "data": describe(self.data)}

    def outcome(self):
        backups = {str(path): bundle_entries(path.parent) if path.name == BUNDLE
                   else archive_entries(path) if path.suffix == ".zip" else None
                   for path in (self.target / "InstBkp").rglob("*")}
        records = {path.name: path.read_text() for pattern in ("Install*", "UserIntentions*")
                   for path in self.records.glob(pattern)}
        return self.tree() | {"backups": backups, "records": records}

    def reset(self):
        self.steps.unlink(missing_ok=True)
        for folder in self.target, self.data:
            shutil.rmtree(folder, ignore_errors=True)
            if self.before.exists():
                shutil.copytree(self.before / folder.name, folder)

    def traced(self, command, *options, environment=None, **more):
        return self.execute(["strace", "-f", "-o", self.trace, "-e", f"trace={CHANGING_CALLS}",
                             *options, *command], environment=TRACED | (environment or {}),
                            code=None, **more)

    def install_traced(self, media, *options):
        return self.traced(self.install_command(media), *options)

    def roll_back_traced(self, *options):
        return self.traced([self.installer / "bin/consetup", "--mgt", self.target, "--var",
                            "Radio_ZORSoftwareMgtCheck.Rollback=true"], *options, typed="\n")

    def commit_traced(self, *options):
        return self.traced([self.installer / "bin/consetup", "--mgt", self.target, "--var",
                            "Radio_ZORSoftwareMgtCheck.Commit=true"], *options, typed="\n")

    def find_call_points(self, run_traced):
        """Runs to the end. A point is a system call and its count within one thread."""
        run = run_traced()
        self.assertEqual(run.returncode, 0, run.stdout)
        calls = collections.Counter(re.findall(r"^(\d+) +(\w+)\(", self.trace.read_text(), re.M))
        return sorted({(call, number) for (_, call), count in calls.items()
                       for number in range(1, count + 1)})

    def keep_as_before(self):
        for folder in self.target, self.data:
            shutil.copytree(folder, self.before / folder.name)


class KillPointsTest(TracedRunsTest):
    def install_through_kills(self, media, points):
        for point in *points, None:
            if point:
                run = self.install_traced(media, "-e", "inject=%s:signal=KILL:when=%d" % point)
            else:
                run = self.install(media, environment=RESUME, code=None)
            interrupted = (self.records / "incomplete").exists()
            if run.returncode == -signal.SIGKILL:
                if not interrupted and self.steps.exists():
                    # It had all but ended. Any run will tidy up.
                    self.manage("List")
                    return
            elif run.returncode == 0:
                return
            else:
                # What a run leaves before it has saved its first records marks no installation.
                self.fail(run.stdout)

    def roll_back_through_kills(self, points):
        for point in points:
            run = self.roll_back_traced("-e", "inject=%s:signal=KILL:when=%d" % point)
            if run.returncode != -signal.SIGKILL:
                break
        # Only a rollback that had set the newer records aside may be over.
        unfinished = any((self.records / name).exists()
                         for name in ("rollback", "InstallData.1.1", "incomplete"))
        run = self.manage("Rollback", code=None)
        if unfinished:
            self.assertEqual(run.returncode, 0, run.stdout)
            self.assertIn("was rolled back", run.stdout)
        else:
            self.assertIn("no earlier level", run.stdout)

    def check_kills(self, seed, run_traced, run_through_kills, afterwards=lambda: None,
                    repeated_per_kill=1):
        """Each run through kills of `run_traced` makes what one run without them makes.

        A kill may make `repeated_per_kill` of the actions run again.
        """
        self.reset()
        points = self.find_call_points(run_traced)
        expected = self.outcome()
        self.assertEqual(self.steps.read_text().split(), STEPS)

        draw = random.Random(seed)
        firsts = draw.sample(points, min(KILL_POINTS, len(points)))
        for number, first in enumerate(firsts):
            kills = [first, draw.choice(points)] if number % 2 else [first]
            with self.subTest(kills=kills):
                self.reset()
                run_through_kills(kills)
                self.assertEqual(self.outcome(), expected)
                # Only the action that a kill has met may run again.
                steps = self.steps.read_text().split()
                self.assertEqual(list(dict.fromkeys(steps)), STEPS)
                self.assertLessEqual(len(steps), len(STEPS) + len(kills) * repeated_per_kill)
                afterwards()
        print(f"\n{self.id()}: {len(firsts)} of {len(points)} kill points", flush=True)

    def check_installation_kills(self, level, afterwards=lambda: None):
        media = self.make_level(level)
        self.check_kills(level, lambda: self.install_traced(media),
                         lambda kills: self.install_through_kills(media, kills), afterwards)

    def test_resumes_an_installation(self):
        self.check_installation_kills("1.0")

    def test_resumes_an_upgrade_and_rolls_it_back(self):
        self.install(self.make_level("1.0"))
        old_tree = self.tree()
        self.keep_as_before()

        def roll_back():
            self.manage("Rollback")
            self.assertEqual(self.tree(), old_tree)

        self.check_installation_kills("1.1", afterwards=roll_back)

    def test_an_append_that_a_kill_meets_is_made_once(self):
        self.install(self.make_level("1.0"))
        self.keep_as_before()
        media = self.make_level("1.1")
        paths = self.folder / "paths"
        paths.write_text("[server]\npath=old\n")
        self.reset()
        self.install_traced(media, "-y", "-s", "16", "-e", "trace=write,fsync")
        expected = self.outcome(), paths.read_text()
        self.assertEqual(self.steps.read_text().split(), STEPS)
        self.assertEqual(expected[1], "[server]\npath=old:new\n")
        # Around each text appended and value added: the journal's mark, its sync, the change, the
        # journal's line after it.
        points, counts, journal = [], collections.Counter(), str(self.records / "Journal.log")
        for thread, call, path, text in re.findall(r'^(\d+) +(\w+)\(\d+<([^>]*)>(?:, "([^"]*))?',
                                                   self.trace.read_text(), re.M):
            counts[thread, call] += 1
            step = ("mark" if path == journal and text.startswith(("A:append", "A:rewrite"))
                    else "fsync" if path == journal and call == "fsync"
                    else "change" if path in (str(self.steps), str(paths))
                    else "after" if path == journal and text.startswith("A:") else None)
            expected_step = ["mark", "fsync", "change", "after", "mark"][
                ["mark", "fsync", "change", "after"].index(points[-1][2]) + 1] if points else "mark"
            if step == expected_step:
                points.append((call, counts[thread, call], step))
        self.assertEqual([point[2] for point in points],
                         ["mark", "fsync", "change", "after"] * (len(STEPS) + 1))
        for call, when, step in points:
            with self.subTest(kill=(call, when, step)):
                self.reset()
                paths.write_text("[server]\npath=old\n")
                run = self.install_traced(media, "-e", f"inject={call}:signal=KILL:when={when}")
                self.assertEqual(run.returncode, -signal.SIGKILL, run.stdout)
                self.install(media, environment=RESUME)
                self.assertEqual((self.outcome(), paths.read_text()), expected)
                self.assertEqual(self.steps.read_text().split(), STEPS)

    def test_a_reconfiguration_killed_at_each_step_of_an_append_appends_once_in_the_next(self):
        media = self.make_media(actions=(
            f'<TxtFileWriteAction whenFirstInstall="never" whenReconfig="normal" file="{self.steps}">'
            '<AddLine value="reconfigured"/></TxtFileWriteAction>'))
        self.install(media)
        shutil.copytree(self.target, self.before)
        reconfigure = [*self.install_command(media), "--reconfig"]
        self.traced(reconfigure, "-y", "-e", "trace=write,fsync")
        # The journal's mark, its sync, the change, the journal's line after it.
        points, counts = [], collections.Counter()
        journal = str(self.records / "reconfiguring/Journal.log")
        for thread, call, path, text in re.findall(r'^(\d+) +(\w+)\(\d+<([^>]*)>(?:, "([^"]*))?',
                                                   self.trace.read_text(), re.M):
            counts[thread, call] += 1
            if path == str(self.steps) or path == journal and (
                    call == "fsync" or text.startswith(("A:append", "A:exec"))):
                points.append((call, counts[thread, call]))
        self.assertEqual(len(points), 4, points)
        for call, when in points:
            with self.subTest(kill=(call, when)):
                shutil.rmtree(self.target)
                shutil.copytree(self.before, self.target)
                self.steps.unlink(missing_ok=True)
                run = self.traced(reconfigure, "-e", f"inject={call}:signal=KILL:when={when}")
                self.assertEqual(run.returncode, -signal.SIGKILL, run.stdout)
                self.execute(reconfigure)
                self.assertEqual(self.steps.read_text(), "reconfigured\n")
        # One that ended well leaves no mark: the next appends again.
        self.execute(reconfigure)
        self.assertEqual(self.steps.read_text(), "reconfigured\n" * 2)

    def test_an_uninstallation_removes_what_the_actions_of_a_killed_first_installation_wrote(self):
        shipped, results = self.target / "conf/shipped", self.records / "1.0/ActionResults.txt"
        media = self.make_media(files={"readme": "1.0", "conf/shipped": "shipped\n"}, actions=(
            '<TxtFileWriteAction file="^e(TARGET_PATH)/conf/made"><AddLine value="made"/>'
            '</TxtFileWriteAction><TxtFileWriteAction file="^e(TARGET_PATH)/conf/shipped">'
            '<AddLine value="added"/></TxtFileWriteAction>'))
        self.install_traced(media, "-y", "-e", "trace=write")
        self.uninstall()
        # In the append to the shipped file, and as the list notes what the append left.
        points, counts = [], collections.Counter()
        for thread, call, path in re.findall(r"^(\d+) +(\w+)\(\d+<([^>]*)>", self.trace.read_text(),
                                             re.M):
            counts[thread, call] += 1
            if path == str(shipped) or points and path == str(results):
                points.append((call, counts[thread, call]))
        self.assertGreaterEqual(len(points), 2, points)
        for call, when in points[:2]:
            with self.subTest(kill=(call, when)):
                run = self.install_traced(media, "-e", f"inject={call}:signal=KILL:when={when}")
                self.assertEqual(run.returncode, -signal.SIGKILL, run.stdout)
                (self.target / "conf/notes").write_text("mine")
                removal = self.uninstall().stdout
                self.assertIn(f"1 file stays, as the administrator's: {self.target}/conf/notes.",
                              removal)
                self.assertEqual(contents(self.target), {"conf/notes": b"mine"})
                shutil.rmtree(self.target)

    def test_a_journal_left_by_an_upgrade_killed_as_it_ended_is_taken_up(self):
        self.install(self.make_level("1.0"))
        older = self.tree()
        self.keep_as_before()
        media = self.make_level("1.1")
        # Killed once its records are in, before the journal leaves them; each recovery tidies it.
        for recovery in "Rollback", "uninstall":
            with self.subTest(recovery):
                self.reset()
                killed = self.install_traced(media, "-e", "trace=unlink,unlinkat",
                                             "-P", self.records / "Journal.log",
                                             "-e", "inject=unlink,unlinkat:signal=KILL:when=1")
                self.assertEqual(killed.returncode, -signal.SIGKILL, killed.stdout)
                self.assertTrue((self.records / "Journal.log").exists())
                self.assertTrue((self.records / "InstallData.1.1").exists())
                self.assertFalse((self.records / "incomplete").exists())
                self.manage("Check1")
                if recovery == "Rollback":
                    self.manage("Rollback")
                    self.assertEqual(self.tree(), older)
                else:
                    self.uninstall()
                self.assertFalse((self.records / "Journal.log").exists())

    def test_makes_a_killed_rollback_again(self):
        self.install(self.make_level("1.0"))
        self.install(self.make_level("1.1"))
        self.keep_as_before()

        # A rollback that is made again runs all the earlier level's actions again.
        self.check_kills("rollback", self.roll_back_traced, self.roll_back_through_kills,
                         repeated_per_kill=len(STEPS))

    def test_a_folder_that_a_killed_rollback_made_gets_its_mode_from_the_next(self):
        self.install(self.make_level("1.0"))
        older = self.tree()
        self.install(self.make_level("1.1"))
        remade = self.target / "server/old"
        killed = self.roll_back_traced("-P", remade, "-e", "inject=fchmod:signal=KILL:when=1")
        self.assertEqual(killed.returncode, -signal.SIGKILL, killed.stdout)
        self.assertEqual(remade.stat().st_mode & 0o7777, 0o700)
        self.manage("Rollback")
        self.assertEqual(self.tree(), older)

    def test_a_rollback_killed_as_it_deletes_what_it_used_up_leaves_no_backup_folder(self):
        self.install(self.make_level("1.0"))
        older = self.tree()
        self.install(self.make_level("1.1"))
        killed = self.roll_back_traced("-P", self.records / "rollback.done",
                                       "-e", "inject=unlinkat,rmdir:signal=KILL:when=1")
        self.assertEqual(killed.returncode, -signal.SIGKILL, killed.stdout)
        self.assertIn("no earlier level", self.manage("Rollback", code=None).stdout)
        self.assertEqual(self.tree(), older)
        self.assertFalse((self.target / "InstBkp").exists())
        self.assertFalse((self.records / "rollback.done").exists())

    def test_makes_a_killed_rollback_of_an_unfinished_upgrade_again(self):
        self.install(self.make_level("1.0"))
        (self.target / "server/old").chmod(0o555)
        self.assertNotEqual(self.install(self.make_level("1.1"), code=None).returncode, 0)
        (self.target / "server/old").chmod(0o755)
        self.keep_as_before()

        self.check_kills("unfinished", self.roll_back_traced, self.roll_back_through_kills,
                         repeated_per_kill=len(STEPS))

    def test_a_rollback_after_a_killed_upgrade_calls_itself_incomplete_only_for_what_differs(self):
        self.install(self.make_level("1.0"))
        older = self.tree()
        self.keep_as_before()
        media = self.make_level("1.1")
        self.reset()
        points = self.find_call_points(lambda: self.install_traced(media))
        # Early kills most often leave files and entries that the upgrade never reached.
        draw = random.Random("early")
        for point in draw.sample(points[:len(points) // 2], min(2 * KILL_POINTS, len(points))):
            with self.subTest(point=point):
                self.reset()
                killed = self.install_traced(media, "-e", "inject=%s:signal=KILL:when=%d" % point)
                if killed.returncode != -signal.SIGKILL:
                    continue
                run = self.manage("Rollback", code=None)
                if "The rollback is incomplete" in run.stdout:
                    self.assertNotEqual(self.tree(), older, run.stdout)

    def test_a_commit_killed_at_any_call_ends_at_one_level(self):
        def state():
            return self.outcome() | {"InstallData": sorted(
                path.name for path in self.records.iterdir() if path.name != "log")}

        self.install(self.make_level("1.0"))
        older = self.tree()
        self.install(self.make_level("1.1"))
        self.keep_as_before()
        uncommitted = state()
        points = self.find_call_points(self.commit_traced)
        committed = state()
        self.assertNotEqual(committed, uncommitted)
        # Every call of the optimised programs; under a sanitizer, which makes each run many times
        # slower, a sample drawn as the other kill tests draw theirs.
        if SANITIZER_OPTIONS:
            points = random.Random(0).sample(points, min(4 * KILL_POINTS, len(points)))
        for point in points:
            with self.subTest(point=point):
                self.reset()
                killed = self.commit_traced("-e", "inject=%s:signal=KILL:when=%d" % point)
                self.assertEqual(killed.returncode, -signal.SIGKILL, killed.stdout)
                self.assertIn("no errors", self.manage("Check1").stdout)
                if state() == committed:
                    self.manage("Rollback", code=1)
                    self.assertEqual(state(), committed)
                else:
                    self.assertEqual(state(), uncommitted)
                    self.manage("Rollback")
                    self.assertEqual(self.tree(), older)
        print(f"\n{self.id()}: {len(points)} kill points", flush=True)

    def test_a_commit_rollback_or_uninstallation_stopped_at_any_call_says_what_it_has_done(self):
        """A request to stop cancels, and the run can be made again; or it comes too late, and the
        operation ends as it says. A cancelled commit has changed nothing."""
        def left():
            return sorted(str(path.relative_to(self.target)) for path in self.target.rglob("*")
                          if "InstallData/log" not in str(path))

        def managing(operation):
            return [self.installer / "bin/consetup", "--mgt", self.target, "--silentMode", "--var",
                    f"Radio_ZORSoftwareMgtCheck.{operation}=true"]

        self.install(self.make_level("1.0"))
        self.install(self.make_level("1.1"))
        self.keep_as_before()
        uncommitted = self.outcome()
        quiet = {"ZORAdmInstQuietMode": "1"}
        # By operation: its command and environment, the line that says it is done, what shows
        # it (a commit changes the records and backups only), and how it is made again.
        cases = {
            "commit": (managing("Commit"), {}, "The installed level is committed", self.outcome,
                       lambda: self.manage("Commit")),
            "rollback": (managing("Rollback"), {}, "was rolled back to the earlier level",
                         self.tree, lambda: self.manage("Rollback")),
            "uninstallation": ([self.installer / "bin/consetup", "--uninst", self.target], quiet,
                               "The uninstallation is complete", left, self.uninstall),
        }
        for operation, (command, environment, done_line, measure, again) in cases.items():
            def run_traced(*options):
                return self.traced(command, *options, environment=environment)

            self.reset()
            points = self.find_call_points(run_traced)
            done = measure()
            draw = random.Random(operation)
            for point in sorted(draw.sample(points, min(KILL_POINTS + 3, len(points)))):
                with self.subTest(operation=operation, point=point):
                    self.reset()
                    before = measure()
                    run = run_traced("-e", "inject=%s:signal=TERM:when=%d" % point)
                    if run.returncode == -signal.SIGTERM:
                        # Stopped before it catches the signal, at a call of the sanitizer's own
                        # start, say: it has done nothing yet.
                        self.assertEqual(measure(), before)
                        again()
                    elif run.returncode == 5:
                        self.assertIn("has been cancelled", run.stdout)
                        self.assertNotIn(done_line, run.stdout)
                        if operation == "commit":
                            self.assertEqual(self.outcome(), uncommitted)
                        if operation == "uninstallation" and measure() != before:
                            self.assertIn("cancelled part way, and may have removed some of the "
                                          "installed files already: run the same uninstallation "
                                          "(--uninst) again", " ".join(run.stdout.split()))
                        again()
                    else:
                        self.assertEqual(run.returncode, 0, run.stdout)
                        self.assertIn(done_line, run.stdout)
                        self.assertNotIn("cancelled", run.stdout)
                        self.assertIn("came too late", run.stdout)
                    self.assertEqual(measure(), done)
                    if operation != "uninstallation":
                        self.assertIn("no errors", self.manage("Check1").stdout)

    def test_a_request_to_stop_after_a_silent_operation_ended_is_said_to_have_come_too_late(self):
        self.install(self.make_level("1.0"))
        self.install(self.make_level("1.1"))
        self.keep_as_before()
        for operation, done_line in [("Commit", "The installed level is committed"),
                                     ("Rollback", "was rolled back to the earlier level")]:
            command = [self.installer / "bin/consetup", "--mgt", self.target, "--silentMode",
                       "--var", f"Radio_ZORSoftwareMgtCheck.{operation}=true"]
            self.reset()
            self.traced(command, "-y", "-s", "80", "-e", "trace=write")
            # Each write of the journal from the operation's end on, by its count in its thread.
            counts, points = collections.Counter(), []
            for thread, path, text in re.findall(r'^(\d+) +write\(\d+<([^>]*)>, "([^"]*)',
                                                 self.trace.read_text(), re.M):
                counts[thread] += 1
                # The run's journal is among its logs.
                if path.endswith("/Journal.log") and (points or text.startswith("A:exec")
                                        and f"SoftMgt{operation}" in text):
                    points.append(counts[thread])
            self.assertGreater(len(points), 1)
            for when in points:
                with self.subTest(operation=operation, when=when):
                    self.reset()
                    run = self.traced(command, "-e", f"inject=write:signal=TERM:when={when}")
                    self.assertEqual(run.returncode, 0, run.stdout)
                    self.assertIn(done_line, run.stdout)
                    self.assertIn("came too late", run.stdout)

    def test_a_request_to_stop_too_late_for_an_operation_on_the_panels_ends_the_run_as_done(self):
        """The result panel says it after what the operation did, and the run ends there, as it
        was asked to, with the operation's outcome: the choice of operation does not come again."""
        self.install(self.make_level("1.0"))
        self.install(self.make_level("1.1"))
        self.keep_as_before()
        # Each deletes these copies only once it is past its point of no return.
        for choice, copies, done_line in [
                ("3", "InstBkp/1.0", "The installed level is committed"),
                ("4", "InstallData/rollback.done/InstBkp/1.0",
                 "was rolled back to the earlier level")]:
            with self.subTest(done_line):
                self.reset()
                run = self.traced([self.installer / "bin/consetup", "--mgt", self.target],
                                  "-P", self.target / copies,
                                  "-e", "inject=unlinkat:signal=TERM:when=1",
                                  typed=choice + "\n")
                said = " ".join(run.stdout.split())
                self.assertEqual(run.returncode, 0, run.stdout)
                self.assertNotIn("cancelled", said)
                self.assertRegex(said, f"This is the outcome of the operation\\. [^!]*{done_line}.*"
                                       "The request to stop came too late to cancel anything")
                self.assertEqual(said.count("What do you want to do with the installation?"), 1)
                self.assertIn("no errors", self.manage("Check1").stdout)

    def test_leaving_the_panels_after_an_operation_that_failed_ends_with_its_failure(self):
        self.install(self.make_level("1.0"))
        self.install(self.make_level("1.1"))
        # The rollback cannot give the emptied folder back, and the administrator then quits.
        run = self.traced([self.installer / "bin/consetup", "--mgt", self.target],
                          "-P", self.target / "server/old", "-e", "inject=fchmod:error=EIO:when=1",
                          typed="4\n\n!q\n1\n")
        said = " ".join(run.stdout.split())
        self.assertIn("The rollback is incomplete", said)
        self.assertNotIn("cancelled", said)
        self.assertEqual(run.returncode, 1, run.stdout)


if __name__ == "__main__":
    unittest.main()
