"""What a media's folder and file actions do to the tree: the copy takes regular files and links,
with their modes and holes, whatever the umask; nothing reaches the installer's own records."""

import os
import socket
import stat
import tempfile
import unittest

from harness import InstallerTest, write_files
from resume_test import UNDER_TRACE, can_trace
from upgrades_test import flat

MEGABYTE = 1 << 20
REFUSED = "An action may not change "

COPY = """<CopyDirAction whenUpgrade="normal" source="{source}" dest="^e(TARGET_PATH)/extra"/>"""


def kinds_and_modes(folder):
    """Each entry below `folder` with its kind and permission bits."""
    return {str(path.relative_to(folder)): (stat.S_IFMT(path.lstat().st_mode),
                                            stat.S_IMODE(path.lstat().st_mode))
            for path in folder.rglob("*")}


class FolderActionsTest(InstallerTest):
    def make_extra(self):
        """A tree to copy, with a file of holes, a pipe and a socket among its regular files."""
        extra = self.folder / "extra"
        write_files(extra, {"key": ("secret", 0o600), "bin/run": ("#!/bin/sh\n", 0o755),
                            "share/doc": ("doc", 0o644)})
        with (extra / "sparse").open("wb") as file:
            file.seek(20 * MEGABYTE)
            file.write(b"middle")
            file.truncate(40 * MEGABYTE)
        os.mkfifo(extra / "pipe")
        with socket.socket(socket.AF_UNIX) as server:
            server.bind(str(extra / "share/socket"))
        (extra / "link").symlink_to("key")
        return extra

    def test_a_copy_takes_files_and_links_with_their_modes_whatever_the_umask(self):
        extra = self.make_extra()
        files = {"bin/tool": ("tool", 0o755), "etc/conf": ("conf", 0o640)}
        for number, mask in enumerate((0o077, 0o027)):
            with self.subTest(umask=oct(mask)):
                self.target = self.folder / f"target-{number}"
                # The pipe has no writer: opening it would block the run until the harness's bound.
                self.install(self.make_media(files=files, actions=COPY.format(source=extra),
                                             name=f"copy-{number}"), umask=mask,
                             environment={"ZORAdmInstDebugAction": "f"})
                found = kinds_and_modes(self.target)
                for folder in "", "bin", "etc", "extra", "extra/bin", "extra/share":
                    self.assertEqual(
                        os.stat(self.target / folder).st_mode & 0o7777, 0o755, folder)
                expected = {"bin/tool": 0o755, "etc/conf": 0o640, "extra/key": 0o600,
                            "extra/bin/run": 0o755, "extra/share/doc": 0o644,
                            "extra/sparse": 0o644, "extra/link": 0o600}
                for name, mode in expected.items():
                    self.assertEqual(found[name], (stat.S_IFREG, mode), name)
                self.assertNotIn("extra/pipe", found)
                self.assertNotIn("extra/share/socket", found)
                copy = self.target / "extra/sparse"
                self.assertEqual(copy.read_bytes(), (extra / "sparse").read_bytes())
                self.assertLess(copy.stat().st_blocks * 512, MEGABYTE)
                [log] = (self.target / "InstallData/log").rglob("Actions.log")
                self.assertIn(f"Not copied: {extra}/pipe is a named pipe.", log.read_text())

    def test_a_copy_replaces_a_link_and_the_modes_it_finds(self):
        extra = self.make_extra()
        sentinel = self.folder / "sentinel"
        sentinel.write_text("kept")
        actions = COPY.format(source=extra)
        self.install(self.make_media("1.0", actions=actions))
        (self.target / "extra/key").unlink()
        (self.target / "extra/key").symlink_to(sentinel)
        (self.target / "extra/bin/run").chmod(0o600)
        self.install(self.make_media("1.1", actions=actions))
        self.assertEqual(sentinel.read_text(), "kept")
        found = kinds_and_modes(self.target / "extra")
        self.assertEqual(found["key"], (stat.S_IFREG, 0o600))
        self.assertEqual(found["bin/run"], (stat.S_IFREG, 0o755))
        self.assertEqual((self.target / "extra/key").read_text(), "secret")

    def test_a_missing_source_is_named(self):
        run = self.install(self.make_media(actions=COPY.format(source=self.folder / "none")),
                           code=None)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn(f"The source {self.folder}/none does not exist.", run.stdout)

    def test_no_action_removes_or_writes_the_records_or_the_target(self):
        forged = self.folder / "forged"
        write_files(forged, {"Journal.log": "forged"})
        for number, action in enumerate([
                '<DeleteFileAction path="^e(TARGET_PATH)/InstallData" type="dir"/>',
                '<DeleteFileAction path="^e(TARGET_PATH)" type="dir"/>',
                '<DeleteFileAction path="^e(TARGET_PATH)/.." type="dir"/>',
                '<TxtFileWriteAction file="InstallData/Journal.log"><Add value="x"/>'
                "</TxtFileWriteAction>",
                '<IniFileWriteAction shFile="^e(TARGET_PATH)/InstallData/Installed.cmp" key="K"'
                ' value="v"/>',
                '<TomEESetenvFileWriteAction file="InstallData/Journal.log" section="s" key="K"'
                ' value="v"/>',
                '<LaunchAppAction exe="/bin/true" wait="true" forceOSBitMode="64"'
                ' output="^e(TARGET_PATH)/InstallData/Journal.log"/>',
                f'<CopyDirAction source="{forged}" dest="^e(TARGET_PATH)/InstallData"/>']):
            with self.subTest(action):
                self.target = self.folder / f"target-{number}"
                media = self.make_media(actions=action, name=str(number), checked=False)
                run = self.install(media, code=None)
                self.assertNotEqual(run.returncode, 0)
                self.assertIn(REFUSED, run.stdout)
                self.assertTrue((self.target / "InstallData/Journal.log").is_file())
                self.assertEqual((self.target / "readme").read_text(), "1.0")

    def test_a_removal_keeps_and_names_a_pipe_and_the_folder_that_holds_one(self):
        spool = self.folder / "spool"
        (spool / "queue").mkdir(parents=True)
        (spool / "queue/job").write_text("job")
        os.mkfifo(spool / "queue/fifo")
        # By case: the type and the path removed, and what the failure says.
        cases = {
            "file": ("queue/fifo", "{spool}/queue/fifo is a named pipe, which DeleteFileAction "
                                   "does not remove."),
            "dir": ("", "{spool}/queue/fifo is a named pipe, which DeleteFileAction does not "
                        "remove, so {spool} stays."),
        }
        for number, (kind, (name, told)) in enumerate(cases.items()):
            with self.subTest(kind):
                self.target = self.folder / f"target-{number}"
                action = f'<DeleteFileAction path="{spool / name}" type="{kind}"/>'
                run = self.install(self.make_media(actions=action, name=kind), code=None)
                self.assertNotEqual(run.returncode, 0)
                self.assertIn(told.format(spool=spool), flat(run.stdout))
                self.assertEqual(sorted(os.listdir(spool / "queue")), ["fifo", "job"])

    def test_a_relative_file_that_an_action_writes_lies_in_the_target(self):
        (self.folder / "etc").mkdir()  # In the working folder, where none of them may go.
        self.install(self.make_media(files={"etc/conf": "conf"}, actions=(
            '<TxtFileWriteAction file="etc/motd"><AddLine value="hello"/></TxtFileWriteAction>'
            '<ReplaceInLinesOfFileAction file="etc/motd" replaced="hello" replacing="welcome"/>'
            '<TomEESetenvFileWriteAction file="etc/setenv.sh" section="s" key="K" value="v"/>'
            '<LaunchAppAction exe="/bin/echo" arguments="said" wait="true" forceOSBitMode="64"'
            ' output="etc/said"/>')))
        self.assertEqual((self.target / "etc/motd").read_text(), "welcome\n")
        self.assertIn("K=", (self.target / "etc/setenv.sh").read_text())
        self.assertEqual((self.target / "etc/said").read_text(), "said\n")
        self.assertEqual(os.listdir(self.folder / "etc"), [])

    @unittest.skipUnless(can_trace(), "strace cannot trace here")
    def test_a_programs_output_that_cannot_be_made_or_written_fails_the_action(self):
        media = self.make_media(files={"etc/conf": "conf"}, actions=(
            '<LaunchAppAction exe="/bin/echo" arguments="said" wait="true" forceOSBitMode="64" '
            'output="etc/said"/>'))
        for call in "openat", "write":
            with self.subTest(call):
                self.target = self.folder / f"target-{call}"
                said = self.target / "etc/said"
                run = self.execute(["strace", "-f", "-o", os.devnull, "-P", said, "-e",
                                    f"trace={call}", "-e", f"inject={call}:error=EIO",
                                    *self.install_command(media)],
                                   code=None, environment=UNDER_TRACE)
                self.assertNotEqual(run.returncode, 0, run.stdout)
                told = " ".join(run.stdout.split())
                self.assertIn(f'"{said}"', told)
                self.assertIn(os.strerror(5), told)

    @unittest.skipUnless(os.geteuid() == 0, "only root can make a file that the installer may "
                                             "write but does not own")
    def test_a_file_that_the_installer_may_write_but_does_not_own_is_rewritten(self):
        shared = self.enterContext(tempfile.TemporaryDirectory())
        os.chmod(shared, 0o777)
        settings = os.path.join(shared, "app.ini")
        with open(settings, "w") as file:
            file.write("[main]\nold=1\n")
        os.chmod(settings, 0o666)
        with open(settings + "_TmpIniW", "w") as file:  # Left by an earlier run of another user.
            file.write("[main]\n")
        write = '<IniFileWriteAction shFile="{file}" shMode="ini" section="main" key="{key}"' \
                ' value="{key}"/>'
        self.install(self.make_media(actions=write.format(file=settings, key="first")
                                     + write.format(file=settings, key="second")))
        with open(settings) as file:
            self.assertEqual(file.read(), "[main]\nold=1\nfirst=first\nsecond=second\n")
        self.assertEqual(os.stat(settings).st_uid, 0)
        self.assertEqual(sorted(os.listdir(shared)), ["app.ini"])


if __name__ == "__main__":
    unittest.main()
