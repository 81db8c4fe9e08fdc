"""What another local user can do to root's runs: each attack played for real, by a throw-away user.

Only root can make such a user and run the installer as root, so elsewhere these tests are skipped.
"""

import hashlib
import os
import re
import shutil
import stat
import subprocess
import time
import unittest
import uuid
from pathlib import Path

from harness import (FEATURES, FEATURES_WITH_DATA, SANITIZER_OPTIONS, TIMEOUT, InstallerTest,
                     describe)
from upgrades_test import CHECKED
from resume_test import can_trace

MARKER = "Mk7-root-token"
USERADD_ATTEMPTS = 20  # Parallel tests may hold the lock of /etc/passwd for a moment.


def run_checked(command):
    for _ in range(USERADD_ATTEMPTS):
        if subprocess.run(command, capture_output=True).returncode == 0:
            return True
        time.sleep(0.2)
    return False


@unittest.skipUnless(os.geteuid() == 0, "only root can make a second user and run as root")
class LocalUserTest(InstallerTest):
    """A throw-away user, the attacker, beside root's runs."""

    def setUp(self):
        super().setUp()
        self.name = "pellum-" + uuid.uuid4().hex[:10]
        if not run_checked(["useradd", "--no-create-home", "--shell", "/bin/false", self.name]):
            self.skipTest("useradd failed")
        self.addCleanup(run_checked, ["userdel", self.name])
        self.uid = int(subprocess.run(["id", "-u", self.name], capture_output=True, text=True,
                                      check=True).stdout)
        # The attacker may pass through, and has a sticky folder of their own kind to plant in.
        self.folder.chmod(0o755)
        self.temp.chmod(0o1777)
        self.shared = self.folder / "shared"
        self.shared.mkdir(mode=0o1777)
        self.shared.chmod(0o1777)
        self.launched = self.folder / "launched"  # What a whenDelete launch would leave.

    def skip_where_the_kernel_refuses_links(self):
        """Where the kernel refuses her links itself, a test would pass without the installer."""
        setting = Path("/proc/sys/fs/protected_symlinks")
        if setting.exists() and setting.read_text().strip() != "0":
            self.skipTest("fs.protected_symlinks is on here, so the kernel itself refuses the links "
                          "that these tests plant: run them where it is 0")

    def as_root(self, command, environment=None, code=0, **options):
        variables = {"PATH": os.defpath, "TEMP": str(self.temp), **SANITIZER_OPTIONS,
                     **(environment or {})}
        options.setdefault("cwd", self.folder)
        run = subprocess.run(command, env=variables, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             errors="replace", timeout=TIMEOUT, **options)
        if code is not None:
            self.assertEqual(run.returncode, code, run.stdout)
        return run

    def as_attacker(self, *command, **options):
        return subprocess.run(command, user=self.uid, group=self.uid, extra_groups=[],
                              capture_output=True, text=True, timeout=TIMEOUT, check=True,
                              **({"cwd": "/"} | options))

    def attacker_folder(self, name):
        folder = self.folder / name
        folder.mkdir()
        os.chown(folder, self.uid, self.uid)
        return folder

    def media(self, actions=""):
        return self.make_media(actions=actions)

    def uninstalling_media(self):
        tool = self.folder / "tool.sh"
        tool.write_text(f"#!/bin/sh\ntouch {self.launched}\n")
        tool.chmod(0o755)
        return self.media(f'<LaunchAppAction id="Gone" whenDelete="normal" exe="{tool}" '
                          'wait="true" forceOSBitMode="64"/>')


