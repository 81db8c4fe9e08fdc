"""What root runs, reads and traces, against another local user who may write a folder on the way.

Played for real by a throw-away user; only root can make one, so elsewhere these tests are skipped.
"""

import os
import re
import shutil
import stat
import struct
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from harness import TIMEOUT, InstallerTest
from local_users_test import LocalUserTest
from resume_test import UNDER_TRACE, can_trace
from upgrades_test import CHECKED

# Swaps two entries of a folder that she may write, as fast as she can, until told to stop.
SWAPPER = """
import ctypes, os, sys, time
libc = ctypes.CDLL(None, use_errno=True)
RENAME_EXCHANGE, AT_FDCWD = 2, -100
first, second = (path.encode() for path in sys.argv[1:3])
print("swapping", flush=True)
deadline = time.monotonic() + float(sys.argv[3])
swaps = 0
while time.monotonic() < deadline:
    for _ in range(1000):
        swaps += libc.renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE) == 0
    if swaps and os.path.exists(sys.argv[4]):
        break
if swaps % 2:
    libc.renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE)
"""
SWAP_SECONDS = 20
# Moves root's folder aside for her link to another folder as soon as it is there, until told to
# stop.
MOVER = """
import os, sys, time
folder, elsewhere = sys.argv[1:3]
print("moving", flush=True)
deadline, moved = time.monotonic() + float(sys.argv[3]), 0
while time.monotonic() < deadline and not os.path.exists(sys.argv[4]):
    try:
        if os.path.isdir(folder) and not os.path.islink(folder):
            os.rename(folder, f"{folder}.moved{moved}")
            moved += 1
            os.symlink(elsewhere, folder)
    except OSError:
        pass
"""


class HerFolderTest(LocalUserTest):
    """She may write a folder on root's way, and root keeps a folder of its own closed to her."""

    def setUp(self):
        super().setUp()
        self.skip_where_the_kernel_refuses_links()
        self.ran = self.attacker_folder("loot") / "ran"
        self.secret = self.folder / "root-only"
        self.secret.mkdir(mode=0o700)

    def her_program(self, path):
        """Her program at `path`, which tells that it ran, and with what environment."""
        self.as_attacker("sh", "-c", f"mkdir -p {path.parent} && printf '#!/bin/sh\\nenv >{self.ran}"
                         f"\\n' >{path} && chmod 755 {path}")

    def roots_program(self, path, text="#!/bin/sh\n"):
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
        path.chmod(0o755)

    def swapping(self, first, second):
        """She swaps `first` for `second` while root runs, until her program ran."""
        swapper = subprocess.Popen(
            ["python3", "-c", SWAPPER, first, second, str(SWAP_SECONDS), self.ran],
            user=self.uid, group=self.uid, extra_groups=[], stdout=subprocess.PIPE, text=True)
        self.addCleanup(swapper.wait, TIMEOUT)
        self.assertEqual(swapper.stdout.readline().strip(), "swapping")
        return swapper

    def assertRefused(self, run, entry, owner=None):
        """Refused, naming `entry` and its owner, or, with no owner given, what lies in `entry`
        at the moment of a swap."""
        self.assertEqual(run.returncode, 3, run.stdout)
        flat = " ".join(run.stdout.split())
        if owner is None:
            self.assertRegex(flat, f'"{re.escape(str(entry))}(/[^"]*)?" ')
        else:
            self.assertIn(f'"{entry}" ', flat)
            self.assertIn(f"the user {owner}", flat)
        self.assertIn("ZORAdmInstAllowUntrustedFiles", flat)
        self.assertFalse(self.ran.exists(), flat)

    def uninstall_as_root(self, **options):
        return self.as_root([self.installer / "bin/consetup", "--uninst", self.target],
                            environment={"ZORAdmInstQuietMode": "1"}, **options)



