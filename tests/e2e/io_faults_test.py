"""A single system call made to fail fails the run with its cause in words, and the documented
recovery then leaves exactly one level.

strace fails the first call of a kind on one path. An ordinary user's run names each path whole;
root's passes the descriptor of the folder that it opened, so its cases name folders.
"""

import os
import re
import shutil
import subprocess
import unittest
from pathlib import Path

from harness import SANITIZER_OPTIONS, WORKER_COUNT
from resume_test import RESUME, TracedRunsTest, can_trace
from two_levels import BUNDLE, archive_entries

# The administrator's own file where the newer level ships one, which its upgrade saves.
HERS = ("server/new/added", b"hers")
# The system's words for the errors that are injected.
WORDS = {"ENOSPC": os.strerror(28), "EIO": os.strerror(5), "EDQUOT": os.strerror(122)}
# What a message must not fall back to: a code where the system's words belong.
CODE = re.compile(r"0x8[0-9A-Fa-f]{7}")

# Each case: the run, the call, its path below the scratch folder, the error, what the message
# must say beside the system's words (the call, and the file where the path is not it), and which
# of those calls fails, when not the first.
CASES = [
    ("install", "linkat", "target/server/bin/tool", "EDQUOT", "target/server/bin/tool (link"),
    ("upgrade", "mkdir", "target/InstallData/1.1/CODE", "EDQUOT", "target/InstallData/1.1/CODE"),
    ("upgrade", "openat", "target/InstBkp/1.0/TARGET_PATH.zip", "ENOSPC",
     "target/InstBkp/1.0/TARGET_PATH.zip (open"),
    ("upgrade", "write", "target/InstBkp/1.0/TARGET_PATH.zip", "ENOSPC",
     "write target/InstBkp/1.0/TARGET_PATH.zip"),
    # A file that a worker saves, whose failure the engine tells.
    ("upgrade", "write", "target/InstBkp/1.0/TARGET_PATH.zip", "ENOSPC",
     "(write target/InstBkp/1.0/TARGET_PATH.zip", 2),
    ("upgrade", "fsync", "target/InstBkp/1.0/TARGET_PATH.zip", "EIO", "fsync"),
    ("upgrade", "renameat", "target/server/bin/.ZORInsStaged.tmp", "EIO",
     "target/server/bin/tool (rename"),
    ("rollback", "openat", "target/server/bin", "EDQUOT", "open target/server/bin"),
    ("rollback", "renameat", "target/InstallData/InstallData.1.1", "EIO",
     "target/InstallData/InstallData.1.1"),
    # The files are back, but the hold of the newer records cannot be let go.
    ("rollback", "renameat", "target/InstallData/rollback", "EIO",
     "The rollback could not be marked whole, so the records still give the newer level: rename"
     " - target/InstallData/rollback to target/InstallData/rollback.done", 2),
    # A folder that only the newer level had goes, or the rollback is incomplete.
    ("rollback", "unlinkat", "target/server/new", "EIO", "target/server/new could not be deleted"),
    # A folder that the upgrade emptied and removed comes back with its mode, or not at all.
    ("rollback", "fchmod", "target/server/old", "EIO", "fchmod target/server/old"),
    # A tree is deleted through the descriptor of each folder.
    ("commit", "unlinkat", "target/InstBkp/1.0", "EIO", "target/InstBkp/1.0/"),
    # A commit marks the older level's records superseded once its note is written.
    ("commit", "openat", "target/InstallData/InstallData.1.0", "EIO",
     "Failed to open InstallData.1.0 (open", 3),
    # The journal, from its first line on in the target and from a later one.
    ("install", "write", "target/InstallData/Journal.log", "ENOSPC",
     "write target/InstallData/Journal.log"),
    ("upgrade", "write", "target/InstallData/Journal.log", "ENOSPC",
     "write target/InstallData/Journal.log", 4),
    # The records' folders: where the journal moves in, where the records take their place, where
    # the media's description is kept, and where a rollback sets the newer level's records aside.
    ("upgrade", "fsync", "target/InstallData", "EIO", "fsync target/InstallData"),
    ("upgrade", "fsync", "target/InstallData", "EIO", "fsync target/InstallData", 2),
    ("upgrade", "fsync", "target/InstallData/1.1/CODE/test/root.media", "EIO",
     "fsync target/InstallData/1.1/CODE/test/root.media"),
    ("rollback", "fsync", "target/InstallData", "EIO", "fsync target/InstallData", 2),
    # On the panels, whose last one waits for the records.
    ("panels", "fsync", "target/InstallData", "EIO",
     "The upgrade is not complete: its records could not be written", 2),
    ("panels", "renameat", "target/InstallData/Installed.cmp", "EIO",
     "The upgrade is not complete: its records could not be written", 2),
    # Records that cannot be read are never taken for none: the records and the description of the
    # installed level, and the listing of InstallData by the file action, after the one that chose
    # the upgrade.
    ("upgrade", "openat", "target/InstallData/InstallData.1.0", "EIO",
     "target/InstallData/InstallData.1.0 (open"),
    ("upgrade", "openat", "target/InstallData/1.0/CODE/test/root.media/media.xml", "EIO",
     "target/InstallData/1.0/CODE/test/root.media/media.xml (open"),
    ("upgrade", "openat", "target/InstallData", "EIO",
     "The records in target/InstallData cannot be read", 2),
    # The journal's copy among the logs, before the records say that the upgrade is in.
    ("upgrade", "read", "target/InstallData/Journal.log", "EIO",
     "read target/InstallData/Journal.log"),
    # The bundle is written through a file without a name, so any path will do: the first write of
    # each thread fails, the engine's while it opens an entry; the fourth only the writer's own
    # thread has, where it closes the holes of the bundle before its index.
    ("upgrade", "pwrite64", None, "ENOSPC", "target/linux/code/changed (EntryOpen"),
    ("upgrade", "pwrite64", None, "ENOSPC", "target/linux/Resources.ZORRsc (Close", 4),
    # The bundle's folder, and the mode of the bundle that it replaces, which the ninth fchmod of
    # the engine's thread gives its working file, after those of the logs and their private copies.
    ("install", "mkdir", "target/linux", "EDQUOT", "mkdir target/linux"),
    ("upgrade", "fchmod", None, "EIO", "fchmod target/linux/~Resources.ZORRsc.new", 9),
    # A rollback whose bundle stays as it was keeps the records that know the newer level's entry.
    ("rollback", "renameat", "target/linux/~Resources.ZORRsc.new", "ENOSPC",
     "target/linux/Resources.ZORRsc (rename target/linux/~Resources.ZORRsc.new"),
    # The bundle goes while the records that the next uninstallation needs are there.
    ("uninstall", "unlinkat", "target/linux/Resources.ZORRsc", "EIO",
     "target/linux/Resources.ZORRsc"),
    # A list beside the records that cannot be read is never taken for none: the administrator's
    # files that the upgrade saved, what the actions wrote, and where a commit kept hers.
    ("uninstall", "read", "target/InstBkp/1.0/AdministratorFiles.txt", "EIO",
     "read target/InstBkp/1.0/AdministratorFiles.txt"),
    ("uninstall", "openat", "target/InstallData/1.1/ActionResults.txt", "EIO",
     "open target/InstallData/1.1/ActionResults.txt"),
    ("commit", "read", "target/InstBkp/1.0/AdministratorFiles.txt", "EIO",
     "read target/InstBkp/1.0/AdministratorFiles.txt"),
    ("uninstall committed", "read", "target/InstallData/KeptByCommits.txt", "EIO",
     "read target/InstallData/KeptByCommits.txt"),
    ("uninstall again", "read", "target/InstallData/GivenBack.txt", "EIO",
     "read target/InstallData/GivenBack.txt"),
    # A check that cannot tell what the actions wrote says so.
    ("check", "read", "target/InstallData/1.1/ActionResults.txt", "EIO",
     "read target/InstallData/1.1/ActionResults.txt"),
]