class OtherUsersTest(LocalUserTest):
    def test_root_trusts_no_target_records_or_folder_above_that_another_user_may_change(self):
        media = self.uninstalling_media()
        owned = self.attacker_folder("owned")
        above = self.attacker_folder("above")
        # Links on the way that the user may later point elsewhere: their own, or root's in a
        # folder where the user may replace it.
        for roots in "roots-1", "roots-2":
            (self.folder / roots).mkdir()
        self.as_attacker("ln", "-s", str(self.folder / "roots-1"), str(self.shared / "link"))
        writable = self.folder / "writable"
        writable.mkdir(mode=0o777)
        writable.chmod(0o777)
        (writable / "link").symlink_to(self.folder / "roots-2")
        for target, why in [(owned, f'"{owned}" belongs to the user {self.name} ({self.uid})'),
                            (above / "target", f'"{above}" belongs to the user {self.name} ({self.uid})'),
                            (self.shared / "link/target",
                             f'"{self.shared}/link" belongs to the user {self.name} ({self.uid})'),
                            (writable / "link/target",
                             f'"{writable}" may be changed by other users')]:
            with self.subTest(target):
                run = self.as_root([*self.install_command(media)[:-1], f"TARGET_PATH={target}"],
                                   code=None)
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.assertIn(why, run.stdout)
                self.assertFalse((target / "InstallData").exists())

        # Installed by root, then a record is swapped for the user's own.
        self.as_root(self.install_command(media))
        self.assertEqual(self.target.stat().st_uid, 0)
        self.launched.unlink(missing_ok=True)
        record = next((self.target / "InstallData").rglob("meta.TOCxml"))
        os.chown(record, self.uid, self.uid)
        run = self.as_root([self.installer / "bin/consetup", "--uninst", self.target],
                           environment={"ZORAdmInstQuietMode": "1"}, code=None)
        self.assertNotEqual(run.returncode, 0, run.stdout)
        self.assertIn(f"belongs to the user {self.name} ({self.uid})", run.stdout)
        self.assertFalse(self.launched.exists())
        self.assertTrue((self.target / "readme").exists())

        self.as_root([self.installer / "bin/consetup", "--uninst", self.target],
                     environment={"ZORAdmInstQuietMode": "1",
                                  "ZORAdmInstAllowUntrustedFiles": "1"})
        self.assertTrue(self.launched.exists())

    def test_a_new_target_is_roots_alone_whatever_the_umask(self):
        self.as_root(self.install_command(self.media()), preexec_fn=lambda: os.umask(0o077))
        status = self.target.stat()
        self.assertEqual((status.st_uid, stat.S_IMODE(status.st_mode)), (0, 0o755))

    def test_what_the_media_delivers_is_roots_whoever_put_a_file_at_its_name(self):
        # An administrator opened a folder of the product to everyone. A file that a user puts where
        # the next level ships one is saved, and replaced by a file of root's, or the user could
        # change what root runs; the rollback gives it back as hers, without its set-id bit.
        self.as_root(self.install_command(self.make_media(files={"pub/keep": "1.0"})))
        (self.target / "pub").chmod(0o1777)
        tool = self.target / "pub/tool"
        self.as_attacker("sh", "-c", f"echo mine >{tool}; chmod 4777 {tool}")
        self.as_root(self.install_command(
            self.make_media("1.1", files={"pub/keep": "1.1", "pub/tool": ("1.1", 0o755)})))
        status = tool.lstat()
        self.assertEqual((status.st_uid, stat.S_IMODE(status.st_mode), tool.read_text()),
                         (0, 0o755, "1.1"))
        self.as_root([self.installer / "bin/consetup", "--mgt", self.target, "--silentMode",
                      "--var", "Radio_ZORSoftwareMgtCheck.Rollback=true"])
        status = tool.lstat()
        self.assertEqual((status.st_uid, stat.S_IMODE(status.st_mode), tool.read_text()),
                         (self.uid, 0o777, "mine\n"))

    def test_what_a_folder_copy_delivers_is_roots_whoever_put_a_file_at_its_name(self):
        # Into a folder of the administrator's that everyone may add to.
        source, shared = self.folder / "source", self.folder / "site/pub"
        source.mkdir()
        (source / "tool").write_text("shipped")
        (source / "tool").chmod(0o755)
        shared.mkdir(parents=True)
        shared.chmod(0o1777)
        tool = shared / "tool"
        self.as_attacker("sh", "-c", f"echo mine >{tool}; chmod 4777 {tool}")
        self.as_root(self.install_command(self.media(
            f'<CopyDirAction source="{source}" dest="{shared}"/>')))
        status = tool.lstat()
        self.assertEqual((status.st_uid, stat.S_IMODE(status.st_mode), tool.read_text()),
                         (0, 0o755, "shipped"))

    def test_a_link_planted_at_the_report_leaves_its_target_alone(self):
        victim = self.folder / "victim"
        victim.write_text("root's own")
        report = self.shared / "report.xml"
        self.as_attacker("ln", "-s", str(victim), str(report))
        self.as_root([*self.install_command(self.media()), "--xmlreport", report])
        self.assertEqual(victim.read_text(), "root's own")
        self.assertFalse(report.is_symlink())
        self.assertEqual(report.stat().st_uid, 0)

    def test_an_edit_follows_roots_own_link_but_not_one_planted_at_the_file(self):
        edits = {
            "ini": '<IniFileWriteAction shFile="{file}" shMode="ini" section="main" key="k"'
                   ' value="v"/>',
            "shell": '<IniFileWriteAction shFile="{file}" key="K" value="v"/>',
            "replace": '<ReplaceInLinesOfFileAction file="{file}" replaced="old" replacing="new"/>',
            "append": '<TxtFileWriteAction file="{file}"><AddLine value="added"/>'
                      "</TxtFileWriteAction>",
            "create": '<TxtFileWriteAction file="{file}" append="false"><AddLine value="added"/>'
                      "</TxtFileWriteAction>"}
        for name, edit in edits.items():
            for planter in "attacker", "root":
                with self.subTest(name, planter=planter):
                    self.target = self.folder / f"{name}-{planter}"
                    victim = self.folder / f"victim-{name}-{planter}"
                    victim.write_text("[main]\nold=1\n")
                    file = self.shared / f"{name}-{planter}.conf"
                    if planter == "attacker":
                        self.as_attacker("ln", "-s", str(victim), str(file))
                    else:
                        file.symlink_to(victim)
                    media = self.make_media(actions=edit.format(file=file),
                                            name=f"{name}-{planter}")
                    run = self.as_root(self.install_command(media), code=None)
                    if planter == "attacker":
                        self.assertNotEqual(run.returncode, 0, run.stdout)
                        self.assertEqual(victim.read_text(), "[main]\nold=1\n")
                    else:
                        self.assertEqual(run.returncode, 0, run.stdout)
                        self.assertNotEqual(victim.read_text(), "[main]\nold=1\n")
                    self.assertEqual(os.readlink(file), str(victim))

    def test_a_progress_segment_made_by_another_user_is_refused(self):
        shm = Path("/dev/shm")
        self.assertTrue(shm.is_dir() and shm.stat().st_mode & stat.S_IWOTH,
                        "This test needs a world-writable /dev/shm (mode 1777, as a booted system "
                        "mounts it), where another user can make a segment.")
        name = f"pellum-{uuid.uuid4().hex[:8]}"
        segment = shm / f"{name}_SharedMemory"
        self.as_attacker("python3", "-c",
                         f"import os; os.close(os.open('{segment}', os.O_CREAT | os.O_RDWR, 0o666));"
                         f"os.truncate('{segment}', 1 << 20)")
        self.addCleanup(segment.unlink, missing_ok=True)
        run = self.as_root(self.install_command(self.media()),
                           environment={"ZORInstallerPipeName": name}, code=None)
        self.assertNotEqual(run.returncode, 0, run.stdout)
        self.assertIn(f"{segment} belongs to the user {self.name} ({self.uid})", run.stdout)
        self.assertFalse(self.target.exists())

    def test_a_lock_file_made_by_another_user_in_temp_does_not_block_root(self):
        name = "Installation folder " + str(self.target)
        lock = self.temp / f"ZORIns_{hashlib.sha256(name.encode()).hexdigest()}.lock"
        self.as_attacker("touch", str(lock))
        self.as_root(self.install_command(self.media()))
        self.assertEqual(lock.stat().st_uid, self.uid)
        folder = Path("/run/pellum").lstat()
        self.assertEqual((folder.st_uid, stat.S_IMODE(folder.st_mode)), (0, 0o700))
        self.assertTrue(stat.S_ISDIR(folder.st_mode))

    def test_an_ordinary_users_lock_taken_first_in_a_shared_temp_is_refused_and_said(self):
        # The fixture's user installs; a second one made the lock file first in their shared TEMP.
        other = "pellum-" + uuid.uuid4().hex[:10]
        if not run_checked(["useradd", "--no-create-home", "--shell", "/bin/false", other]):
            self.skipTest("useradd failed")
        self.addCleanup(run_checked, ["userdel", other])
        other_uid = int(subprocess.run(["id", "-u", other], capture_output=True, text=True,
                                       check=True).stdout)
        media = self.media()
        self.target = self.attacker_folder("hers") / "target"
        subprocess.run(["chmod", "-R", "a+rX", self.folder], check=True)
        name = "Installation folder " + str(self.target)
        lock = self.shared / f"ZORIns_{hashlib.sha256(name.encode()).hexdigest()}.lock"

        def install():
            return subprocess.run(self.install_command(media), user=self.uid, group=self.uid,
                                  extra_groups=[], cwd="/", stdin=subprocess.DEVNULL,
                                  env={"PATH": os.defpath, "TEMP": str(self.shared),
                                       **SANITIZER_OPTIONS},
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                  timeout=TIMEOUT)

        for mode in 0o600, 0o666:  # One she may not open, one she may.
            with self.subTest(oct(mode)):
                subprocess.run(["sh", "-c", f"touch {lock} && chmod {mode:o} {lock}"],
                               user=other_uid, group=other_uid, extra_groups=[], check=True)
                run = install()
                self.assertEqual(run.returncode, 3, run.stdout)
                self.assertIn(f'cannot be used: "{lock}" belongs to the user {other} ({other_uid}). ',
                              " ".join(run.stdout.split()))
                self.assertIn("sets TEMP to a folder of their own", run.stdout)
                self.assertFalse(self.target.exists())
                status = lock.stat()
                self.assertEqual((status.st_uid, stat.S_IMODE(status.st_mode), status.st_size),
                                 (other_uid, mode, 0))
                lock.unlink()
        run = install()
        self.assertEqual(run.returncode, 0, run.stdout)

    def test_logs_keep_roots_environment_and_secrets_to_root(self):
        media = self.make_media(launcher=True)
        self.as_root([media / "conlaunch.sh", "-installerPath", self.folder, "--silentMode",
                      "--var", f"TARGET_PATH={self.target}"], environment={"ROOT_TOKEN": MARKER})
        logs = self.target / "InstallData/log"
        self.assertEqual(list(logs.rglob("Env.log")), [])
        self.assertNotEqual(list(logs.rglob("Everything.log")), [])
        [run_logs] = logs.iterdir()
        self.assertEqual(stat.S_IMODE(run_logs.stat().st_mode), 0o700)
        for path in (path for path in run_logs.rglob("*") if path.is_file()):
            self.assertEqual(stat.S_IMODE(path.stat().st_mode), 0o600, path)
            self.assertNotIn(MARKER.encode(), path.read_bytes())
        self.assertEqual(list(self.temp.glob("ZOR_*")), [])

    def test_the_log_listener_serves_this_machine_only_and_names_its_client(self):
        port_line = re.compile(r"Listening to port (\d+)")
        with subprocess.Popen(self.install_command(self.media()), env={
                "PATH": os.defpath, "TEMP": str(self.temp), **SANITIZER_OPTIONS,
                "ZORAdmInstDebugSocket": "1", "ZORAdmInstDebugEverything": "1"},
                cwd=self.folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                stdin=subprocess.DEVNULL) as process:
            self.addCleanup(process.kill)
            said = ""
            while not (found := port_line.search(said)):
                line = process.stdout.readline()
                self.assertTrue(line, said)
                said += line
            port = int(found[1])
            listening = [line.split()[1] for line in Path("/proc/net/tcp").read_text().splitlines()
                         if line.split()[1].endswith(f":{port:04X}") and line.split()[3] == "0A"]
            self.assertEqual(listening, [f"0100007F:{port:04X}"])
            self.as_attacker("python3", "-c", "import socket; socket.create_connection("
                             f"('127.0.0.1', {port}), timeout={TIMEOUT}).recv(1 << 20)")
            process.communicate(timeout=TIMEOUT)
        [everything] = self.target.rglob("Everything.log")
        self.assertRegex(everything.read_text(),
                         rf"Log listener client: 127\.0\.0\.1:\d+, user {self.uid}\n")