class RootProgramsTest(HerFolderTest):
    def test_a_password_given_to_a_program_names_no_file_in_the_working_folder(self):
        # Where a refusal can show a password only hidden, the hidden form is judged: its mark is no
        # pattern of every name in the folder that root started in, which holds her file.
        hers = self.attacker_folder("started-in")
        self.as_attacker("touch", f"{hers}/her-file")
        media = self.make_media(
            variables='<Password name="Word"/>',
            actions='<LaunchAppAction exe="/bin/sh" arguments="-c true --word=^E(Word) ^E(Word)" '
                    'wait="true" forceOSBitMode="64" whenFirstInstall="atTheEnd">'
                    '<setenv key="WORD" value="^E(Word)"/></LaunchAppAction>')
        self.as_root(self.install_command(media, "Word=s3cret*"), cwd=hers)

    def test_root_runs_no_program_whose_way_another_user_may_change(self):
        # An administrator's folder opened to all, outside the target, holds root's folder of hooks:
        # she swaps it for hers between root's check and the start.
        site = self.folder / "site"
        site.mkdir(mode=0o777)
        site.chmod(0o777)
        program = site / "hooks/stop.sh"
        self.roots_program(program)
        self.her_program(site / "hers/stop.sh")
        password = "Mk7+TopSecret"
        launch = (f'<LaunchAppAction exe="{program}" wait="true" forceOSBitMode="64" '
                  'whenFirstInstall="atTheEnd" whenDelete="normal">'
                  '<setenv key="DB_PASSWORD" value="^e(Secret)"/></LaunchAppAction>')
        media = self.make_media(variables='<Password name="Secret"/>', actions=launch)
        swapper = self.swapping(site / "hooks", site / "hers")
        run = self.as_root(self.install_command(media, f"Secret={password}"), code=None)
        swapper.wait(TIMEOUT)
        self.assertRefused(run, site)

        # Her program is in its place for good: the administrator's switch runs it, as asked.
        self.as_attacker("mv", str(site / "hooks"), str(site / "roots"))
        self.as_attacker("mv", str(site / "hers"), str(site / "hooks"))
        allowed = {"ZORAdmInstAllowUntrustedFiles": "1"}
        self.target = self.folder / "allowed"
        self.as_root(self.install_command(media, f"Secret={password}"), environment=allowed)
        self.assertIn(password, self.ran.read_text())
        self.ran.unlink()

        # At the removal as well, with root's folder back in its place.
        self.as_attacker("mv", str(site / "hooks"), str(site / "hers"))
        self.as_attacker("mv", str(site / "roots"), str(site / "hooks"))
        run = self.uninstall_as_root(code=None)
        self.assertRefused(run, site, "root (0)")
        self.assertTrue((self.target / "InstallData").exists())

    def test_the_schema_tool_is_refused_with_the_reason(self):
        # Her copy of the tool in a folder open to all, and root's own tool whose output would go
        # through her link: the screen and the error log say why, not only that it failed.
        site = self.folder / "site"
        site.mkdir(mode=0o777)
        site.chmod(0o777)
        self.her_program(site / "hers/kts")
        roots = self.folder / "tool"
        roots.mkdir()
        shutil.copy(Path(__file__).parent / "query_tool/kts", roots)
        self.as_attacker("ln", "-s", str(self.secret), str(self.shared / "link"))
        # A file that a statement runs is read as the tool's own scripts are, and reaches it inside
        # the statements, which a password makes a private file.
        her_script = self.attacker_folder("scripts") / "setup.kts"
        self.as_attacker("sh", "-c", f"printf '#!tcl\\nexec env >{self.ran}\\n' >{her_script}")
        run_hers = f'<context user="admin" pwd="^E(Secret)"/><run file="{her_script}"/>'
        cases = [(site / "hers", "^e(TARGET_PATH)/out", "", site / "hers"),
                 (roots, self.shared / "link/out", "", self.shared / "link"),
                 (roots, "^e(TARGET_PATH)/out", run_hers, her_script)]
        for number, (tool, output, children, entry) in enumerate(cases):
            with self.subTest(entry=entry):
                self.target = self.folder / f"target{number}"
                media = self.make_media(
                    name=f"kts{number}",
                    variables=f'<Text name="PATH_PH_ServerKts" value="{tool}" fixed="true"/>'
                              '<Password name="Secret"/>',
                    actions=f'<ZtExecuteKts whenFirstInstall="atTheEnd" output="{output}">'
                            f'<command cmd="note x;"/>{children}</ZtExecuteKts>')
                run = self.as_root(self.install_command(media, "Secret=Mk7+TopSecret"), code=None)
                self.assertRefused(run, entry, self.name)
                errors = next(self.target.glob("InstallData/log/*/Errors.log")).read_text()
                self.assertIn(f'"{entry}" ', " ".join(errors.split()))
                # Nothing ran, so there is no output to point to.
                for said in run.stdout, errors:
                    self.assertNotIn("See also", said)
                    self.assertNotIn("Stderr:", said)
                self.assertEqual(list(self.secret.iterdir()), [])

    def test_a_cache_inside_the_target_that_others_may_write_runs_none_of_its_programs(self):
        files = {"cache/sub/stop.sh": ("#!/bin/sh\nexit 0\n", 0o755), "readme": "1"}
        self.as_root(self.install_command(self.make_media(files=files, name="old")))
        cache = self.target / "cache"
        cache.chmod(0o777)
        launch = ('<LaunchAppAction exe="^e(TARGET_PATH)/cache/sub/stop.sh" wait="true" '
                  'forceOSBitMode="64" whenUpgrade="normal"/>')
        newer = self.make_media("1.1", files={**files, "readme": "1.1"}, actions=launch,
                                name="new")
        run = self.as_root(self.install_command(newer), code=None)
        self.assertRefused(run, cache, "root (0)")
        self.assertIn(f'on the way to "{cache}/sub/stop.sh"', " ".join(run.stdout.split()))

    def test_an_access_list_that_lets_her_write_counts_as_others_may(self):
        """The mode shows only the access list's mask in the group bits, as root's group's."""
        files = {"spool/tool": ("#!/bin/sh\nexit 0\n", 0o755), "readme": "1"}
        launch = ('<LaunchAppAction exe="^e(TARGET_PATH)/spool/tool" wait="true" '
                  'forceOSBitMode="64" whenUpgrade="normal"/>')
        old = self.make_media(files=files, name="old")
        newer = self.make_media("1.1", files={**files, "readme": "1.1"}, actions=launch,
                                name="new")
        tool = self.target / "spool/tool"
        for opened, run in ((tool, lambda: self.install_command(newer)),
                            (tool.parent, lambda: self.install_command(newer)),
                            (self.target, lambda: [self.installer / "bin/consetup", "--uninst",
                                                   self.target])):
            with self.subTest(opened=opened.relative_to(self.folder)):
                shutil.rmtree(self.target, ignore_errors=True)
                self.as_root(self.install_command(old))
                self.let_her_write(opened)
                if opened == tool:
                    self.as_attacker("sh", "-c", f"printf '#!/bin/sh\nenv >{self.ran}\n' >{tool}")
                refused = self.as_root(run(), code=None, environment={"ZORAdmInstQuietMode": "1"})
                self.assertRefused(refused, opened)
                self.assertIn(f"its access list lets the user {self.name} ({self.uid}) write",
                              " ".join(refused.stdout.split()))

    def let_her_write(self, path):
        """An access list with an entry that lets her write `path`, as setfacl -m u:her:rwx."""
        entries = [(0x01, 7, -1), (0x02, 7, self.uid), (0x04, 5, -1), (0x10, 7, -1), (0x20, 5, -1)]
        os.setxattr(path, "system.posix_acl_access", struct.pack("<I", 2) + b"".join(
            struct.pack("<HHI", tag, permissions, identity & 0xFFFFFFFF)
            for tag, permissions, identity in entries))

    def open_with_roots_program(self):
        """A folder that everyone may write, holding root's program tools/run.sh."""
        open_to_all = self.folder / "open"
        open_to_all.mkdir(mode=0o777)
        open_to_all.chmod(0o777)
        self.roots_program(open_to_all / "tools/run.sh")
        return open_to_all

    def test_the_way_through_links_and_to_a_scripts_interpreter_is_judged_too(self):
        open_to_all = self.open_with_roots_program()
        closed = self.folder / "closed"
        # Root's own link in root's folder, but it leads through a folder that she may write.
        (closed / "links").mkdir(parents=True)
        (closed / "links/run.sh").symlink_to(open_to_all / "tools/run.sh")
        # Root's script in root's folder, whose interpreter lies where she may swap it.
        self.roots_program(open_to_all / "bin/interpreter", "#!/bin/sh\nexec /bin/sh \"$@\"\n")
        self.roots_program(closed / "script.sh", f"#!{open_to_all}/bin/interpreter\n")
        # A service user's folder that root made: that user may still change its way.
        service = closed / "service"
        service.mkdir()
        os.chown(service, self.uid, self.uid)
        self.roots_program(service / "bin/run.sh")
        # Root's own program in root's sticky folder, which nobody else may replace there.
        self.roots_program(self.shared / "fine.sh", f"#!/bin/sh\ntouch {self.folder}/fine\n")
        cases = [(closed / "links/run.sh", open_to_all, "root (0)"),
                 (closed / "script.sh", open_to_all, "root (0)"),
                 (service / "bin/run.sh", service, self.name),
                 (self.shared / "fine.sh", None, None)]
        for number, (program, refused, owner) in enumerate(cases):
            with self.subTest(program):
                self.target = self.folder / f"target-{number}"
                media = self.make_media(actions=f'<LaunchAppAction exe="{program}" wait="true" '
                                        'forceOSBitMode="64" whenFirstInstall="atTheEnd"/>',
                                        name=f"media-{number}")
                run = self.as_root(self.install_command(media), code=None)
                if refused:
                    self.assertRefused(run, refused, owner)
                else:
                    self.assertEqual(run.returncode, 0, run.stdout)
                    self.assertTrue((self.folder / "fine").exists())

    def test_what_a_programs_arguments_name_is_judged_as_the_program(self):
        open_to_all = self.open_with_roots_program()
        closed = self.folder / "closed"
        hers = self.folder / "hers"
        self.her_program(self.attacker_folder("hers") / "run.sh")
        self.roots_program(closed / "wide.sh")
        (closed / "wide.sh").chmod(0o666)
        self.roots_program(closed / "fine.sh", f"#!/bin/sh\ntouch {self.folder}/fine\n")
        self.as_attacker("sh", "-c", f"echo 'env >{self.ran}' >{hers}/data.txt")
        self.her_program(hers / "app/run")
        # Root's folders of hooks and modules, holding root's links to her files, directly or in a
        # nested folder, and her file where a relative pattern matches in the working folder.
        (closed / "hooks").mkdir()
        (closed / "hooks/stop").symlink_to(hers / "run.sh")
        (closed / "app").mkdir()
        (closed / "app/__main__.py").symlink_to(hers / "data.txt")
        (closed / "tree/sub").mkdir(parents=True)
        (closed / "tree/sub/stop").symlink_to(hers / "run.sh")
        (closed / "dangling").mkdir()
        (closed / "dangling/stop").symlink_to(open_to_all / "later.sh")
        # A sticky folder that everyone may write, inside a folder handed over, as a plugins folder:
        # she may add her file after any judgement.
        (closed / "lib/plugins").mkdir(parents=True)
        (closed / "lib/plugins").chmod(0o1777)
        self.as_attacker("sh", "-c", f"echo 'env >{self.ran}' >{closed}/lib/plugins/hook.py")
        conf = self.folder / "site.conf"
        conf.write_text("x\n")
        os.chown(conf, self.uid, self.uid)
        # Any program may read a file among its arguments as code, or run what a folder holds: as
        # its argument, inside the string that env -S splits, after an option and its value, or in
        # the value of an option, glued to it or not. A sticky folder of root's, as /tmp, is closed
        # as it is on the way to a file.
        her_own = f"belongs to the user {self.name} ({self.uid})"
        roots_open = "is a folder of the user root (0) that other users may write"
        cases = [("/bin/sh", f"{open_to_all}/tools/run.sh", open_to_all, roots_open),
                 ("/usr/bin/env", f"-S &quot;sh {hers}/run.sh&quot;", hers / "run.sh", her_own),
                 ("/bin/sh", f"-o errexit {closed}/wide.sh", closed / "wide.sh",
                  "may be changed by other users, mode 0666"),
                 ("/usr/bin/env", f"--split-string=sh {open_to_all}/tools/run.sh", open_to_all,
                  roots_open),
                 ("/bin/sh", f"-e {closed}/fine.sh", None, None),
                 ("/usr/bin/nohup", f"{hers}/run.sh", hers / "run.sh", her_own),
                 ("/bin/cat", f"{hers}/data.txt", hers / "data.txt", her_own),
                 ("/usr/bin/timeout", f"30 /bin/sh {hers}/data.txt", hers / "data.txt", her_own),
                 ("/usr/bin/sed", f"-n -f {hers}/data.txt", hers / "data.txt", her_own),
                 ("/usr/bin/make", f"-s -f{hers}/data.txt", hers / "data.txt", her_own),
                 ("/usr/bin/run-parts", f"{hers}/app/", hers / "app", her_own),
                 ("/usr/bin/run-parts", f"{open_to_all}", open_to_all,
                  "may be changed by other users, mode 0777"),
                 ("/usr/bin/run-parts", f"{closed}/hooks", closed / "hooks", her_own),
                 ("/usr/bin/python3", f"{closed}/app", closed / "app", her_own),
                 ("/usr/bin/run-parts", f"{closed}/tree", closed / "tree", her_own),
                 ("/usr/bin/python3", f"{closed}/lib", closed / "lib",
                  "that other users may add files to, mode 1777"),
                 ("/bin/sh", f"-e {closed}/fine.sh --temporary=/tmp", None, None),
                 # What a shell makes a path of: a quoted word, a redirection, a glob, a loop over
                 # one, a home folder; and an argument file, a list of folders.
                 ("/bin/sh", f"-c &quot;sh '{hers}/run.sh'&quot;", hers / "run.sh", her_own),
                 ("/bin/sh", f"-c &quot;sh &lt;{hers}/run.sh&quot;", hers / "run.sh", her_own),
                 ("/bin/sh", f"-c &quot;sh {hers}/r*.sh&quot;", hers, her_own),
                 ("/bin/sh", "-c &quot;cat *.conf&quot;", conf, her_own),
                 ("/bin/sh", f"-c &quot;for f in {self.folder}/he*/run.sh; do sh $f; done&quot;",
                  hers / "run.sh", her_own),
                 ("/bin/sh", f"-c &quot;sh ~root/..{hers}/run.sh&quot;", f"/root/..{hers}/run.sh",
                  her_own),
                 ("/usr/bin/env", f"@{hers}/data.txt", hers / "data.txt", her_own),
                 ("/usr/bin/env", f"-cp /usr/bin:{hers} Main", hers, her_own),
                 # A file that is not there yet is made by whoever may write its folder.
                 ("/bin/sh", f"{hers}/later.sh", hers, her_own),
                 ("/bin/sh", f"{open_to_all}/later.sh", open_to_all, roots_open),
                 # A program reads what its variables name as it reads its arguments.
                 ("/bin/bash", "-c true", hers / "data.txt", her_own, "BASH_ENV", hers / "data.txt"),
                 ("/bin/sh", "-c true", hers, her_own, "PATH", f"{hers}:/usr/bin:/bin")]
        for number, (program, arguments, refused, said, *variable) in enumerate(cases):
            with self.subTest(arguments, variable=variable):
                self.target = self.folder / f"target-{number}"
                setenv = f'<setenv key="{variable[0]}" value="{variable[1]}"/>' if variable else ""
                media = self.make_media(actions=f'<LaunchAppAction exe="{program}" wait="true" '
                                        f'arguments="{arguments}" forceOSBitMode="64" '
                                        f'whenFirstInstall="atTheEnd">{setenv}</LaunchAppAction>',
                                        name=f"media-{number}")
                run = self.as_root(self.install_command(media), code=None)
                flat = " ".join(run.stdout.split())
                if refused is None:
                    self.assertEqual(run.returncode, 0, run.stdout)
                    self.assertTrue((self.folder / "fine").exists())
                    continue
                self.assertRefused(run, refused)
                self.assertIn(said, flat)
                self.assertRegex(flat, f'"{re.escape(str(refused))}[^"]*"[^"]*(,| is) an argument '
                                       f'of "{re.escape(program)}"')
                self.assertNotIn("Stdout:", flat)

        # Root's link that leads to nothing yet, where she may make its file.
        self.target = self.folder / "target-dangling"
        media = self.make_media(actions='<LaunchAppAction exe="/usr/bin/run-parts" wait="true" '
                                f'arguments="{closed}/dangling" forceOSBitMode="64" '
                                'whenFirstInstall="atTheEnd"/>', name="dangling")
        run = self.as_root(self.install_command(media), code=None)
        self.assertRefused(run, open_to_all, "root (0)")
        self.assertIn(f'on the way to "{closed}/dangling/stop", an entry of "{closed}/dangling", '
                      'an argument of "/usr/bin/run-parts"', " ".join(run.stdout.split()))

        # Her own run may hand her own script to an interpreter, from her working folder.
        (hers / "run.sh").unlink()
        self.as_attacker("sh", "-c", f"printf '#!/bin/sh\\ntouch {hers}/ran\\n' >{hers}/run.sh")
        self.target = hers / "target"
        media = self.make_media(actions='<LaunchAppAction exe="/bin/sh" arguments="run.sh" '
                                'wait="true" forceOSBitMode="64" whenFirstInstall="atTheEnd"/>',
                                name="hers")
        self.as_attacker(*self.install_command(media), cwd=hers,
                         env={"PATH": os.defpath, "TEMP": str(hers)})
        self.assertTrue((hers / "ran").exists())

    def test_a_bare_name_is_found_only_in_folders_of_path_that_are_absolute_and_kept(self):
        # Her program stands in her folder on root's PATH, and in the shared working folder, which
        # an empty or relative entry of PATH leads to; her interpreter too, for a relative "#!".
        hers = self.attacker_folder("her-bin")
        for folder in (hers, self.shared):
            self.her_program(folder / "mytool")
            self.her_program(folder / "interp")
        roots = self.folder / "root-bin"
        self.roots_program(roots / "mytool", f"#!/bin/sh\n/usr/bin/touch {self.folder}/fine\n")
        self.roots_program(roots / "relative.sh", "#!interp\n")
        system = "/usr/bin:/bin"
        cases = [("mytool", f"{hers}:{system}", (hers, self.name)),
                 ("mytool", f"{system}:", None), ("mytool", f".:{system}", None),
                 ("mytool", f"{system}:shared", None), ("mytool", f"::{roots}", "fine"),
                 (roots / "relative.sh", system, (roots / "relative.sh", None))]
        for number, (program, search, expected) in enumerate(cases):
            with self.subTest(program=program, path=search):
                self.target = self.folder / f"target-{number}"
                media = self.make_media(actions=f'<LaunchAppAction exe="{program}" wait="true" '
                                        'forceOSBitMode="64" whenFirstInstall="atTheEnd"/>',
                                        name=f"media-{number}")
                run = self.as_root(self.install_command(media), environment={"PATH": search},
                                   cwd=self.shared, code=None)
                if isinstance(expected, tuple):
                    self.assertRefused(run, *expected)
                    if expected[1] is None:
                        self.assertIn(f'its interpreter "interp" by a relative path, which the '
                                      f'system looks up in the working folder "{self.shared}"',
                                      " ".join(run.stdout.split()))
                elif expected:
                    self.assertEqual(run.returncode, 0, run.stdout)
                    self.assertTrue((self.folder / expected).exists())
                else:
                    self.assertNotEqual(run.returncode, 0, run.stdout)
                    self.assertIn("'mytool' is in none of the absolute folders of PATH; running "
                                  "as root, its empty and relative entries, which lead to the "
                                  "working folder, are passed over.",
                                  " ".join(run.stdout.split()))
                self.assertFalse(self.ran.exists(), run.stdout)

    def test_another_medias_launch_script_in_a_folder_others_may_write_is_not_run(self):
        stub = "#!/bin/sh\nexit 0\n"
        media = self.make_media(
            actions='<LaunchMediaAction id="AddOn" relativePath="stub" description="Add-on" '
                    'whenFirstInstall="atTheEnd"/>',
            sources={"overlay/stub/conlaunch.sh": (stub, 0o755)})
        (media / "stub").chmod(0o777)
        (media / "stub/conlaunch.sh").unlink()
        self.her_program(media / "stub/conlaunch.sh")
        run = self.as_root(self.install_command(media), code=None)
        self.assertRefused(run, media / "stub", "root (0)")

    def test_root_installs_from_no_media_whose_descriptions_another_user_may_change(self):
        made = self.folder / "made"  # What the media's program makes.
        media = self.make_media(actions=f'<LaunchAppAction exe="/bin/touch" arguments="{made}" '
                                        'wait="true" forceOSBitMode="64"/>',
                                sources={"overlay/installer/catalogs/texts.msg": "Key=text\n",
                                         "overlay/installer/eula/licence.txt": "Terms\n"})
        description = media / "meta.TOCxml"
        # The texts that the administrator is told and asked: a catalog's folder, which a sticky
        # bit does not close (she could add a catalog there), a licence text, and a folder of texts
        # that is not there yet, where she may make it.
        catalogs, licence = media / "installer/catalogs", media / "installer/eula/licence.txt"
        hers = f"the user {self.name} ({self.uid})"
        roots_open = "is a folder of the user root (0) that other users may write"
        for change, entry, why in [
                (lambda: media.chmod(0o777), media, roots_open),
                (lambda: os.chown(media / "media.xml", self.uid, self.uid), media / "media.xml",
                 f"belongs to {hers}"),
                (lambda: description.chmod(0o666), description, "may be changed by other users"),
                (lambda: catalogs.chmod(0o1777), catalogs, roots_open),
                (lambda: os.chown(licence, self.uid, self.uid), licence, f"belongs to {hers}"),
                (lambda: (shutil.rmtree(catalogs), catalogs.parent.chmod(0o777)), catalogs.parent,
                 roots_open),
                (lambda: (shutil.rmtree(catalogs), catalogs.symlink_to(self.shared / "texts")),
                 self.shared, roots_open)]:
            with self.subTest(str(entry)):
                change()
                run = self.as_root(self.install_command(media), code=None)
                media.chmod(0o755)
                os.chown(media / "media.xml", 0, 0)
                description.chmod(0o644)
                if catalogs.is_symlink():
                    catalogs.unlink()
                catalogs.mkdir(mode=0o755, exist_ok=True)
                catalogs.chmod(0o755)
                catalogs.parent.chmod(0o755)
                os.chown(licence, 0, 0)
                self.assertRefused(run, entry)
                self.assertIn(f'"{entry}" {why}', " ".join(run.stdout.split()))
                self.assertFalse(self.target.exists() or made.exists())
        # The administrator's switch allows it; a read-only media of root's, as a disc, is trusted.
        description.chmod(0o666)
        self.as_root(self.install_command(media),
                     environment={"ZORAdmInstAllowUntrustedFiles": "1"})
        made.unlink()
        description.chmod(0o644)
        subprocess.run(["chmod", "-R", "a-w", media], check=True)
        self.target = self.folder / "from-disc"
        self.as_root(self.install_command(media))
        self.assertTrue(made.exists())

    def test_root_installs_from_no_volume_whose_archives_or_count_another_user_may_change(self):
        shadow = self.secret / "shadow"
        shadow.write_text("root:not-for-her\n")
        shadow.chmod(0o600)

        def hers(path):
            subprocess.run(["chown", "-R", f"{self.uid}:{self.uid}", path], check=True)

        def swap(archive, planted):
            """Her archives' folder, where she puts `planted` in the place of the archive."""
            hers(archive.parents[2])
            self.as_attacker("sh", "-c", f"rm {archive} && {planted} {archive}")

        def second_volume(media):
            (media / "volumes.txt").write_text("2\n")
            (media.parent / "2/CAFS").mkdir(parents=True)
            hers(media.parent / "2/CAFS")

        archive = "CAFS/CODE/test/Server.zip"
        for number, (change, entry) in enumerate([
                # A pipe would hold root's run; her link would have it open a file of root's.
                (lambda media: swap(media / archive, "mkfifo"), "CAFS"),
                (lambda media: swap(media / archive, f"ln -s {shadow}"), "CAFS"),
                (second_volume, "../2/CAFS"),
                (lambda media: hers(media / "volumes.txt"), "volumes.txt")]):
            with self.subTest(entry):
                media = self.make_media(name=f"volume-{number}")
                (media / "volumes.txt").write_text("1\n")
                change(media)
                run = self.as_root(self.install_command(media), code=None)
                self.assertRefused(run, Path(os.path.normpath(media / entry)), self.name)
                self.assertNotIn("not-for-her", run.stdout)
                self.assertFalse(self.target.exists())
        # A count that no media has would have the installer look for each volume in turn.
        (media / "volumes.txt").write_text("2147483647\n")
        os.chown(media / "volumes.txt", 0, 0)
        run = self.as_root(self.install_command(media), code=None)
        self.assertNotEqual(run.returncode, 0, run.stdout)
        self.assertIn(" gives 2147483647 volumes; a media has at most 99.", run.stdout)