# Logs that cannot be moved into the target lose nothing of the run: it succeeds and says where they
# stayed and why. The fourth mkdir of the run's first thread makes the moved log folder's "tmp".
UNMOVED_LOGS = [
    ("rollback", "mkdir", "EDQUOT", 4),
    ("upgrade", "mkdir", "ENOSPC", 4),
]

# As UNMOVED_LOGS, for root's runs, which make the folders below the one they opened.
ROOT_UNMOVED_LOGS = [
    ("rollback", "mkdirat", "EDQUOT", 2),
    ("upgrade", "mkdirat", "ENOSPC", 2),
]

# As CASES, for root's runs.
ROOT_CASES = [
    ("upgrade", "mkdirat", "target/InstallData/1.1", "EDQUOT", "target/InstallData/1.1/CODE"),
    ("upgrade", "write", "target/InstBkp/1.0/TARGET_PATH.zip", "ENOSPC",
     "write target/InstBkp/1.0/TARGET_PATH.zip"),
    ("upgrade", "fsync", "target/InstBkp/1.0/TARGET_PATH.zip", "EIO", "fsync"),
    ("upgrade", "renameat", "target/server/bin", "EIO", "target/server/bin/tool (rename"),
    ("rollback", "renameat", "target/InstallData", "EIO", "target/InstallData/"),
    ("commit", "unlinkat", "target/InstBkp/1.0", "EIO", "target/InstBkp/1.0/"),
    ("upgrade", "write", "target/InstallData/Journal.log", "ENOSPC",
     "write target/InstallData/Journal.log", 4),
    ("upgrade", "fsync", "target/InstallData", "EIO", "fsync target/InstallData", 2),
    ("rollback", "renameat", "target/linux", "ENOSPC",
     "target/linux/Resources.ZORRsc (rename target/linux/~Resources.ZORRsc.new"),
    ("uninstall", "unlinkat", "target/linux", "EIO", "target/linux/Resources.ZORRsc"),
    ("uninstall", "read", "target/InstBkp/1.0/AdministratorFiles.txt", "EIO",
     "read target/InstBkp/1.0/AdministratorFiles.txt"),
    ("uninstall committed", "read", "target/InstallData/KeptByCommits.txt", "EIO",
     "read target/InstallData/KeptByCommits.txt"),
]