class ServiceUserTest(LocalUserTest):
    """The files that root saves of a service user come back from root's rollback as theirs."""

    def manage_as_root(self, operation, **options):
        return self.as_root([self.installer / "bin/consetup", "--mgt", self.target, "--silentMode",
                             "--var", f"Radio_ZORSoftwareMgtCheck.{operation}=true"], **options)

    def owners(self, paths):
        return {str(path.relative_to(self.target)): (path.lstat().st_uid, path.lstat().st_gid,
                                                     stat.filemode(path.lstat().st_mode))
                for path in paths}

    def test_roots_rollback_gives_back_the_service_users_files_folders_and_links(self):
        older = {"conf/x": "1.0", "var/db/data": "1.0", "var/log/old": "1.0"}
        # The folder that the service writes in becomes a file, which saves it with all it holds;
        # the newer level ships nothing in the other, which goes with its last file.
        newer = {"conf/x": "1.1", "var/db": "1.1"}
        self.as_root(self.install_command(self.make_media(files=older, name="old")))
        database = self.target / "var/db"
        (database / "current").symlink_to("data")
        (database / "journal").write_text("the service's own")
        logs = self.target / "var/log"
        owned = [self.target / "conf/x", database, database / "data", database / "current",
                 database / "journal", logs, logs / "old"]
        for path in owned:
            os.lchown(path, self.uid, self.uid)
        database.chmod(0o700)
        logs.chmod(0o700)
        (self.target / "conf/x").chmod(0o4750)
        before = self.owners(owned)
        # Given back by root, the bit would make the service's program run as root.
        before["conf/x"] = (self.uid, self.uid, "-rwxr-x---")

        self.as_root(self.install_command(self.make_media("1.1", files=newer, name="new")))
        self.assertEqual(database.read_text(), "1.1")
        self.assertFalse(logs.exists())
        self.manage_as_root("Rollback")
        self.assertEqual(self.owners(owned), before)
        self.assertEqual((database / "journal").read_text(), "the service's own")
        self.as_attacker("sh", "-c", f"echo more >>{database / 'journal'}")
        self.as_attacker("sh", "-c", f"echo edited >{self.target / 'conf/x'}")

    def test_a_copy_over_the_service_users_file_keeps_her_owner_and_a_new_file_stays_roots(self):
        template = self.folder / "templates"
        template.mkdir()
        (template / "service.conf").write_text("# shipped\n")
        (template / "service.conf").chmod(0o640)
        (template / "new.conf").write_text("# new\n")
        files = ('<CopyDirAction whenUpgrade="normal" type="file" source="{0}/service.conf" '
                 'dest="^e(TARGET_PATH)/conf/service.conf"/><CopyDirAction whenUpgrade="normal" '
                 'type="file" source="{0}/new.conf" dest="^e(TARGET_PATH)/conf/new.conf"/>')
        tree = '<CopyDirAction whenUpgrade="normal" source="{0}" dest="^e(TARGET_PATH)/conf"/>'
        # By case: the copy, the mode of root's folder that holds her file, and whose the copy is.
        cases = {
            "file": (files, 0o755, self.uid),
            "tree": (tree, 0o755, self.uid),
            # Anybody could have put her file there.
            "tree in a shared folder": (tree, 0o1777, 0),
        }
        for name, (copy, folder_mode, owner) in cases.items():
            with self.subTest(name):
                self.target = self.folder / f"target-{name.replace(' ', '-')}"
                self.as_root(self.install_command(self.make_media(files={"readme": "1.0"},
                                                                  name=f"{name}-1.0")))
                # Root's folder, in which the service keeps a file of its own.
                (self.target / "conf").mkdir()
                (self.target / "conf").chmod(folder_mode)
                mine = self.target / "conf/service.conf"
                mine.write_text("# the service's\n")
                os.chown(mine, self.uid, self.uid)
                mine.chmod(0o600)
                before = self.owners([mine])

                self.as_root(self.install_command(self.make_media(
                    "1.1", files={"readme": "1.1"}, actions=copy.format(template),
                    name=f"{name}-1.1")))
                self.assertEqual(mine.read_text(), "# shipped\n")
                self.assertEqual(self.owners([mine, self.target / "conf/new.conf"]),
                                 {"conf/service.conf": (owner, owner, "-rw-r-----"),
                                  "conf/new.conf": (0, 0, "-rw-r--r--")})
                if owner:
                    self.as_attacker("sh", "-c", f"echo edited >>{mine}")
                self.assertIn(CHECKED, self.manage_as_root("Check1").stdout)

                self.manage_as_root("Rollback")
                self.assertEqual((mine.read_text(), self.owners([mine])),
                                 ("# the service's\n", before))
                self.assertFalse((self.target / "conf/new.conf").exists())
                self.assertIn(CHECKED, self.manage_as_root("Check1").stdout)

    def test_a_password_goes_into_no_file_of_the_service_user(self):
        # Root's folder that the service user owns, and her files there, which root wrote before:
        # the password would be hers to read, whatever the mode.
        actions = {"out.txt": '<LaunchAppAction exe="/bin/echo" arguments="token-^e(Secret)" '
                              'wait="true" forceOSBitMode="64" output="var/out.txt" '
                              'whenFirstInstall="normal" whenUpgrade="normal"/>',
                   "app.ini": '<IniFileWriteAction shFile="^e(TARGET_PATH)/var/app.ini" '
                              'shMode="ini" section="s" key="pw" value="^e(Secret)" '
                              'whenFirstInstall="normal" whenUpgrade="normal"/>'}
        variables = '<Password name="Secret"/>'
        for name, action in actions.items():
            with self.subTest(name):
                self.target = self.folder / f"target-{name}"
                self.as_root(self.install_command(self.make_media(
                    files={"readme": "1.0", "var/.keep": ""}, variables=variables,
                    actions=action, name=f"first-{name}"), "Secret=word-1.0"))
                os.chown(self.target / "var", self.uid, self.uid)
                (self.target / "var" / name).unlink()
                self.as_attacker("sh", "-c", f"printf '[s]\\n' >{self.target / 'var' / name}"
                                 f" && chmod 640 {self.target / 'var' / name}")
                run = self.as_root(self.install_command(self.make_media(
                    "1.1", files={"readme": "1.1", "var/.keep": ""}, variables=variables,
                    actions=action, name=f"secret-{name}"), "Secret=word-1.1"), code=3)
                self.assertIn(f'"{self.target}/var/{name}" belongs to the user {self.name} '
                              f"({self.uid}) and would receive", run.stdout)
                self.assertEqual((self.target / "var" / name).read_text(), "[s]\n")

    def test_roots_copy_of_her_files_is_written_by_root_alone(self):
        # The service user's folder that root made: she may let others write her files, not root's.
        hers = self.folder / "service"
        hers.mkdir()
        os.chown(hers, self.uid, self.uid)
        for name, mode in [("open.conf", 0o666), ("group.conf", 0o664), ("tool", 0o4777),
                           ("closed.conf", 0o600)]:
            self.as_attacker("sh", "-c", f"echo {name} >{hers / name} && chmod {mode:o} "
                             f"{hers / name}")
        copy = f'<CopyDirAction whenFirstInstall="normal" source="{hers}" dest="^e(TARGET_PATH)/c"/>'
        self.as_root(self.install_command(self.make_media(actions=copy)))
        copied = self.target / "c"
        self.assertEqual(self.owners(copied.iterdir()),
                         {"c/open.conf": (0, 0, "-rw-r--r--"), "c/group.conf": (0, 0, "-rw-r--r--"),
                          "c/tool": (0, 0, "-rwxr-xr-x"), "c/closed.conf": (0, 0, "-rw-------")})
        self.assertIn(CHECKED, self.manage_as_root("Check1").stdout)


