"""An upgrade that cannot write fails, keeps every old file, and ends well once it can.

strace makes a call fail from its Nth time in a thread on, as a full disk would, or every second
time only the Nth call. A few N are drawn for each call from a fixed seed; PELLUM_WRITE_FAILURES=N
draws N for each. Under root a small file system also fills up for real.
"""

import os
import random
import re
import shutil
import subprocess
import unittest

from harness import BUILD, NOBODY
from resume_test import RESUME, TracedRunsTest

WRITE_FAILURES = int(os.environ.get("PELLUM_WRITE_FAILURES", 2))
# The calls through which the installer writes, with the error that a full disk gives.
FAILING_CALLS = {"write": "ENOSPC", "pwrite64": "ENOSPC", "rename": "ENOSPC", "fsync": "EIO"}
# The undefined-behaviour sanitizer checks a class by writing its vtable's head to a pipe, and when
# that write fails it ends the program with exit code 0. Such a build only has its other calls fail.
if re.search(r"^PELLUM_SANITIZE:\w+=.*undefined", (BUILD / "CMakeCache.txt").read_text(), re.M):
    del FAILING_CALLS["write"]
# Bytes left free for an upgrade that needs some hundreds of KiB.
ROOMS = [0, 64 << 10, 256 << 10]
ENOUGH = 64 << 20


def used_bytes(folder):
    disk = os.statvfs(folder)
    return (disk.f_blocks - disk.f_bfree) * disk.f_frsize


class SmallDisk:
    """A file system of its own at `folder`, which nobody may write to."""

    def __init__(self, test, folder):
        folder.mkdir()
        self.folder = folder
        self.mount("tmpfs", "-t", "tmpfs", "-o", f"size={ENOUGH},uid={NOBODY},gid={NOBODY}")
        test.addCleanup(subprocess.run, ["umount", folder], check=True)

    def mount(self, *options):
        subprocess.run(["mount", *options, self.folder], check=True)

    def resize(self, size):
        self.mount("-o", f"remount,size={size}")

    def leave_free(self, room):
        self.resize(used_bytes(self.folder) + room)


class FailingWritesTest(TracedRunsTest):
    def setUp(self):
        super().setUp()
        self.install(self.make_level("1.0"))
        self.old_tree = self.tree()
        self.keep_as_before()
        self.media = self.make_level("1.1")

    def check_recovers(self, failed):
        """After a failed upgrade the next one ends well, and a rollback gives the old tree."""
        if failed.returncode == 0:
            # The call was refused only after all was in place, say in syncing a log's folder.
            self.assertEqual(self.outcome(), self.expected)
        elif (self.records / "incomplete").exists():
            self.assertGreater(failed.returncode, 0, failed.stdout)
            self.install(self.media, environment=RESUME)
        elif (self.records / "finishing").exists():
            # The final records were being moved into place: any run completes that.
            self.assertGreater(failed.returncode, 0, failed.stdout)
            self.manage("List")
        else:
            self.assertGreater(failed.returncode, 0, failed.stdout)
            self.assertEqual(self.tree(), self.old_tree)
            self.install(self.media)
        self.assertEqual(self.outcome(), self.expected)
        self.manage("Rollback")
        self.assertEqual(self.tree(), self.old_tree)

    def expect_an_upgrade(self):
        self.reset()
        points = self.find_call_points(lambda: self.install_traced(self.media))
        self.expected = self.outcome()
        return points

    def test_upgrade_that_cannot_write_fails_and_recovers(self):
        points = self.expect_an_upgrade()
        draw = random.Random("failing writes")
        counts = []
        for call, error in FAILING_CALLS.items():
            numbers = [number for name, number in points if name == call]
            counts.append(f"{min(WRITE_FAILURES, len(numbers))} of {len(numbers)} {call}")
            for index, number in enumerate(draw.sample(numbers, min(WRITE_FAILURES, len(numbers)))):
                when = f"{number}" if index % 2 else f"{number}+"
                with self.subTest(call=call, when=when):
                    self.reset()
                    self.check_recovers(self.install_traced(
                        self.media, "-e", f"inject={call}:error={error}:when={when}"))
        print(f"\n{self.id()}: {', '.join(counts)}", flush=True)

    @unittest.skipUnless(os.geteuid() == 0, "only root can mount a file system")
    def test_upgrade_on_a_full_disk_fails_and_recovers_once_there_is_room(self):
        self.expect_an_upgrade()
        shutil.rmtree(self.target)
        disk = SmallDisk(self, self.target)
        for room in ROOMS:
            with self.subTest(room=room):
                disk.resize(ENOUGH)
                self.reset_on_disk()
                disk.leave_free(room)
                failed = self.install(self.media, code=None)
                disk.resize(ENOUGH)
                self.check_recovers(failed)

    def reset_on_disk(self):
        """reset() for a target that cannot itself be deleted."""
        for entry in self.target.iterdir():
            if entry.is_dir() and not entry.is_symlink():
                shutil.rmtree(entry)
            else:
                entry.unlink()
        shutil.copytree(self.before / self.target.name, self.target, symlinks=True,
                        dirs_exist_ok=True)
        shutil.rmtree(self.data)
        shutil.copytree(self.before / self.data.name, self.data, symlinks=True)
        self.steps.unlink(missing_ok=True)


if __name__ == "__main__":
    unittest.main()