@unittest.skipUnless(can_trace() or os.environ.get("CI") == "true",
                     "this machine does not let processes be traced")
class InjectedFaultsTest(TracedRunsTest):
    def setUp(self):
        super().setUp()
        self.media = {level: self.make_level(level) for level in ("1.0", "1.1")}
        # What each run gives, and each recovery must give again.
        self.install(self.media["1.0"])
        self.levels = {"1.0": self.outcome()}
        (self.target / HERS[0]).parent.mkdir()
        (self.target / HERS[0]).write_bytes(HERS[1])
        self.keep_as_before()
        self.install(self.media["1.1"])
        self.levels["1.1"] = self.outcome()
        self.manage("Rollback")
        self.levels["rolled back"] = self.outcome()
        self.start_from("commit")
        self.manage("Commit")
        self.levels["commit"] = self.outcome()

    def start_from(self, run):
        """The tree before `run`: none, 1.0, or 1.1 on 1.0.

        "uninstall committed" starts from a commit, "uninstall again" from an uninstallation that
        failed once it had given back her file; "panels" is an upgrade on them.
        """
        self.reset()
        if run == "install":
            for folder in self.target, self.data:
                shutil.rmtree(folder)
        elif run not in ("upgrade", "panels"):
            self.install(self.media["1.1"])
            if run == "uninstall committed":
                self.manage("Commit")
            if run == "uninstall again":
                # It fails once it has given back her file, and names what it gave back.
                bundle = self.target / "linux" / BUNDLE
                failed = self.traced_run("uninstall", "-e", "trace=unlinkat", "-P", bundle,
                                         "-e", "inject=unlinkat:error=EIO:when=1")
                self.assertNotEqual(failed.returncode, 0, failed.stdout)
                self.assertTrue((self.records / "GivenBack.txt").exists(), failed.stdout)
        self.steps.unlink(missing_ok=True)

    def traced_run(self, run, *options):
        if run == "install":
            return self.install_traced(self.media["1.0"], *options)
        if run == "upgrade":
            return self.install_traced(self.media["1.1"], *options)
        if run == "panels":
            # Enter takes each value given, and ends at the finish panel.
            upgrade = [word for word in self.install_command(self.media["1.1"])
                       if word != "--silentMode"]
            return self.traced(upgrade, *options, typed="\n" * 4)
        if run == "rollback":
            return self.roll_back_traced(*options)
        if run == "check":
            return self.traced([self.installer / "bin/consetup", "--mgt", self.target, "--var",
                                "Radio_ZORSoftwareMgtCheck.Check1=true"], *options, typed="\n")
        if run.startswith("uninstall"):
            return self.traced([self.installer / "bin/consetup", "--uninst", self.target],
                               *options, environment={"ZORAdmInstQuietMode": "1"})
        return self.traced([self.installer / "bin/consetup", "--mgt", self.target, "--var",
                            "Radio_ZORSoftwareMgtCheck.Commit=true"], *options, typed="\n")

    def recover(self, run, failed):
        """Does what the documentation says after the failure; gives the level that it leaves."""
        if run in ("install", "upgrade", "panels"):
            resumes = (self.records / "incomplete").exists()
            self.install(self.media["1.0" if run == "install" else "1.1"],
                         environment=RESUME if resumes else None)
            return "1.0" if run == "install" else "1.1"
        if run == "commit":
            self.manage("Commit")
            return "commit"
        if run == "check":
            return "1.1"
        if run.startswith("uninstall"):
            self.uninstall()
            return "uninstalled"
        # One that ended incomplete is made again once the cause is gone.
        self.manage("Rollback")
        return "rolled back"

    cases = CASES
    unmoved_logs = UNMOVED_LOGS

    def test_a_failed_call_is_named_in_words_and_the_recovery_leaves_one_level(self):
        for run, call, path, error, named, *which in self.cases:
            when = which[0] if which else 1
            with self.subTest(run=run, call=call, path=path, error=error, when=when):
                self.start_from(run)
                only = ["-P", self.folder / path] if path else []
                failed = self.traced_run(run, "-e", f"trace={call}", *only,
                                         "-e", f"inject={call}:error={error}:when={when}")
                said = " ".join(failed.stdout.split()).replace(f"{self.folder}/", "")
                self.assertNotEqual(failed.returncode, 0, failed.stdout)
                # On the panels too: a closing panel that asks nothing waits for the records.
                self.assertNotRegex(said, "(Installation|Upgrade) complete")
                self.assertIn(WORDS[error], said)
                self.assertIn(named, said)
                self.assertIsNone(CODE.search(said), failed.stdout)
                # An incomplete rollback is a failure, not an error that stopped the installer.
                if run == "rollback":
                    self.assertEqual(failed.returncode, 1, failed.stdout)
                if run != "install":
                    self.assertTrue(self.holds_hers(), failed.stdout)
                level = self.recover(run, failed)
                if level == "uninstalled":
                    left = self.leftovers()
                    self.assertEqual(left, self.uninstalled())
                    self.assertEqual((self.target / HERS[0]).read_bytes(), HERS[1])
                    continue
                self.assertEqual(self.outcome(), self.levels[level])
                self.manage("Check1")

    def holds_hers(self):
        """Whether the administrator's file is in its place, a backup, or a folder of kept files."""
        archives = self.target.glob("InstBkp/*/*.zip")
        kept = self.records.glob("log/*/SavedFiles/*/" + HERS[0])
        place = self.target / HERS[0]
        return place.is_file() and place.read_bytes() == HERS[1] or any(
            (HERS[0], HERS[1]) in archive_entries(archive) for archive in archives) or any(
            path.read_bytes() == HERS[1] for path in kept)

    def leftovers(self):
        """What stays in the target besides the logs."""
        return sorted(str(path.relative_to(self.target)) for path in self.target.rglob("*")
                      if path != self.records and self.records / "log" not in (path, *path.parents))

    def uninstalled(self):
        """What an uninstallation leaves of 1.1 on 1.0: the file that the administrator edited."""
        if "uninstalled" not in self.levels:
            self.start_from("uninstall")
            self.uninstall()
            self.levels["uninstalled"] = self.leftovers()
        return self.levels["uninstalled"]

    def test_logs_that_stay_in_the_temporary_folder_are_named_with_the_reason(self):
        for run, call, error, when in self.unmoved_logs:
            with self.subTest(run=run, call=call, error=error):
                self.start_from(run)
                done = self.traced_run(run, "-e", f"trace={call}",
                                       "-e", f"inject={call}:error={error}:when={when}")
                said = " ".join(done.stdout.split())
                self.assertEqual(done.returncode, 0, done.stdout)
                folder = re.search(r'Logs are located in "([^"]+)": they could not be moved to "',
                                   said)
                self.assertIsNotNone(folder, done.stdout)
                self.assertIn(WORDS[error], said)
                self.assertEqual(os.path.dirname(folder[1]), str(self.temp))
                self.assertIn("could not be moved", (Path(folder[1]) / "Errors.log").read_text())
                self.assertTrue((Path(folder[1]) / "Journal.log").is_file())
                shutil.rmtree(folder[1])
                self.assertEqual(self.outcome(),
                                 self.levels["rolled back" if run == "rollback" else "1.1"])
                self.manage("Check1")


@unittest.skipUnless(os.geteuid() == 0, "only root's runs walk their paths from opened folders")
class InjectedFaultsAsRootTest(InjectedFaultsTest):
    cases = ROOT_CASES
    unmoved_logs = ROOT_UNMOVED_LOGS

    def start(self, command, environment=None, **options):
        """Starts a run of root's."""
        variables = {"PATH": os.defpath, "TEMP": str(self.temp), "ZORAdmInstVolumesCount": "2",
                     **SANITIZER_OPTIONS, **WORKER_COUNT, **(environment or {})}
        options = {"stdin": subprocess.DEVNULL, "stdout": subprocess.PIPE,
                   "stderr": subprocess.STDOUT, "text": True, "errors": "replace"} | options
        return subprocess.Popen(command, env=variables, cwd=self.folder, **options)


if __name__ == "__main__":
    unittest.main()