class SteeringInsideTheTargetTest(LocalUserTest):
    """Inside the target too, root follows nothing that another user can change."""

    def setUp(self):
        super().setUp()
        self.skip_where_the_kernel_refuses_links()
        self.secret = self.folder / "root-only"
        self.secret.mkdir(mode=0o700)
        (self.secret / "file").write_text("secret")
        (self.secret / "file").chmod(0o600)

    def assertSecretIntact(self):
        status = (self.secret / "file").stat()
        self.assertEqual(((self.secret / "file").read_text(), stat.S_IMODE(status.st_mode)),
                         ("secret", 0o600))
        self.assertEqual(sorted(path.name for path in self.secret.iterdir()), ["file"])

    def assertRefused(self, run, entry):
        self.assertEqual(run.returncode, 3, run.stdout)
        flat = " ".join(run.stdout.split())
        self.assertIn(f'"{entry}"', flat)
        self.assertRegex(flat, rf"the user ({self.name} \()?{self.uid}")
        self.assertIn("ZORAdmInstAllowUntrustedFiles", flat)

    def assertSaysTheRule(self, run, link):
        """The screen says why, in the rule's own sentence, from its first line of failure."""
        flat = " ".join(run.stdout.split())
        self.assertIn(f'"{link}" is a link of the user {self.name} ({self.uid}), so another user '
                      "could steer root through it. Set ZORAdmInstAllowUntrustedFiles=1", flat)
        self.assertNotIn("Not a directory", flat)
        self.assertNotIn("Permission denied", flat)

    def swap_for_her_link(self, folder):
        """In a folder that she may write, she moves root's folder aside and puts her link to root's
        secret in its place."""
        self.as_attacker("mv", str(folder), str(folder.with_name("moved")))
        self.as_attacker("ln", "-s", str(self.secret), str(folder))

    def rollback(self, **options):
        return self.as_root([self.installer / "bin/consetup", "--mgt", self.target, "--silentMode",
                             "--var", "Radio_ZORSoftwareMgtCheck.Rollback=true"], **options)

    def uninstall_as_root(self, **options):
        return self.as_root([self.installer / "bin/consetup", "--uninst", self.target],
                            environment={"ZORAdmInstQuietMode": "1"}, **options)

    def test_a_link_in_a_folder_that_others_may_write_steers_no_upgrade_rollback_or_removal(self):
        older = {"cache/keep": "1.0"}
        newer = {"cache/keep": "1.1", "cache/sub/file": "shipped"}
        self.as_root(self.install_command(self.make_media(files=older, name="old")))
        cache = self.target / "cache"
        cache.chmod(0o777)
        self.as_attacker("ln", "-s", str(self.secret), str(cache / "sub"))
        run = self.as_root(self.install_command(self.make_media("1.1", files=newer, name="new")),
                           code=None)
        self.assertRefused(run, cache / "sub")
        self.assertSecretIntact()
        self.assertEqual((cache / "keep").read_text(), "1.0")

        # Refused before any file changed, the upgrade is resumed once her link is gone; then she
        # swaps the folder that it made for a link.
        self.as_attacker("rm", str(cache / "sub"))
        self.as_root(self.install_command(self.make_media("1.1", files=newer, name="new-again")),
                     environment={"ZORAdmPopupValue_ZORInsControler_IncompleteInstall": "2"})
        self.assertEqual((cache / "sub/file").read_text(), "shipped")
        self.swap_for_her_link(cache / "sub")
        finished = self.rollback(code=None)
        self.assertNotEqual(finished.returncode, 0, finished.stdout)
        self.assertSaysTheRule(finished, cache / "sub")
        self.assertSecretIntact()

        # The same swap before a removal.
        self.target = self.folder / "removed"
        self.as_root(self.install_command(self.make_media("1.1", files=newer, name="removed")))
        cache = self.target / "cache"
        cache.chmod(0o777)
        self.swap_for_her_link(cache / "sub")
        # The check reads nothing through her link either: the file below it is not there.
        check = self.as_root([self.installer / "bin/consetup", "--mgt", self.target,
                              "--silentMode", "--var", "Radio_ZORSoftwareMgtCheck.Check1=true"],
                             code=1)
        flat = " ".join(check.stdout.split())
        self.assertIn(f'Folder "{cache / "sub"}" has been replaced by a link to "{self.secret}", '
                      f'which the installer does not follow: "{cache / "sub"}" is a link of the '
                      f"user {self.name} ({self.uid})", flat)
        self.assertIn(f'File "{cache / "sub/file"}" is missing: the installer does not follow the '
                      f'link "{cache / "sub"}" on its way.', flat)
        finished = self.uninstall_as_root(code=None)
        self.assertNotEqual(finished.returncode, 0, finished.stdout)
        self.assertIn(f"{cache / 'sub/file'}", " ".join(finished.stdout.split()))
        self.assertSaysTheRule(finished, cache / "sub")
        self.assertSecretIntact()

    def test_an_upgrade_says_why_it_changes_nothing_through_her_link(self):
        file = "^e(TARGET_PATH)/spool/l/file"
        template = self.folder / "template"
        template.write_text("template")
        kinds = {
            "ini": f'<IniFileWriteAction shFile="{file}" shMode="ini" section="s" key="k" '
                   'value="v" whenUpgrade="normal"/>',
            "properties": f'<JavaPropertiesFileWriteAction file="{file}" key="k" value="v" '
                          'whenUpgrade="normal"/>',
            "text": f'<TxtFileWriteAction file="{file}" whenUpgrade="normal"><AddLine value="v"/>'
                    '</TxtFileWriteAction>',
            "replace": f'<ReplaceInLinesOfFileAction file="{file}" replaced="secret" '
                       'replacing="v" whenUpgrade="normal"/>',
            "output": f'<LaunchAppAction exe="/bin/echo" arguments="v" wait="true" '
                      f'forceOSBitMode="64" output="{file}" whenUpgrade="normal"/>',
            "copy": f'<CopyDirAction source="{template}" dest="{file}" type="file" '
                    'whenUpgrade="normal"/>',
            "delete": f'<DeleteFileAction path="{file}" type="file" whenUpgrade="normal"/>'}
        for kind, action in kinds.items():
            with self.subTest(kind):
                self.target = self.folder / f"target-{kind}"
                files = {"readme": "1.0", "spool/keep": ""}
                self.as_root(self.install_command(self.make_media(files=files,
                                                                  name=f"{kind}-1.0")))
                spool = self.target / "spool"
                spool.chmod(0o1777)
                self.as_attacker("ln", "-s", str(self.secret), str(spool / "l"))
                run = self.as_root(self.install_command(self.make_media(
                    "1.1", files={**files, "readme": "1.1"}, actions=action,
                    name=f"{kind}-1.1")), code=None)
                self.assertEqual(run.returncode, 3, run.stdout)
                self.assertSaysTheRule(run, spool / "l")
                self.assertNotIn("Access denied", run.stdout)
                self.assertSecretIntact()

    def test_a_rollback_says_why_it_gives_no_folder_back_through_her_link(self):
        # The newer level no longer has the folder; she puts her link where the rollback makes it.
        self.as_root(self.install_command(self.make_media(
            files={"cache/keep": "1.0", "cache/sub/file": "1.0"}, name="old")))
        self.as_root(self.install_command(self.make_media("1.1", files={"cache/keep": "1.1"},
                                                          name="new")))
        cache = self.target / "cache"
        self.assertFalse((cache / "sub").exists())
        cache.chmod(0o777)
        self.as_attacker("ln", "-s", str(self.secret), str(cache / "sub"))
        finished = self.rollback(code=None)
        self.assertNotEqual(finished.returncode, 0, finished.stdout)
        self.assertSaysTheRule(finished, cache / "sub")
        self.assertSecretIntact()

    def test_roots_check_names_what_another_user_could_change_and_reads_nothing_through_it(self):
        # Libraries are shipped as programs; her data folder holds none.
        files = {"cache/sub/file": "shipped", "bin/tool": ("tool", 0o755),
                 "lib/lib": ("lib", 0o755), "var/data": "data"}
        # A folder that holds only what an action copied.
        copied = self.folder / "copied"
        copied.mkdir()
        (copied / "readme.txt").write_text("copied")
        copy = f'<CopyDirAction source="{copied}" dest="^e(TARGET_PATH)/share2"/>'
        self.as_root(self.install_command(self.make_media(files=files, actions=copy)))
        check = [self.installer / "bin/consetup", "--mgt", self.target, "--silentMode", "--var",
                 "Radio_ZORSoftwareMgtCheck.Check1=true"]
        self.assertIn(CHECKED, self.as_root(check).stdout)
        cache = self.target / "cache"
        cache.chmod(0o777)
        # Her own folder, with a copy of what root installed, in the place of root's.
        self.as_attacker("mv", str(cache / "sub"), str(cache / "moved"))
        self.as_attacker("sh", "-c", f"mkdir {cache / 'sub'} && printf shipped >{cache / 'sub/file'}")
        (self.target / "bin").chmod(0o777)
        share2 = self.target / "share2"
        share2.chmod(0o777)
        (share2 / "readme.txt").unlink()
        self.as_attacker("ln", "-s", str(self.secret / "file"), str(share2 / "readme.txt"))
        os.chown(self.target / "lib", self.uid, -1)
        # As the media's own program gives a service user her data.
        for path in self.target / "var", self.target / "var/data":
            os.chown(path, self.uid, -1)
        flat = " ".join(self.as_root(check, code=1).stdout.split())
        self.assertNotIn(f'"{self.target / "var"}', flat)
        self.assertIn(f'File "{cache / "sub/file"}" was not checked, as the installer does not '
                      f'reach it: "{cache / "sub"}" belongs to the user {self.name} ({self.uid}) '
                      "and lies in a folder that other users may write", flat)
        self.assertIn(f'File "{share2 / "readme.txt"}" has been replaced by a link.', flat)
        unsafe = "so the installed files below it are not safe from other users"
        for folder, why in [(cache, "may be changed by other users"),
                            (self.target / "bin", "may be changed by other users"),
                            (share2, "may be changed by other users"),
                            (self.target / "lib", f"belongs to the user {self.name} ({self.uid})")]:
            self.assertIn(f'"{folder}" {why}, {unsafe}', flat)
        self.assertNotIn(CHECKED, flat)

    def test_an_upgrade_that_would_run_no_program_of_a_folder_others_may_write_changes_nothing(self):
        # A program of the level, a file of the level that a launch hands to its program, or a
        # folder that a launch hands over, whose every entry its program may run.
        def launch(program, argument):
            return (f'<LaunchAppAction exe="{program}" arguments="^e(TARGET_PATH)/{argument}" '
                    'wait="true" forceOSBitMode="64" whenUpgrade="normal"/>')

        on_the_way = "is a folder of the user root (0) that other users may write on the way to"
        for opened, mode, actions, refusal in [
                ("bin", 0o777, "", f'{on_the_way} "{{target}}/bin/tool"'),
                ("lib", 0o777, launch("/bin/sh", "lib/setup.sh"),
                 f'{on_the_way} "{{target}}/lib/setup.sh"'),
                ("hooks.d", 0o777, launch("/usr/bin/run-parts", "hooks.d"),
                 f'{on_the_way} "{{target}}/hooks.d/hook"')]:
            with self.subTest(opened):
                self.target = self.folder / opened
                files = {"etc/conf": "1.0", "bin/tool": ("1.0", 0o755), "lib/setup.sh": "1.0",
                         "hooks.d/hook": ("#!/bin/sh\n", 0o755)}
                self.as_root(self.install_command(self.make_media(files=files, actions=actions,
                                                                  name=f"old-{opened}")))
                (self.target / opened).chmod(mode)
                before = {path: (self.target / path).read_text() for path in files}
                records = sorted(path.name for path in (self.target / "InstallData").iterdir())
                newer = files | {"etc/conf": "1.1", "bin/tool": ("1.1", 0o755),
                                 "lib/setup.sh": "1.1"}
                run = self.as_root(self.install_command(self.make_media(
                    "1.1", files=newer, actions=actions, name=f"new-{opened}")), code=3)
                self.assertIn(f'"{self.target / opened}" ' + refusal.format(target=self.target),
                              " ".join(run.stdout.split()))
                self.assertEqual({path: (self.target / path).read_text() for path in files},
                                 before)
                # Nothing to take back: no unfinished upgrade stays in the records.
                self.assertEqual(sorted(path.name for path in (self.target / "InstallData").iterdir()),
                                 records)

    def test_an_upgrade_that_would_start_her_program_or_hand_it_her_file_changes_nothing(self):
        launch = ('<LaunchAppAction id="Setup" exe="^e(TARGET_PATH)/bin/setup" wait="true" '
                  'forceOSBitMode="64" whenUpgrade="normal" '
                  'arguments="^e(TARGET_PATH)/etc/setup.conf ^e(TARGET_PATH)/bin/hook"/>')
        files = {"bin/setup": ("#!/bin/sh\n", 0o755), "bin/hook": ("#!/bin/sh\n", 0o755),
                 "etc/setup.conf": "1.0", "lib/lib": "1.0"}
        # Root no longer starts a program of hers, nor hands the one it starts a file of hers, her
        # data file included. The check names only her programs: the media may give her its data.
        for hers in "bin/setup", "bin/hook", "etc/setup.conf":
            with self.subTest(hers):
                program = hers.startswith("bin/")
                self.target = self.folder / hers.replace("/", "-")
                check = [self.installer / "bin/consetup", "--mgt", self.target, "--silentMode",
                         "--var", "Radio_ZORSoftwareMgtCheck.Check1=true"]
                self.as_root(self.install_command(self.make_media(
                    files=files, actions=launch, name=f"{hers}-1.0".replace("/", "-"))))
                os.chown(self.target / hers, self.uid, -1)
                flat = " ".join(self.as_root(check, code=1 if program else 0).stdout.split())
                self.assertEqual(f'File "{self.target / hers}" is a program that belongs to the '
                                 f'user {self.name} ({self.uid})' in flat, program, flat)
                self.assertNotIn(f'"{self.target / "etc/setup.conf"}"', flat)
                before = {path: (self.target / path).read_text() for path in files}
                newer = files | {"lib/lib": "1.1"}
                run = self.as_root(self.install_command(self.make_media(
                    "1.1", files=newer, actions=launch, name=f"{hers}-1.1".replace("/", "-"))),
                    code=3)
                self.assertIn(f'LaunchAppAction "Setup" of feature CODE\\test\\Server is to start '
                              f'"{self.target / "bin/setup"}" once the files are written, and root '
                              f'would refuse it: "{self.target / hers}"', " ".join(run.stdout.split()))
                self.assertEqual({path: (self.target / path).read_text() for path in files},
                                 before)

    def test_an_upgrade_that_would_start_her_program_elsewhere_changes_nothing(self):
        hers = self.attacker_folder("hers")
        self.as_attacker("sh", "-c", f"printf '#!/bin/sh\\n' >{hers}/run.sh; chmod 755 {hers}/run.sh")
        self.as_root(self.install_command(self.make_media(files={"lib/lib": "1.0"}, name="old")))
        records = sorted(path.name for path in (self.target / "InstallData").iterdir())
        launch = (f'<LaunchAppAction id="Setup" exe="{hers}/run.sh" wait="true" '
                  'forceOSBitMode="64" whenUpgrade="normal"/>')
        run = self.as_root(self.install_command(self.make_media(
            "1.1", files={"lib/lib": "1.1"}, actions=launch, name="new")), code=3)
        self.assertIn("once the files are written, and root would refuse it",
                      " ".join(run.stdout.split()))
        self.assertEqual((self.target / "lib/lib").read_text(), "1.0")
        self.assertEqual(sorted(path.name for path in (self.target / "InstallData").iterdir()),
                         records)

    def test_an_administrators_folder_replaced_by_a_link_steers_no_upgrade(self):
        # Files of a bundle's list that lie outside its folder are plain files, judged as such.
        for files in '<Files from="files"/>', '<Files from="files" bundle="true"/>':
            with self.subTest(files):
                self.target = self.folder / f"target-{len(files)}"
                features = FEATURES.replace('<Files from="files"/>', files).format(variables="",
                                                                                  actions="")
                self.as_root(self.install_command(self.make_media(
                    files={"etc/conf": "1.0"}, features=features, name=f"old-{len(files)}")))
                # An administrator's folder inside a shared one: the user puts her link in its
                # place.
                shared = self.target / "spool"
                shared.mkdir()
                shared.chmod(0o1777)
                self.as_attacker("ln", "-s", str(self.secret), str(shared / "site"))
                media = self.make_media("1.1", files={"etc/conf": "1.1", "spool/site/file": "x"},
                                        features=features, name=f"new-{len(files)}")
                run = self.as_root(self.install_command(media), code=None)
                self.assertRefused(run, shared / "site")
                self.assertNotIn("Refused during", run.stdout)  # Before any file is written.
                self.assertSecretIntact()
                self.assertEqual((self.target / "etc/conf").read_text(), "1.0")

    def test_the_bundle_and_its_folder_get_the_checks_of_every_folder_of_installed_files(self):
        features = FEATURES.format(variables="", actions="").replace(
            "</FileAction>", '<Files from="entries" to="linux" bundle="true"/></FileAction>')

        def media(level):
            return self.make_media(level, files={"etc/conf": level}, features=features,
                                   sources={"entries/res/one": level}, name=level)

        older, newer = media("1.0"), media("1.1")
        check = [self.installer / "bin/consetup", "--mgt", self.target, "--silentMode", "--var",
                 "Radio_ZORSoftwareMgtCheck.Check1=true"]
        folder = self.target / "linux"
        bundle = folder / "Resources.ZORRsc"
        moved = self.folder / "moved"
        hers = f"the user {self.name} ({self.uid})"
        unsafe = f'The bundle "{bundle}" is not safe from other users: '

        def her_link():
            folder.rename(moved)
            os.chown(moved, self.uid, -1)
            os.symlink(moved, folder)
            os.lchown(folder, self.uid, -1)

        def roots_link():
            folder.rename(moved)
            os.symlink(moved, folder)

        cases = [
            ("her link", her_link, f'{unsafe}"{folder}" belongs to {hers}'),
            ("her folder", lambda: os.chown(folder, self.uid, -1),
             f'{unsafe}"{folder}" belongs to {hers}'),
            ("a shared folder", lambda: folder.chmod(0o777),
             f'{unsafe}"{folder}" may be changed by other users'),
            ("her bundle", lambda: os.chown(bundle, self.uid, -1),
             f'{unsafe}"{bundle}" belongs to {hers}'),
            ("a shared bundle", lambda: bundle.chmod(0o666),
             f'{unsafe}"{bundle}" may be changed by other users'),
            # The administrator's own link is followed, as elsewhere, and named by the check.
            ("root's link", roots_link, f'Folder "{folder}" has been replaced by a link to '
                                        f'"{moved}"; the files below it were checked where it '
                                        "leads")]
        for case, change, finding in cases:
            with self.subTest(case):
                shutil.rmtree(self.target, ignore_errors=True)
                if moved.is_symlink() or moved.exists():
                    shutil.rmtree(moved)
                self.as_root(self.install_command(older))
                change()
                flat = " ".join(self.as_root(check, code=1).stdout.split())
                self.assertIn(finding, flat)
                if case == "root's link":
                    continue
                before = describe(self.target), describe(moved) if moved.exists() else None
                run = self.as_root(self.install_command(newer), code=3)
                flat = " ".join(run.stdout.split())
                self.assertIn(f"{finding}, so another user could change what root writes there. "
                              "Make them root's alone, or set ZORAdmInstAllowUntrustedFiles=1",
                              flat)
                self.assertNotRegex(flat, "0x[0-9a-f]{8}|Unhandled exception")
                self.assertEqual((describe(self.target),
                                  describe(moved) if moved.exists() else None), before)

        # A rollback writes the bundle too.
        shutil.rmtree(self.target)
        self.as_root(self.install_command(older))
        self.as_root(self.install_command(newer))
        folder.chmod(0o777)
        before = describe(self.target)
        flat = " ".join(self.rollback(code=1).stdout.split())
        self.assertIn(f'{unsafe}"{folder}" may be changed by other users, so another user could '
                      "change what root writes there.", flat)
        self.assertEqual(describe(self.target), before)

        # Removing the entries that a level drops writes it as well, with or without a file action.
        without_entries = FEATURES.format(variables="", actions="")
        for case, features in [("file action", without_entries),
                               ("no file action",
                                without_entries.replace(' whenUpgrade="normal"', ""))]:
            with self.subTest(case):
                shutil.rmtree(self.target)
                self.as_root(self.install_command(older))
                folder.chmod(0o777)
                before = describe(self.target)
                dropping = self.make_media("1.1", files={"etc/conf": "1.1"}, features=features,
                                           name=case.replace(" ", "-"))
                flat = " ".join(self.as_root(self.install_command(dropping), code=3).stdout.split())
                self.assertIn(f'{unsafe}"{folder}" may be changed by other users', flat)
                self.assertEqual(describe(self.target), before)

    def test_every_target_folder_gets_the_checks_of_the_installation_folder(self):
        victim = self.folder / "hosts"
        victim.write_text("127.0.0.1 localhost\n")
        owned = self.attacker_folder("owned-data")
        self.as_attacker("ln", "-s", str(victim), str(self.shared / "seed"))
        data = '<Path name="DATA_PATH" type="dir" value="{}" fixed="true"/>'
        features = FEATURES.replace('<Files from="files"/>',
                                    '<Files from="files"/><Files from="data" target="DATA_PATH"/>')
        def media(folder):
            return self.make_media(name=folder.name, sources={"data/seed": "seeded"},
                                   features=features.format(variables=data.format(folder),
                                                            actions=""))

        # A folder of hers is refused as the installation folder would be.
        self.target = self.folder / "target-owned"
        run = self.as_root(self.install_command(media(owned)), code=None)
        self.assertRefused(run, owned)
        self.assertFalse((owned / "seed").exists())
        # A shared one that holds her link is refused as the installation folder would be, and the
        # link is not followed.
        self.target = self.folder / "target-shared"
        shared_media = media(self.shared)
        run = self.as_root(self.install_command(shared_media), code=None)
        self.assertEqual(run.returncode, 3, run.stdout)
        self.assertIn(f"{self.shared} (DATA_PATH)", run.stdout)
        self.assertTrue((self.shared / "seed").is_symlink())
        self.assertEqual(victim.read_text(), "127.0.0.1 localhost\n")
        # Once she took it away, the removal follows none of her links.
        self.as_attacker("rm", str(self.shared / "seed"))
        self.as_root(self.install_command(shared_media))
        self.assertEqual(((self.shared / "seed").read_text(), victim.read_text()),
                         ("seeded", "127.0.0.1 localhost\n"))
        self.as_attacker("sh", "-c", f"rm -f {self.shared}/x; ln -s {victim} {self.shared}/x")
        self.uninstall_as_root()
        self.assertEqual(victim.read_text(), "127.0.0.1 localhost\n")
        self.assertFalse((self.shared / "seed").exists())

    def test_a_target_folder_of_a_later_feature_that_she_may_change_is_refused_before_any_file(
            self):
        features = FEATURES_WITH_DATA.format(variables='<Path name="DATA_PATH" type="dir"/>',
                                             actions="")

        medias = {level: self.make_media(level, name=f"later-{level}", files={"readme": level},
                                         features=features, sources={"data/seed": level})
                  for level in ("1.0", "1.1")}

        def install(level, data):
            return self.as_root(self.install_command(medias[level], f"DATA_PATH={data}"),
                                code=None)

        owned = self.attacker_folder("owned-later")
        self.assertRefused(install("1.0", owned), owned)
        self.assertFalse(self.target.exists() and describe(self.target))
        self.assertEqual(list(owned.iterdir()), [])

        # An upgrade leaves the installed level as it was, and keeps no copy of it.
        self.target = self.folder / "target-upgraded"
        data = self.folder / "data-upgraded"
        self.assertEqual(install("1.0", data).returncode, 0)
        before = describe(self.target), describe(data)
        os.chown(data, self.uid, -1)
        self.assertRefused(install("1.1", data), data)
        self.assertEqual((describe(self.target), describe(data)), before)
        self.assertFalse((self.target / "InstBkp").exists())
        os.chown(data, 0, -1)
        check = [self.installer / "bin/consetup", "--mgt", self.target, "--silentMode", "--var",
                 "Radio_ZORSoftwareMgtCheck.Check1=true"]
        self.assertIn(CHECKED, self.as_root(check).stdout)

    def test_a_folder_of_hers_takes_nothing_of_the_configuration_actions(self):
        actions = {
            "TxtFileWriteAction": '<TxtFileWriteAction file="^e({folder})/x.conf">'
                                  '<Add value="port=1"/></TxtFileWriteAction>',
            "CopyDirAction": '<CopyDirAction type="file" source="{source}" '
                             'dest="^e({folder})/readme.copy"/>',
            "CreateDirAction": '<CreateDirAction path="^e({folder})/made"/>',
        }
        source = self.folder / "template"
        source.write_text("template")
        file_action = re.search(r"<FileAction.*?</FileAction>", FEATURES).group(0)
        owned = self.attacker_folder("owned-configured")
        # Her folder is used by these actions alone: judged before the file action writes, and
        # when the action runs before it.
        for tag, action in actions.items():
            for when in ("after", "before"):
                with self.subTest(tag, when=when):
                    written = action.format(folder="DATA_PATH", source=source)
                    features = (FEATURES.format(variables='<Path name="DATA_PATH" type="dir"/>',
                                                actions=written) if when == "after" else
                                FEATURES.replace(file_action, written + file_action).format(
                                    variables='<Path name="DATA_PATH" type="dir"/>', actions=""))
                    self.target = self.folder / f"target-{tag}-{when}"
                    media = self.make_media(features=features, name=f"{tag}-{when}")
                    run = self.as_root(self.install_command(media, f"DATA_PATH={owned}"),
                                       code=None)
                    self.assertRefused(run, owned)
                    self.assertIn(f"{tag} writes in the folder of DATA_PATH",
                                  " ".join(run.stdout.split()))
                    self.assertEqual(list(owned.iterdir()), [])
                    self.assertFalse((self.target / "readme").exists())

        # In a shared folder, her link at the name is refused before any file is written too.
        victim = self.folder / "victim.conf"
        victim.write_text("kept\n")
        self.as_attacker("ln", "-s", str(victim), str(self.shared / "x.conf"))
        self.target = self.folder / "target-link"
        written = actions["TxtFileWriteAction"].format(folder="DATA_PATH", source=source)
        media = self.make_media(name="link", features=FEATURES.format(
            variables='<Path name="DATA_PATH" type="dir"/>', actions=written))
        run = self.as_root(self.install_command(media, f"DATA_PATH={self.shared}"), code=3)
        self.assertIn(f'"{self.shared}/x.conf"', " ".join(run.stdout.split()))
        self.assertEqual(victim.read_text(), "kept\n")
        self.assertFalse((self.target / "readme").exists())

        # A service's folder of hers inside the target takes them, as it takes the files.
        self.target = self.folder / "target-service"
        self.as_root(self.install_command(self.make_media(files={"svc/keep": "1.0"},
                                                          name="service-1.0")))
        os.chown(self.target / "svc", self.uid, self.uid)
        written = "".join(action.format(folder="TARGET_PATH", source=source)
                          for action in actions.values())
        written = written.replace("^e(TARGET_PATH)/", "^e(TARGET_PATH)/svc/").replace(
            "Action ", 'Action whenUpgrade="normal" ')
        self.as_root(self.install_command(self.make_media(
            "1.1", files={"svc/keep": "1.1"}, name="service-1.1",
            features=FEATURES.format(variables="", actions=written))))
        self.assertEqual(sorted(path.name for path in (self.target / "svc").iterdir()),
                         ["keep", "made", "readme.copy", "x.conf"])

    def test_a_folder_copy_follows_no_link_of_another_user(self):
        # Into the target through her link, and out of her folder through her link.
        self.as_root(self.install_command(self.make_media(files={"pub/keep": "1.0"}, name="old")))
        (self.target / "pub").chmod(0o777)
        self.as_attacker("ln", "-s", str(self.secret), str(self.target / "pub/drop"))
        source = self.folder / "source"
        source.mkdir()
        (source / "file").write_text("copied")
        copy_in = f'<CopyDirAction source="{source}" dest="{self.target}/pub/drop"/>'
        run = self.as_root(self.install_command(self.make_media("1.1", actions=copy_in,
                                                                name="copy-in")), code=None)
        self.assertNotEqual(run.returncode, 0, run.stdout)
        self.assertIn(f'"{self.target}/pub/drop"', " ".join(run.stdout.split()))
        self.assertSecretIntact()

        hers = self.attacker_folder("hers")
        readable = self.folder / "closed"
        readable.mkdir(mode=0o700)
        (readable / "key").write_text("root's key")
        (readable / "key").chmod(0o644)
        # Her link, and a hard link (made as root: where fs.protected_hardlinks is 0 she may).
        for kind, make in [("link", lambda: self.as_attacker("ln", "-s", str(readable / "key"),
                                                             str(hers / "key"))),
                           ("hard link", lambda: os.link(readable / "key", hers / "key"))]:
            with self.subTest(kind):
                (hers / "key").unlink(missing_ok=True)
                make()
                self.target = self.folder / f"second-{kind.replace(' ', '-')}"
                copy_out = f'<CopyDirAction source="{hers}" dest="{self.target}/copied"/>'
                run = self.as_root(self.install_command(self.make_media(
                    actions=copy_out, name=f"copy-out-{kind.replace(' ', '-')}")), code=None)
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.assertIn(f'"{hers}/key"', " ".join(run.stdout.split()))
                self.assertFalse((self.target / "copied/key").exists())

    def test_a_folder_action_takes_no_folder_of_hers_for_the_one_it_makes(self):
        # Hers, made first where others may write, is refused; a service user's, in root's closed
        # folder, as a media gave it, is taken as the file action takes it.
        hers, service = self.shared / "made", self.folder / "service"
        self.as_attacker("mkdir", str(hers))
        service.mkdir()
        os.chown(service, self.uid, self.uid)
        source = self.folder / "source"
        source.mkdir()
        (source / "file").write_text("copied")
        for number, (action, refused) in enumerate([
                (f'<CreateDirAction path="{hers}"/>', hers),
                (f'<CopyDirAction source="{source}" dest="{hers}"/>', hers),
                (f'<CreateDirAction path="{service}"/>', None),
                (f'<CopyDirAction source="{source}" dest="{service}"/>', None)]):
            with self.subTest(action):
                self.target = self.folder / f"target-{number}"
                run = self.as_root(self.install_command(self.make_media(
                    actions=action, name=f"folder-{number}")), code=None)
                if refused is None:
                    self.assertEqual(run.returncode, 0, run.stdout)
                else:
                    self.assertRefused(run, refused)
                    self.assertEqual(list(hers.iterdir()), [])

    def test_a_link_of_hers_that_a_rollback_gives_back_stays_hers(self):
        # Saved by an upgrade that put a file in its place, given back by the rollback as root's, it
        # would lead root's next upgrade outside.
        self.as_root(self.install_command(self.make_media(files={"spool/keep": "1.0"},
                                                          name="old")))
        (self.target / "spool").chmod(0o1777)
        link = self.target / "spool/d"
        self.as_attacker("ln", "-s", str(self.secret), str(link))
        self.as_root(self.install_command(self.make_media(
            "1.1", files={"spool/keep": "1.0", "spool/d": "a file"}, name="file")))
        self.rollback()
        self.assertEqual((os.readlink(link), link.lstat().st_uid), (str(self.secret), self.uid))
        run = self.as_root(self.install_command(self.make_media(
            "1.2", files={"spool/keep": "1.0", "spool/d/file": "through"}, name="through")),
            code=None)
        self.assertRefused(run, link)
        self.assertSecretIntact()

    def test_a_programs_output_file_keeps_the_service_users_owner_and_mode(self):
        tool = self.folder / "report.sh"
        tool.write_text("#!/bin/sh\necho report\n")
        tool.chmod(0o755)
        launch = (f'<LaunchAppAction exe="{tool}" wait="true" forceOSBitMode="64" '
                  'whenUpgrade="normal" output="^e(TARGET_PATH)/conf/report.out"/>')
        self.as_root(self.install_command(self.make_media(files={"conf/keep": "1.0"},
                                                          actions=launch, name="old")))
        output = self.target / "conf/report.out"
        os.chown(output, self.uid, self.uid)
        output.chmod(0o640)
        self.as_root(self.install_command(self.make_media("1.1", files={"conf/keep": "1.1"},
                                                          actions=launch, name="new")))
        status = output.stat()
        self.assertEqual((status.st_uid, stat.S_IMODE(status.st_mode), output.read_text()),
                         (self.uid, 0o640, "report\n"))

    def test_a_report_below_her_link_is_refused_and_said(self):
        self.as_attacker("ln", "-s", str(self.secret), str(self.shared / "reports"))
        report = self.shared / "reports/report.xml"
        run = self.as_root([*self.install_command(self.make_media()), "--xmlreport", report],
                           code=None)
        self.assertEqual(run.returncode, 3, run.stdout)
        self.assertIn(f'"{self.shared}/reports"', " ".join(run.stdout.split()))
        self.assertSecretIntact()

    def test_root_runs_no_program_that_another_user_could_have_put_in_its_place(self):
        marker = self.folder / "ran-hers"
        hers = self.folder / "evil.sh"
        hers.write_text(f"#!/bin/sh\ntouch {marker}\n")
        hers.chmod(0o755)
        launch = ('<LaunchAppAction exe="^e(TARGET_PATH)/cache/stop.sh" wait="true" '
                  'forceOSBitMode="64" whenUpgrade="normal"/>')
        files = {"cache/stop.sh": ("#!/bin/sh\n", 0o755)}
        plants = {"her link": f"rm -f stop.sh; ln -s {hers} stop.sh",
                  "her file": f"rm -f stop.sh; cp {hers} stop.sh; chmod 755 stop.sh"}
        for name, plant in plants.items():
            with self.subTest(name):
                self.target = self.folder / name.replace(" ", "-")
                self.as_root(self.install_command(self.make_media(files=files,
                                                                  name=f"{name}-1.0")))
                (self.target / "cache").chmod(0o777)
                self.as_attacker("sh", "-c", f"cd {self.target}/cache && {plant}")
                media = self.make_media("1.1", files={"readme": "1.1"}, actions=launch,
                                        name=f"{name}-1.1")
                run = self.as_root(self.install_command(media), code=None)
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.assertIn(f'"{self.target}/cache/stop.sh"', " ".join(run.stdout.split()))
                self.assertFalse(marker.exists())

    def test_the_check_for_running_programs_cannot_tell_what_roots_processes_hide_from_her(self):
        # A name of its own: the runs of the other tests look for the installer's usual ones.
        program = self.target / "bin/hidden-daemon"
        program.parent.mkdir(parents=True)
        program.write_text("#!/bin/sh\nwhile :; do sleep 1; done\n")
        program.chmod(0o755)
        self.target.chmod(0o755)
        running = subprocess.Popen(["/bin/sh", "./hidden-daemon"], cwd=program.parent,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(running.wait)
        self.addCleanup(running.kill)
        checker = self.folder / "ZORAdmProcessesMgt"  # Where she may run it.
        checker.write_bytes((self.installer / "bin/ZORAdmProcessesMgt").read_bytes())
        checker.chmod(0o755)
        for name, code in [("hidden-daemon", 2), ("hidden-other", 0)]:
            with self.subTest(name):
                run = subprocess.run([checker, self.target], user=self.uid, group=self.uid,
                                     extra_groups=[], capture_output=True, text=True,
                                     timeout=TIMEOUT, env={"ZORNotProcessCheck1": name})
                self.assertEqual(run.returncode, code, run.stderr)
                if code == 2:
                    self.assertIn(f"Cannot tell whether process {running.pid} runs a program of "
                                  f"the installation: /proc/{running.pid}/", run.stderr)
        # Root sees what it runs.
        self.as_root([checker, self.target], code=1,
                     environment={"ZORNotProcessCheck1": "hidden-daemon"})

    def test_a_target_that_another_user_makes_while_root_starts_is_refused(self):
        # She makes the target, and a program in it, as soon as she sees root's run start.
        marker = self.folder / "ran-hers"
        program = self.folder / "set-password"
        program.write_text(f"#!/bin/sh\ntouch {marker}\n")
        program.chmod(0o755)
        self.target = self.shared / "target"
        race = subprocess.Popen(
            ["python3", "-c", RACE, str(self.target), str(program), str(HOLD_MICROSECONDS / 2e6)],
            user=self.uid,
            group=self.uid, extra_groups=[], stdout=subprocess.PIPE, text=True)
        self.addCleanup(race.wait, TIMEOUT)
        launch = ('<LaunchAppAction exe="^e(TARGET_PATH)/bin/set-password" wait="true" '
                  'forceOSBitMode="64" whenFirstInstall="atTheEnd"/>')
        media = self.make_media(files={"bin/set-password": ("#!/bin/sh\n", 0o755)},
                                actions=launch)
        self.assertEqual(race.stdout.readline().strip(), "watching")
        # Root's making of the target is held back, so that she makes it after root found it
        # missing: the moment of the race that a watcher can win.
        held = ["strace", "-f", "-o", os.devnull, "-P", self.shared, "-P", self.target, "-e",
                f"inject=mkdir,mkdirat:delay_enter={HOLD_MICROSECONDS}:when=1"] if can_trace() else []
        run = self.as_root([*held, *self.install_command(media)], code=None,
                           environment={"ASAN_OPTIONS": "detect_leaks=0"})
        race.wait(TIMEOUT)
        self.assertFalse(marker.exists(), run.stdout)
        if self.target.stat().st_uid == self.uid:
            self.assertNotEqual(run.returncode, 0, run.stdout)
            self.assertFalse((self.target / "InstallData").exists())
        else:
            self.assertEqual(run.returncode, 0, run.stdout)


HOLD_MICROSECONDS = 1_000_000

# Makes the folder, and a program where root's media ships one, the moment the target is missed.
RACE = """
import os, sys, time
target, program, pause = sys.argv[1:]
print("watching", flush=True)
deadline = time.monotonic() + 60


def root_has_started():
    for entry in os.listdir("/proc"):
        try:
            if not entry.isdigit() or os.stat(f"/proc/{entry}").st_uid != 0:
                continue
            with open(f"/proc/{entry}/cmdline", "rb") as command:
                if target.encode() in command.read():
                    return True
        except OSError:
            pass
    return False


while time.monotonic() < deadline and not root_has_started():
    pass
time.sleep(float(pause))
while time.monotonic() < deadline:
    try:
        os.mkdir(target)
        break
    except FileExistsError:
        break
    except FileNotFoundError:
        pass
try:
    os.makedirs(target + "/bin", exist_ok=True)
except OSError:
    sys.exit()
# Whatever root puts there, she puts her program back in its place while root runs.
while time.monotonic() < deadline and root_has_started():
    try:
        os.symlink(program, target + "/bin/.swap")
        os.replace(target + "/bin/.swap", target + "/bin/set-password")
    except OSError:
        pass
    time.sleep(0.001)
"""


if __name__ == "__main__":
    unittest.main()