class RootReadsTest(HerFolderTest):
    """What root reads into the run, the records or a bundle comes through no link of hers."""

    def setUp(self):
        super().setUp()
        self.hidden = "Mk7-root-only-value"
        for name, text in [("conf", f"[main]\nKEY={self.hidden}\n"),
                           ("props", f"KEY={self.hidden}\n"), ("whole", self.hidden)]:
            (self.secret / name).write_text(text)
            (self.secret / name).chmod(0o600)
            self.as_attacker("ln", "-s", str(self.secret / name), str(self.shared / name))

    def assertNothingRead(self, run, entry):
        self.assertEqual(run.returncode, 3, run.stdout)
        flat = " ".join(run.stdout.split())
        self.assertIn(f'"{entry}" is a link of the user {self.name}', flat)
        self.assertNotIn(self.hidden, run.stdout)
        for path in self.folder.rglob("*"):
            if path.is_file() and not path.is_symlink() and not path.is_relative_to(self.secret):
                self.assertNotIn(self.hidden, path.read_text(errors="replace"), path)

    def test_a_read_into_a_variable_follows_no_link_of_hers(self):
        actions = {
            "conf": '<ReadVariableFromFileAction whenFirstInstall="normal" file="{}" section="main" '
                    'key="KEY" name="Got" setType="fixed"/>',
            "whole": '<ReadVariableFromFileAction whenFirstInstall="normal" file="{}" name="Got" '
                     'setType="fixed"/>',
            "props": '<JavaPropertiesFileReadAction whenFirstInstall="normal" file="{}" key="KEY" '
                     'name="Got" setType="fixed"/>'}
        for number, (name, action) in enumerate(actions.items()):
            with self.subTest(name):
                self.target = self.folder / f"target-{number}"
                media = self.make_media(variables='<Text name="Got" hidden="true"/>',
                                        actions=action.format(self.shared / name),
                                        name=f"media-{number}")
                self.assertNothingRead(self.as_root(self.install_command(media), code=None),
                                       self.shared / name)

    def test_answers_come_through_no_link_of_hers(self):
        answers = self.secret / "answers.xml"
        answers.write_text(f'<UserIntentions><SetVariable name="Got" value="{self.hidden}"/>'
                           '</UserIntentions>')
        answers.chmod(0o600)
        self.as_attacker("ln", "-s", str(answers), str(self.shared / "answers.xml"))
        media = self.make_media(variables='<Text name="Got" hidden="true"/>')
        for number, options in enumerate([["--silent"], ["--silentMode", "--varxml"]]):
            with self.subTest(options[-1]):
                self.target = self.folder / f"target-{number}"
                command = [self.installer / "bin/consetup", "-CDpath", media, "--var",
                           f"TARGET_PATH={self.target}", *options, self.shared / "answers.xml"]
                self.assertNothingRead(self.as_root(command, code=None), self.shared / "answers.xml")

    def test_root_takes_no_answers_that_another_user_could_have_written(self):
        # Her own file in the shared folder, root's file that she may write, and root's file in a
        # folder where she may put hers in its place.
        opened = self.folder / "opened"
        opened.mkdir(mode=0o777)
        opened.chmod(0o777)
        (opened / "answers").write_text("Site=chosen-by-her\n")
        writable = self.folder / "writable"
        writable.write_text("Site=chosen-by-her\n")
        writable.chmod(0o666)
        self.as_attacker("sh", "-c", f"echo Site=chosen-by-her >{self.shared}/answers")
        action = ('<TxtFileWriteAction whenFirstInstall="normal" file="^e(TARGET_PATH)/site.txt" '
                  'append="false"><Add value="^e(Site)"/></TxtFileWriteAction>')
        media = self.make_media(variables='<Text name="Site" value="default"/>', actions=action)
        cases = [(self.shared / "answers", self.shared / "answers", self.name),
                 (writable, writable, None), (opened / "answers", opened, "root (0)")]
        for number, (answers, refused, owner) in enumerate(cases):
            with self.subTest(answers):
                self.target = self.folder / f"target-{number}"
                run = self.as_root([*self.install_command(media), "--varlist", answers], code=None)
                self.assertRefused(run, refused, owner)
                self.assertFalse((self.target / "site.txt").exists())
        # Root's own answers, in the shared folder that keeps them, are taken.
        (self.shared / "roots").write_text("Site=chosen-by-root\n")
        self.as_root([*self.install_command(media), "--varlist", self.shared / "roots"])
        self.assertEqual((self.target / "site.txt").read_text().strip(), "chosen-by-root")

    def test_the_bundle_tool_reads_no_bundle_through_her_link(self):
        tool = self.installer / "bin/ZORSysRscCmd"
        packed = self.folder / "packed"
        packed.mkdir()
        (packed / "token").write_text(self.hidden)
        bundle = self.secret / "root.ZORRsc"
        self.as_root([tool, "-p", "-f", "--from-dir", packed, "--to-file", bundle])
        bundle.chmod(0o600)
        shutil.rmtree(packed)
        link = self.shared / "bundle"
        self.as_attacker("ln", "-s", str(bundle), str(link))
        unpacked = self.folder / "unpacked"
        for command in [["-u", "-f", "--from-file", link, "--to-dir", unpacked],
                        ["-b", "-f", "--from-file", link],
                        ["-b", "--from-file", link, "--name", "token", "--to-file",
                         self.folder / "token"],
                        ["-m", "-f", "--from-file", link],
                        ["-p", "--from-dir", self.secret, "--to-file", self.folder / "token",
                         "--marker-file", link]]:
            with self.subTest(command[0]):
                run = self.as_root([tool, *command], code=255)
                self.assertIn(f'"{link}" is a link of the user {self.name}', run.stdout)
                self.assertNotIn("token", run.stdout)
                self.assertFalse(unpacked.exists())
                self.assertFalse((self.folder / "token").exists())
        # Root's own way to it is fine.
        self.as_root([tool, "-u", "-f", "--from-file", bundle, "--to-dir", unpacked])
        self.assertEqual((unpacked / "token").read_text(), self.hidden)
        # Nor does it pack through her links, at the top or inside, and it says why.
        opened = self.folder / "opened"
        opened.mkdir(mode=0o777)
        opened.chmod(0o777)
        self.as_attacker("ln", "-s", str(unpacked), str(opened / "folder"))
        self.as_attacker("ln", "-s", str(unpacked / "token"), str(opened / "file"))
        self.as_attacker("ln", "-s", str(unpacked), str(self.shared / "folder"))
        cases = [(self.shared / "folder", [self.shared / "folder"]),
                 (opened, [opened / "folder", opened / "file"])]
        for source, links in cases:
            with self.subTest(source=source):
                run = self.as_root([tool, "-p", "-f", "--from-dir", source, "--to-file",
                                    self.folder / "packed.ZORRsc"], code=None)
                self.assertNotEqual(run.returncode, 0, run.stdout)
                for link in links:
                    self.assertIn(f'"{link}" is a link of the user {self.name}', run.stdout)
                self.assertNotIn("Permission denied", run.stdout)

    def test_the_bundle_tool_reads_the_very_bundle_that_it_checked(self):
        # She swaps her own harmless bundle with her link to root's, so that the name leads to hers
        # when root checks it and perhaps to root's when the bundle is read.
        tool = self.installer / "bin/ZORSysRscCmd"
        packed = self.folder / "packed"
        for bundle, text in [(self.secret / "root.ZORRsc", self.hidden),
                             (self.shared / "hers", "harmless")]:
            shutil.rmtree(packed, ignore_errors=True)
            packed.mkdir()
            (packed / "token").write_text(text)
            self.as_root([tool, "-p", "-f", "--from-dir", packed, "--to-file", bundle])
        (self.secret / "root.ZORRsc").chmod(0o600)
        os.chown(self.shared / "hers", self.uid, self.uid)
        self.as_attacker("ln", "-s", str(self.secret / "root.ZORRsc"), str(self.shared / "link"))
        swapper = self.swapping(self.shared / "hers", self.shared / "link")
        unpacked = self.folder / "unpacked"
        # Unpacked, the token tells which bundle was read; listed, its size does.
        sizes = {len(self.hidden): self.hidden, len("harmless"): "harmless"}
        read, tries = set(), 30
        for number in range(tries):
            shutil.rmtree(unpacked, ignore_errors=True)
            command = [["-u", "-f", "--from-file", self.shared / "hers", "--to-dir", unpacked],
                       ["-b", "-f", "--from-file", self.shared / "hers"],
                       ["-b", "--from-file", self.shared / "hers", "--name", "token"]][number % 3]
            run = self.as_root([tool, *command], code=None)
            if (unpacked / "token").exists():
                read.add((unpacked / "token").read_text())
            read.update(sizes[int(size)] for size in re.findall(r": (\d+) B", run.stdout))
        self.ran.touch()  # Tells her to stop.
        swapper.wait(TIMEOUT)
        self.assertNotIn(self.hidden, read, f"root's bundle was unpacked in {tries} tries")
        self.assertIn("harmless", read)  # Her own bundle, reached while it stood there, is fine.

    def open_folder(self):
        """A folder of root's that anyone may write, not sticky: she may rename root's entries."""
        folder = self.folder / "open"
        folder.mkdir()
        folder.chmod(0o777)
        return folder

    def pack(self, source, bundle, code=0, allowed=False):
        """`allowed` packs into a folder open to her, as the administrator's switch lets root."""
        return self.as_root([self.installer / "bin/ZORSysRscCmd", "-p", "-f", "--from-dir", source,
                             "--to-file", bundle], code=code,
                            environment={"ZORAdmInstAllowUntrustedFiles": "1"} if allowed else None)

    def test_the_bundle_tool_rewrites_only_the_very_bundle_that_it_checked(self):
        # -m reads the bundle and writes it anew at its name, where she may read it.
        tool = self.installer / "bin/ZORSysRscCmd"
        shared = self.open_folder()
        packed = self.folder / "packed"
        for bundle, text in [(self.secret / "root.ZORRsc", self.hidden),
                             (shared / "hers", "harmless")]:
            shutil.rmtree(packed, ignore_errors=True)
            packed.mkdir()
            (packed / "token").write_text(text)
            self.pack(packed, bundle, allowed=True)
        (self.secret / "root.ZORRsc").chmod(0o600)
        os.chown(shared / "hers", self.uid, self.uid)
        self.as_attacker("ln", "-s", str(self.secret / "root.ZORRsc"), str(shared / "link"))
        swapper = self.swapping(shared / "hers", shared / "link")
        seen = self.folder / "seen.ZORRsc"
        sizes = {len(self.hidden): self.hidden, len("harmless"): "harmless"}
        read, tries = set(), 40
        for _ in range(tries):
            self.as_root([tool, "-m", "--from-file", shared / "hers"], code=None)
            for name in ["hers", "link"]:  # Her swaps move the rewritten file between them.
                try:  # What stands at the name now, unless it is her link.
                    written = os.open(shared / name, os.O_RDONLY | os.O_NOFOLLOW)
                except OSError:
                    continue
                with open(written, "rb") as file:
                    seen.write_bytes(file.read())
                run = self.as_root([tool, "-b", "--from-file", seen, "--name", "token"], code=None)
                read.update(sizes[int(size)] for size in re.findall(r": (\d+) B", run.stdout))
        self.ran.touch()  # Tells her to stop.
        swapper.wait(TIMEOUT)
        self.assertNotIn(self.hidden, read, f"root's bundle was rewritten in {tries} tries")
        self.assertIn("harmless", read)

    def test_the_bundle_tool_unpacks_a_rebuild_only_where_she_cannot_move_its_folder(self):
        # -m unpacks the bundle into a folder beside it, then packs that folder anew: she moves
        # root's folder aside for her link to root's own, as soon as it is there.
        tool = self.installer / "bin/ZORSysRscCmd"
        shared = self.open_folder()
        packed = self.folder / "packed"
        packed.mkdir()
        (packed / "planted").write_text("hers")
        self.pack(packed, shared / "hers", allowed=True)
        os.chown(shared / "hers", self.uid, self.uid)
        folder = shared / "~hers"
        kept = self.folder / "kept"  # Root's, closed to her.
        kept.mkdir(mode=0o700)
        mover = subprocess.Popen(
            ["python3", "-c", MOVER, folder, kept, str(SWAP_SECONDS), self.ran],
            user=self.uid, group=self.uid, extra_groups=[], stdout=subprocess.PIPE, text=True)
        self.addCleanup(mover.wait, TIMEOUT)
        self.assertEqual(mover.stdout.readline().strip(), "moving")
        for _ in range(20):
            run = self.as_root([tool, "-m", "--from-file", shared / "hers"], code=None)
            if list(kept.iterdir()):
                break
            if folder.is_symlink():  # Her link, left after a run that it missed, is cleared.
                folder.unlink()
        self.ran.touch()  # Tells her to stop.
        mover.wait(TIMEOUT)
        self.assertEqual(list(kept.iterdir()), [])
        self.assertIn(f"Cannot write bundle '{shared / 'hers'}': \"{shared}\"", run.stdout)

    def pack_a_harmless_token(self, folder):
        """A bundle that holds a harmless `folder`/token, where root's own folder holds a secret
        one of the same name; gives the bundle."""
        source = self.folder / "source"
        (source / folder).mkdir(parents=True)
        (source / folder / "token").write_text("harmless")
        bundle = self.folder / "b.ZORRsc"
        self.pack(source, bundle)
        (self.secret / "token").write_text(self.hidden)
        (self.secret / "token").chmod(0o600)
        return bundle

    def test_the_bundle_tool_looks_for_no_entry_through_her_link(self):
        # Whether the entry is there already tells her nothing of root's folder, with or without
        # leave to replace it.
        bundle = self.pack_a_harmless_token("sub/deeper")
        unpacked = self.folder / "unpacked"
        (unpacked / "sub").mkdir(parents=True)
        (unpacked / "sub").chmod(0o777)
        link = unpacked / "sub/deeper"
        self.as_attacker("ln", "-s", str(self.secret), str(link))
        for force in [[], ["-f"]]:
            with self.subTest(force=force):
                run = self.as_root([self.installer / "bin/ZORSysRscCmd", "-u", *force, "--name",
                                    "sub/deeper/token", "--from-file", bundle, "--to-dir",
                                    unpacked], code=255)
                self.assertIn(f'"{link}" is a link of the user {self.name}', run.stdout)
                self.assertNotIn("exists", run.stdout)
                self.assertEqual((self.secret / "token").read_text(), self.hidden)

    @unittest.skipUnless(can_trace(), "strace cannot trace here")
    def test_the_bundle_tool_unpacks_into_no_folder_that_she_made_while_root_made_it(self):
        # Root's mkdir of the new destination is held; meanwhile she makes it herself, with her
        # link below it to root's own folder, where an entry of the same name waits.
        bundle = self.pack_a_harmless_token("sub")
        destination, calls = self.shared / "unpacked", self.folder / "calls"
        root = subprocess.Popen(
            ["strace", "-f", "-qq", "-o", calls, "-e", "trace=mkdir,mkdirat", "-e",
             "inject=mkdir,mkdirat:delay_enter=2000000", self.installer / "bin/ZORSysRscCmd", "-u",
             "--from-file", bundle, "--to-dir", destination],
            env={"PATH": os.defpath, "TEMP": str(self.temp), **UNDER_TRACE}, cwd=self.folder,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.addCleanup(root.wait, TIMEOUT)
        deadline = time.monotonic() + TIMEOUT
        while not calls.exists() or 'unpacked"' not in calls.read_text():
            self.assertLess(time.monotonic(), deadline, "root made no folder")
            time.sleep(0.05)
        self.as_attacker("mkdir", str(destination))
        self.as_attacker("ln", "-s", str(self.secret), str(destination / "sub"))
        output, _ = root.communicate(timeout=TIMEOUT)
        self.assertEqual(root.returncode, 255, output)
        flat = " ".join(output.split())
        self.assertIn(f'"{destination}" belongs to the user {self.name}', flat)
        self.assertIn("ZORAdmInstAllowUntrustedFiles", flat)
        self.assertEqual((self.secret / "token").read_text(), self.hidden)

    def test_the_bundle_tool_packs_only_the_folders_that_it_checked(self):
        # She swaps root's source folder, or a folder below it, with her link to root's own tree
        # that holds the same names.
        hidden = self.secret / "tree"
        for path in [hidden / "token", hidden / "sub/token"]:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(self.hidden)
            path.chmod(0o600)
        shared = self.open_folder()
        source = shared / "source"
        for swapped, link, leads_to in [(source, shared / "link", hidden),
                                        (source / "sub", source / "link", hidden / "sub")]:
            with self.subTest(swapped.name):
                shutil.rmtree(source, ignore_errors=True)
                for path in [source / "token", source / "sub/token"]:
                    path.parent.mkdir(parents=True, exist_ok=True)
                    path.write_text("harmless")
                source.chmod(0o777)
                self.as_attacker("ln", "-sfn", str(leads_to), str(link))
                self.ran.unlink(missing_ok=True)
                swapper = self.swapping(swapped, link)
                unpacked, bundle = self.folder / "unpacked", self.folder / "out.ZORRsc"
                read, tries = set(), 40
                for _ in range(tries):
                    bundle.unlink(missing_ok=True)
                    self.pack(source, bundle, code=None)
                    if not bundle.exists():
                        continue
                    shutil.rmtree(unpacked, ignore_errors=True)
                    self.as_root([self.installer / "bin/ZORSysRscCmd", "-u", "-f", "--from-file",
                                  bundle, "--to-dir", unpacked])
                    read.update(path.read_text() for path in unpacked.rglob("*") if path.is_file())
                self.ran.touch()  # Tells her to stop.
                swapper.wait(TIMEOUT)
                self.assertNotIn(self.hidden, read, f"root's tree was packed in {tries} tries")
                self.assertIn("harmless", read)


class RootEditsTest(HerFolderTest):
    def test_a_new_text_file_is_not_written_through_her_dangling_link(self):
        link = self.shared / "notes.txt"
        self.as_attacker("ln", "-s", str(self.secret / "made"), str(link))
        action = (f'<TxtFileWriteAction whenFirstInstall="normal" file="{link}" append="false">'
                  '<Add value="from root"/></TxtFileWriteAction>')
        run = self.as_root(self.install_command(self.make_media(actions=action)), code=None)
        self.assertRefused(run, link, self.name)
        self.assertEqual(list(self.secret.iterdir()), [])

    def test_a_group_of_its_own_keeps_reading_the_file_that_receives_a_password(self):
        action = ('<IniFileWriteAction shFile="^e(TARGET_PATH)/app.ini" shMode="ini" section="db" '
                  'key="pw" value="^e(Secret)" whenUpgrade="normal"/>')
        variables = '<Password name="Secret"/>'
        self.as_root(self.install_command(self.make_media(files={"app.ini": "[db]\n"},
                                                          variables=variables), "Secret=Mk7+pw"))
        ini = self.target / "app.ini"
        os.chown(ini, 0, self.uid)
        ini.chmod(0o664)
        self.as_root(self.install_command(
            self.make_media("1.1", files={"app.ini": "[db]\n"}, variables=variables,
                            actions=action, name="new"), "Secret=Mk7+pw"))
        self.assertEqual((stat.S_IMODE(ini.stat().st_mode), ini.stat().st_gid), (0o660, self.uid))


class RootLogsTest(HerFolderTest):
    def test_root_keeps_no_logs_where_she_could_move_their_folder_aside(self):
        # She could rename root's folder of logs away and put her link, or her files, in its place.
        opened = self.folder / "opened"
        opened.mkdir()
        opened.chmod(0o777)
        media = self.make_media()
        for temp in (opened, self.attacker_folder("her-temp")):
            with self.subTest(temp.name):
                run = self.as_root(self.install_command(media), environment={"TEMP": str(temp)},
                                   code=3)
                self.assertIn(f'TEMP={temp} is not one: "{temp}"', " ".join(run.stdout.split()))
                self.assertEqual(list(temp.iterdir()), [])
                self.assertFalse(self.target.exists())
        # A sticky folder of root's, as /tmp, is fine.
        self.as_root(self.install_command(media))


class RootTracesTest(HerFolderTest):
    """Traces asked for by root are written only into a folder that root made and holds."""

    def setUp(self):
        super().setUp()
        packed = self.folder / "packed"
        packed.mkdir()
        (packed / "token").write_text("x")
        self.pack = [self.installer / "bin/ZORSysRscCmd", "-p", "-f", "--from-dir", packed,
                     "--to-file", self.folder / "packed.ZORRsc"]

    def trace(self, base):
        # The bundle writer traces under RSC; the folder of traces is made below VEKTraceDir.
        return self.as_root(self.pack, environment={
            "ZORSysTrace": "--name RSC --file rsc.txt", "VEKTraceDir": str(base)})

    def test_she_cannot_steer_where_root_makes_its_traces(self):
        opened = self.folder / "opened"
        opened.mkdir()
        opened.chmod(0o777)
        self.trace(opened)  # Root's folder of traces is there from now on.
        self.as_attacker("ln", "-s", str(self.secret), str(opened / "link"))
        swapper = self.swapping(opened / "ZORSysTrace", opened / "link")
        for _ in range(100):
            self.trace(opened)
        self.ran.touch()  # Tells her to stop.
        swapper.wait(TIMEOUT)
        self.assertEqual(list(self.secret.iterdir()), [])
        traced = list((opened / "ZORSysTrace").glob("*/rsc.txt"))
        self.assertTrue(traced, "root traced nowhere")
        self.assertTrue(all(path.stat().st_uid == 0 for path in traced))


class KeptModesTest(InstallerTest):
    """A file that an upgrade replaces keeps what the administrator closed."""

    def test_a_replaced_file_keeps_the_rights_that_the_administrator_took_away(self):
        password = "Mk7+pw"
        variables = '<Password name="Secret"/>'
        ini = ('<IniFileWriteAction whenUpgrade="normal" shFile="^e(TARGET_PATH)/conf/app.ini" '
               'shMode="ini" section="db" key="password" value="^e(Secret)"/>')
        properties = ('<JavaPropertiesFileWriteAction whenUpgrade="normal" '
                      'file="^e(TARGET_PATH)/conf/app.properties" key="password" '
                      'value="^e(Secret)"/>')

        def level(number, closed_mode=0o600):
            return {"conf/app.ini": f"[db]\nuser={number}\n",
                    "conf/app.properties": f"user={number}\n",
                    "conf/opened": (number, 0o600 if number == "1.0" else 0o644),
                    "conf/closed": (number, 0o640)}

        def mode(name):
            return stat.S_IMODE((self.target / "conf" / name).stat().st_mode)

        self.execute(self.install_command(
            self.make_media(files=level("1.0"), variables=variables, actions=ini + properties),
            f"Secret={password}"))
        for name in "app.ini", "app.properties":
            (self.target / "conf" / name).chmod(0o600)
        (self.target / "conf/closed").chmod(0o600)
        for number in "1.1", "1.2":
            with self.subTest(number):
                media = self.make_media(number, files=level(number), variables=variables,
                                        actions=ini + properties)
                self.execute(self.install_command(media, f"Secret={password}"))
                for name in "app.ini", "app.properties":
                    self.assertEqual(mode(name), 0o600, name)
                    self.assertIn(password, (self.target / "conf" / name).read_text())
                self.assertEqual((mode("closed"), mode("opened")), (0o600, 0o644))
                self.assertEqual((self.target / "conf/closed").read_text(), number)
                # The check compares what the actions left; the modes were given, as recorded.
                self.assertIn(CHECKED, self.manage("Check1").stdout)

    def test_a_shipped_file_that_receives_a_password_is_closed_to_others(self):
        password = "Mk7+pw"
        file = "^e(TARGET_PATH)/conf/"
        actions = [
            f'<IniFileWriteAction shFile="{file}app.ini" shMode="ini" section="db" key="pw" '
            'value="^e(Secret)" whenFirstInstall="normal" whenUpgrade="normal"/>',
            f'<JavaPropertiesFileWriteAction file="{file}app.properties" key="pw" '
            'value="^e(Secret)" whenFirstInstall="normal" whenUpgrade="normal"/>',
            f'<TxtFileWriteAction file="{file}notes.txt" whenFirstInstall="normal" '
            'whenUpgrade="normal"><AddLine value="^e(Secret)"/></TxtFileWriteAction>',
            f'<TomEESetenvFileWriteAction file="{file}setenv.sh" section="" key="PW" '
            'value="^e(Secret)" whenFirstInstall="normal" whenUpgrade="normal"/>',
            f'<ReplaceInLinesOfFileAction file="{file}replaced.conf" replaced="@PW@" '
            'replacing="^e(Secret)" whenFirstInstall="normal" whenUpgrade="normal"/>',
            f'<CopyDirAction source="{file}app.ini" dest="{file}copy.ini" type="file" '
            'whenFirstInstall="normal" whenUpgrade="normal"/>',
            # No password: the file keeps its mode.
            f'<IniFileWriteAction shFile="{file}plain.ini" shMode="ini" section="db" key="user" '
            'value="app" whenFirstInstall="normal" whenUpgrade="normal"/>']
        secret = {"app.ini", "app.properties", "notes.txt", "setenv.sh", "replaced.conf",
                  "copy.ini"}

        def level(number):
            return {"conf/app.ini": f"[db]\nuser={number}\n", "conf/app.properties": "user=1\n",
                    "conf/notes.txt": f"{number}\n", "conf/setenv.sh": ("#!/bin/sh\n", 0o755),
                    "conf/replaced.conf": f"pw=@PW@\n{number}\n", "conf/plain.ini": "[db]\n"}

        for number in "1.0", "1.1":
            with self.subTest(number):
                self.execute(self.install_command(
                    self.make_media(number, files=level(number),
                                    variables='<Password name="Secret"/>',
                                    actions="".join(actions)), f"Secret={password}"))
                conf = self.target / "conf"
                modes = {path.name: stat.S_IMODE(path.stat().st_mode) for path in conf.iterdir()
                         if not path.name.startswith(".")}
                self.assertEqual({name for name, mode in modes.items() if mode & 0o077 == 0},
                                 secret, modes)
                self.assertEqual((modes["setenv.sh"], modes["plain.ini"]), (0o700, 0o644))
                for name in secret:
                    self.assertIn(password, (conf / name).read_text(), name)
                # The check compares what the actions left; the modes were given, as recorded.
                self.assertIn(CHECKED, self.manage("Check1").stdout)

    def test_a_reconfiguration_records_the_mode_that_a_password_gives(self):
        file = "^e(TARGET_PATH)/conf/"
        actions = (f'<IniFileWriteAction shFile="{file}app.ini" shMode="ini" section="db" '
                   'key="pw" value="^e(Secret)" whenFirstInstall="never" whenReconfig="normal"/>'
                   f'<JavaPropertiesFileWriteAction file="{file}app.properties" key="pw" '
                   'value="^e(Secret)" whenFirstInstall="normal" whenReconfig="normal"/>')
        variables = '<Password name="Secret" reconfigurable="true"/>'

        def media(number):
            return self.make_media(number, variables=variables, actions=actions,
                                   files={"conf/app.ini": f"[db]\nuser={number}\n",
                                          "conf/app.properties": f"user={number}\n"})

        first = media("1.0")
        self.install(first, "Secret=Mk7+pw")
        self.execute([*self.install_command(first, "Secret=Mk7+other"), "--reconfig"])
        for name in "app.ini", "app.properties":
            path = self.target / "conf" / name
            self.assertEqual(stat.S_IMODE(path.stat().st_mode), 0o600, name)
            self.assertIn("Mk7+other", path.read_text())
        # The check compares what the actions left, with the modes that they gave.
        self.assertIn(CHECKED, self.manage("Check1").stdout)
        # A rollback to the reconfigured level puts back the file as it was, and the records agree.
        self.install(media("1.1"), "Secret=Mk7+pw")
        self.manage("Rollback")
        self.assertIn("Mk7+other", (self.target / "conf/app.ini").read_text())
        self.assertIn(CHECKED, self.manage("Check1").stdout)

    @unittest.skipUnless(os.geteuid() == 0, "only root can give the file to another user")
    def test_another_users_file_keeps_its_mode_and_is_named(self):
        # Root's file, which root opened to all, where the scratch folder is not handed over: an
        # ordinary user's run cannot close it.
        shared = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, shared)
        shared.chmod(0o1777)
        ini = shared / "app.ini"
        ini.write_text("[db]\n")
        ini.chmod(0o666)
        action = (f'<IniFileWriteAction shFile="{ini}" shMode="ini" section="db" key="pw" '
                  'value="^e(Secret)" whenFirstInstall="normal"/>')
        run = self.execute(self.install_command(
            self.make_media(variables='<Password name="Secret"/>', actions=action),
            "Secret=Mk7+pw"))
        self.assertEqual((ini.stat().st_uid, stat.S_IMODE(ini.stat().st_mode)), (0, 0o666))
        self.assertIn("Mk7+pw", ini.read_text())
        self.assertIn(f"{ini} stays open to other users", " ".join(run.stdout.split()))

if __name__ == "__main__":
    unittest.main()
