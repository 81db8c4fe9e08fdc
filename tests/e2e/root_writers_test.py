"""What root's configuration edits, bundle tool and cache fill let another local user steer, each
attack played for real by a throw-away user; and the modes of the files that receive passwords.

The attacks need root, and the kernel's own guard of links in sticky folders off
(fs.protected_symlinks=0), or it would stop some of them before the installer had to.
"""

import os
import stat
import subprocess
import unittest
from pathlib import Path

from harness import BUILD, FEATURES, InstallerTest
from local_users_test import LocalUserTest

ORIGINAL = "[main]\nold=1\n"
SECRET = "Mk7+Pa55word"
FAILED = 3
TOOL_FAILED = 255

# Each edit of a file, which `{file}` names.
EDITS = {
    "ini": '<IniFileWriteAction shFile="{file}" shMode="ini" section="main" key="k" value="v"/>',
    "shell": '<IniFileWriteAction shFile="{file}" key="K" value="v"/>',
    "properties": '<JavaPropertiesFileWriteAction file="{file}" key="k" value="v"/>',
    "setenv": '<TomEESetenvFileWriteAction file="{file}" section="" key="K" value="v"/>',
    "replace": '<ReplaceInLinesOfFileAction file="{file}" replaced="old" replacing="new"/>',
    "append": '<TxtFileWriteAction file="{file}"><AddLine value="added"/></TxtFileWriteAction>',
    "create": '<TxtFileWriteAction file="{file}" append="false"><AddLine value="added"/>'
              "</TxtFileWriteAction>"}


def load_tests(loader, tests, pattern):
    """Only this file's tests: the fixture's own run in its file."""
    suite = unittest.TestSuite()
    for case in (RootWritersTest, StreamsTest, SecretModesTest):
        suite.addTests(case(name) for name in loader.getTestCaseNames(case) if name in vars(case))
    return suite


def listing(folder):
    return {str(path.relative_to(folder)): path.read_bytes()
            for path in folder.rglob("*") if path.is_file()}


class RootWritersTest(LocalUserTest):
    def setUp(self):
        super().setUp()
        self.skip_where_the_kernel_refuses_links()
        # Root's own, which no other user may see.
        self.private = self.folder / "root-only"
        self.private.mkdir(mode=0o700)
        self.private.chmod(0o700)

    def victims(self):
        for name in EDITS:
            victim = self.private / f"{name}.conf"
            victim.write_text(ORIGINAL)
            victim.chmod(0o600)
        return listing(self.private)

    def refused(self, run, *said):
        self.assertEqual(run.returncode, FAILED, run.stdout)
        for text in said:
            self.assertIn(text, run.stdout)

    def test_an_edit_follows_no_link_above_the_file_that_another_user_could_steer(self):
        spool = self.folder / "spool"  # Opened to everyone, as a media may do.
        spool.mkdir()
        spool.chmod(0o1777)
        self.as_attacker("ln", "-s", str(self.private), str(spool / "conf.d"))
        cache = self.folder / "cache"  # The administrator's own link, where anyone may swap it.
        cache.mkdir()
        cache.chmod(0o777)
        (cache / "conf.d").symlink_to(self.private)
        before = self.victims()
        for folder, why in [(spool, f"is a link of the user {self.name} ({self.uid})"),
                            (cache, "is a link in a folder that other users may write")]:
            for name, edit in EDITS.items():
                with self.subTest(name, folder=folder.name):
                    self.target = self.folder / f"target-{folder.name}-{name}"
                    media = self.make_media(actions=edit.format(file=folder / f"conf.d/{name}.conf"),
                                            name=f"{folder.name}-{name}")
                    self.refused(self.as_root(self.install_command(media), code=None),
                                 f'"{folder}/conf.d" {why}')
                    self.assertEqual(listing(self.private), before)
        self.assertEqual(os.readlink(spool / "conf.d"), str(self.private))

        # Only root may write where the administrator's link lies: it is followed.
        admin = self.folder / "admin"
        admin.mkdir(mode=0o755)
        (admin / "conf.d").symlink_to(self.private)
        self.target = self.folder / "target-admin"
        self.as_root(self.install_command(self.make_media(actions="\n".join(
            edit.format(file=admin / f"conf.d/{name}.conf") for name, edit in EDITS.items()),
            name="admin")))
        after = listing(self.private)
        self.assertEqual([name for name in after if after[name] == before[name]], [])
        self.assertTrue(all(stat.S_IMODE(path.stat().st_mode) == 0o600
                            for path in self.private.iterdir()))

    def test_root_appends_nothing_to_a_file_that_another_user_put_in_a_shared_folder(self):
        spool = self.folder / "spool"
        spool.mkdir()
        spool.chmod(0o1777)
        hers = spool / "app.conf"
        self.as_attacker("sh", "-c", f"echo mine >{hers}; chmod 666 {hers}")
        media = self.make_media(
            variables='<Password name="Secret"/>',
            actions=f'<TxtFileWriteAction file="{hers}"><AddLine value="^e(Secret)"/>'
                    "</TxtFileWriteAction>")
        run = self.as_root([*self.install_command(media), "--var", f"Secret={SECRET}"], code=None)
        self.refused(run, f'"{hers}" belongs to the user {self.name} ({self.uid}) and lies in a '
                          "folder that other users may write")
        self.assertEqual(hers.read_text(), "mine\n")

    def test_an_edit_says_plainly_what_it_refused_and_why(self):
        root_file = self.private / "root.conf"
        root_file.write_text(ORIGINAL)
        linked = self.shared / "linked.conf"
        os.link(root_file, linked)
        device = self.folder / "devices"
        device.mkdir()
        os.mknod(device / "null", stat.S_IFCHR | 0o666, os.makedev(1, 3))
        why = {linked: "is a hard link in a folder that other users may write",
               device / "null": "is a device, and only a regular file is edited."}
        for path in why:
            for name, edit in EDITS.items():
                with self.subTest(name, file=path.name):
                    self.target = self.folder / f"target-plain-{name}-{path.name}"
                    run = self.as_root(self.install_command(self.make_media(
                        actions=edit.format(file=path), name=f"plain-{name}-{path.name}")),
                        code=None)
                    told = (f'Cannot open file {path}: it {why[path]}'
                            if path.name == "null" and name in ("append", "create")
                            else f'"{path}" {why[path]}')
                    self.refused(run, told)
                    self.assertNotIn("Unhandled exception", run.stdout)
        self.assertEqual(root_file.read_text(), ORIGINAL)
        self.assertTrue(stat.S_ISCHR((device / "null").lstat().st_mode))

    def test_a_password_writer_changes_not_even_the_mode_of_a_file_it_refuses(self):
        # Root's file, hard-linked into the shared folder (as root: the kernel may refuse hers),
        # and her own files there and in her own folder, each open to more than the password would
        # allow; and root's own link to her file, which would hand her the password all the same.
        root_file = self.private / "root.conf"
        linked = self.shared / "linked.conf"
        hers = self.shared / "hers.conf"
        own = self.attacker_folder("hers") / "x.conf"
        to_own = self.folder / "to-hers.conf"
        to_own.symlink_to(own)
        to_linked = self.folder / "to-linked.conf"
        to_linked.symlink_to(linked)
        receives = f"belongs to the user {self.name} ({self.uid}) and would receive a password"
        why = {linked: "is a hard link in a folder that other users may write",
               hers: f"belongs to the user {self.name} ({self.uid}) and lies in a folder that "
                     "other users may write",
               own: receives, to_own: receives,
               to_linked: f'leads to "{linked}", which is a hard link in a folder that other users '
                          "may write"}
        for name, edit in EDITS.items():
            for path in why:
                with self.subTest(name, file=path.name):
                    for file in linked, hers, root_file:
                        file.unlink(missing_ok=True)
                    root_file.write_text(ORIGINAL)
                    root_file.chmod(0o644)
                    os.link(root_file, linked)
                    for file in hers, own:
                        self.as_attacker("sh", "-c",
                                         f"printf '{ORIGINAL}' >{file}; chmod 666 {file}")
                    secret = edit.replace('"v"', '"^e(Secret)"').replace('"added"', '"^e(Secret)"')
                    media = self.make_media(
                        variables='<Password name="Secret"/>', name=f"linked-{name}-{path.name}",
                        actions=secret.replace('"new"', '"^e(Secret)"').format(file=path))
                    self.target = self.folder / f"target-linked-{name}-{path.name}"
                    run = self.as_root([*self.install_command(media), "--var", f"Secret={SECRET}"],
                                       code=None)
                    self.refused(run, f'"{path}" {why[path]}')
                    self.assertEqual(stat.S_IMODE(root_file.stat().st_mode), 0o644)
                    self.assertEqual({file: (file.read_text(), stat.S_IMODE(file.stat().st_mode))
                                      for file in (linked, hers, own)},
                                     {linked: (ORIGINAL, 0o644), hers: (ORIGINAL, 0o666),
                                      own: (ORIGINAL, 0o666)})

    def pack(self, bundle, code=0):
        source = self.folder / "packed"
        if not source.exists():
            source.mkdir()
            (source / "resource").write_text("packed")
        run = self.as_root([BUILD / "bin/ZORSysRscCmd", "-p", "-f", "--from-dir", source,
                            "--to-file", bundle], code=code, preexec_fn=lambda: os.umask(0o022))
        return run

    def unpacked(self, bundle):
        out = self.folder / "unpacked"
        self.as_root([BUILD / "bin/ZORSysRscCmd", "-u", "-f", "--from-file", bundle, "--to-dir",
                      out])
        return listing(out)

    def test_the_bundle_tool_replaces_her_file_and_follows_no_link_of_hers(self):
        program = self.private / "program"  # Root's set-user-id program.
        program.write_bytes(b"\x7fELF program")
        program.chmod(0o4755)
        link = self.shared / "link.ZORRsc"
        self.as_attacker("ln", "-s", str(program), str(link))
        run = self.pack(link, code=TOOL_FAILED)
        self.assertIn(f'"{link}" is a link of the user {self.name} ({self.uid})', run.stdout)
        self.assertEqual(program.read_bytes(), b"\x7fELF program")
        self.assertEqual(os.readlink(link), str(program))

        above = self.shared / "above"
        self.as_attacker("ln", "-s", str(self.private), str(above))
        run = self.pack(above / "out.ZORRsc", code=TOOL_FAILED)
        self.assertIn(f'"{above}" belongs to the user {self.name} ({self.uid})', run.stdout)
        self.assertEqual(sorted(path.name for path in self.private.iterdir()), ["program"])

        # Her file in root's sticky folder is replaced by root's bundle; her own folder, where she
        # could take the bundle or swap it, is refused.
        hers = self.shared / "hers.ZORRsc"
        self.as_attacker("sh", "-c", f"echo mine >{hers}; chmod 666 {hers}")
        self.pack(hers)
        status = hers.lstat()
        self.assertEqual((status.st_uid, stat.S_IMODE(status.st_mode)), (0, 0o644), hers)
        self.assertEqual(self.unpacked(hers), {"resource": b"packed"})
        service = self.attacker_folder("service")
        self.as_attacker("sh", "-c", f"echo mine >{service}/hers.ZORRsc")
        for bundle in service / "hers.ZORRsc", service / "new.ZORRsc":
            run = self.pack(bundle, code=TOOL_FAILED)
            self.assertIn(f'"{service}" belongs to the user {self.name} ({self.uid})', run.stdout)
        self.assertEqual(listing(service), {"hers.ZORRsc": b"mine\n"})
        self.assertEqual(sorted(path.name for path in self.shared.iterdir()),
                         ["above", "hers.ZORRsc", "link.ZORRsc"])

        # The administrator's own link, where only root may write, leads to the bundle's place.
        admin = self.folder / "admin"
        admin.mkdir(mode=0o755)
        bundle = self.private / "bundle.ZORRsc"
        bundle.write_text("old")
        bundle.chmod(0o640)
        (admin / "link.ZORRsc").symlink_to(bundle)
        self.pack(admin / "link.ZORRsc")
        self.assertTrue((admin / "link.ZORRsc").is_symlink())
        self.assertEqual(stat.S_IMODE(bundle.stat().st_mode), 0o640)
        self.assertEqual(self.unpacked(bundle), {"resource": b"packed"})

    def test_the_bundle_tool_packs_nothing_through_a_link_of_hers(self):
        key = self.private / "key"  # Readable, but in a folder that only root may enter.
        key.write_text("root's key")
        key.chmod(0o644)
        # Her link to it, and a hard link (made as root: where fs.protected_hardlinks is 0 she
        # may make it herself).
        for kind, make in [("link", lambda source: self.as_attacker("ln", "-s", str(key),
                                                                    str(source / "key"))),
                           ("hard link", lambda source: os.link(key, source / "key"))]:
            with self.subTest(kind):
                source = self.folder / f"her-source-{kind.replace(' ', '-')}"
                source.mkdir()
                os.chown(source, self.uid, self.uid)
                self.as_attacker("sh", "-c", f"echo hers >{source}/own")
                make(source)
                bundle = self.folder / "out.ZORRsc"
                run = self.as_root([BUILD / "bin/ZORSysRscCmd", "-p", "-f", "--from-dir", source,
                                    "--to-file", bundle], code=None)
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.assertIn(f'"{source}/key"', run.stdout)
                self.assertFalse(bundle.exists() and b"root's key" in bundle.read_bytes())

    def fill(self, media, cache, code=0):
        return self.as_root(
            [self.installer / "bin/consetup", "-CDpath", media, "--silentMode", "--fill-cache",
             cache], environment={"VEKInst": str(media / "installer")}, code=code)

    def test_the_cache_is_filled_only_where_no_other_user_can_change_it(self):
        media = self.media()
        link = self.shared / "cache"
        self.as_attacker("ln", "-s", str(self.private), str(link))
        hers = self.attacker_folder("hers")
        open_to_all = self.folder / "open"
        open_to_all.mkdir()
        open_to_all.chmod(0o777)
        for cache, why in [(link, f'"{link}" belongs to the user {self.name} ({self.uid})'),
                           (link / "below", f'"{link}" belongs to the user {self.name} ({self.uid})'),
                           (hers, f'"{hers}" belongs to the user {self.name} ({self.uid})'),
                           (open_to_all, f'"{open_to_all}" may be changed by other users')]:
            with self.subTest(str(cache)):
                self.refused(self.fill(media, cache, code=None), f"Cannot fill the cache {cache}",
                             why)
        self.assertEqual(list(self.private.iterdir()), [])
        self.assertEqual(list(hers.iterdir()), [])
        self.assertEqual(list(open_to_all.iterdir()), [])

        cache = self.folder / "cache"
        self.fill(media, cache)
        [archive] = cache.rglob("*.zip")
        self.assertTrue(all(path.lstat().st_uid == 0 for path in cache.rglob("*")))
        self.assertEqual(archive.read_bytes(), next((media / "CAFS").rglob("*.zip")).read_bytes())


class StreamsTest(LocalUserTest):
    """A device or a pipe where root writes a program's output or removes a file, as /dev/null, is
    written into or named and left, never replaced. The device is the test's own, in its folder."""

    def setUp(self):
        super().setUp()
        self.streams = self.folder / "streams"
        self.streams.mkdir(mode=0o755)
        os.mknod(self.streams / "null", stat.S_IFCHR | 0o666, os.makedev(1, 3))
        os.chmod(self.streams / "null", 0o666)
        for name in "pipe", "unread":
            os.mkfifo(self.streams / name)
        # Root's own link, which leads to whatever its process holds as output.
        (self.streams / "stdout").symlink_to("/proc/self/fd/1")
        (self.streams / "to-null").symlink_to(self.streams / "null")
        self.before = self.kinds()

    def kinds(self):
        return {path.name: (stat.S_IFMT(path.lstat().st_mode), stat.S_IMODE(path.lstat().st_mode),
                            path.lstat().st_rdev, path.lstat().st_uid)
                for path in self.streams.iterdir()}

    def launch(self, name):
        return (f'<LaunchAppAction exe="/bin/echo" arguments="token-{name}" wait="true" '
                f'forceOSBitMode="64" output="{self.streams / name}"/>')

    def test_a_programs_output_goes_into_a_device_or_a_pipe_which_stays_what_it_was(self):
        reader = os.open(self.streams / "pipe", os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        names = ["null", "to-null", "pipe", "unread", "stdout"]
        media = self.media("".join(self.launch(name) for name in names))
        run = self.as_root(self.install_command(media))
        self.assertEqual(os.read(reader, 4096), b"token-pipe\n")
        self.assertIn("token-stdout\n", run.stdout)
        self.assertEqual(self.kinds(), self.before)
        self.as_root([self.installer / "bin/consetup", "--uninst", self.target],
                     environment={"ZORAdmInstQuietMode": "1"})
        self.assertEqual(self.kinds(), self.before)

        # Her pipe in a folder that others may write would hand her root's output.
        hers = self.shared / "pipe"
        self.as_attacker("mkfifo", str(hers))
        self.target = self.folder / "target-hers"
        run = self.as_root(self.install_command(self.make_media(
            actions=self.launch("pipe").replace(str(self.streams), str(self.shared)),
            name="hers")), code=FAILED)
        self.assertIn(f'"{hers}" belongs to the user {self.name} ({self.uid})', run.stdout)
        self.assertTrue(stat.S_ISFIFO(hers.lstat().st_mode))

        # Her pipe in her own folder, named or reached through root's own link, which is judged as
        # what it leads to.
        own = self.attacker_folder("hers") / "pipe"
        self.as_attacker("mkfifo", str(own))
        reader = os.open(own, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        links = self.folder / "links"
        links.mkdir(mode=0o755)
        (links / "pipe").symlink_to(own)
        is_hers = f"is a named pipe of the user {self.name} ({self.uid})"
        for folder, said in [(own.parent, f'"{own}" {is_hers}'),
                             (links, f'"{links}/pipe" leads to "{own}", which {is_hers}')]:
            with self.subTest(folder.name):
                self.target = self.folder / f"target-own-{folder.name}"
                run = self.as_root(self.install_command(self.make_media(
                    actions=self.launch("pipe").replace(str(self.streams), str(folder)),
                    name=f"own-{folder.name}")), code=FAILED)
                self.assertIn(said, " ".join(run.stdout.split()))
        self.assertEqual(os.read(reader, 4096), b"")

    def test_a_file_removal_takes_a_link_but_leaves_a_device_or_a_pipe_and_names_it(self):
        for name, kind in [("null", "a device"), ("pipe", "a named pipe"), ("to-null", None)]:
            with self.subTest(name):
                self.target = self.folder / f"target-{name}"
                media = self.make_media(name=name, actions=(
                    f'<DeleteFileAction path="{self.streams / name}" type="file"/>'))
                run = self.as_root(self.install_command(media), code=None if kind else 0)
                if kind:
                    self.assertNotEqual(run.returncode, 0, run.stdout)
                    self.assertIn(f"{self.streams / name} is {kind}", " ".join(run.stdout.split()))
        self.assertEqual(self.kinds(), {name: kind for name, kind in self.before.items()
                                        if name != "to-null"})


class SecretModesTest(InstallerTest):
    """A file that an action makes to hold a password is its owner's alone, whatever the umask;
    others get the umask's mode, but never one that lets others write, a program's output is its
    owner's alone, and a file that is replaced keeps the mode it had."""

    def test_modes_under_each_umask(self):
        files = {"ini": "conf/app.ini", "shell": "conf/app.sh", "properties": "conf/app.properties",
                 "setenv": "conf/setenv.sh", "create": "conf/app.txt", "append": "conf/more.txt"}
        edits = {"ini": EDITS["ini"], "shell": EDITS["shell"], "properties": EDITS["properties"],
                 "setenv": EDITS["setenv"], "create": EDITS["create"], "append": EDITS["append"]}
        bundled = FEATURES.replace(
            "</FileAction>", '<Files from="entries" to="linux" bundle="true"/></FileAction>')
        tool = self.folder / "token.sh"
        tool.write_text("#!/bin/sh\necho token\n")
        tool.chmod(0o755)
        for umask, plain in (0o000, 0o644), (0o022, 0o644), (0o077, 0o600):
            with self.subTest(umask=oct(umask)):
                for secret in False, True:
                    self.target = self.folder / f"target-{umask:o}-{secret}"
                    value = "^e(Secret)" if secret else "plain"
                    actions = [edit.replace('value="v"', f'value="{value}"')
                               .replace('value="added"', f'value="{value}"')
                               .format(file=f"^e(TARGET_PATH)/{secret}-{files[name]}")
                               for name, edit in edits.items()]
                    media = self.make_media(
                        name=f"{umask:o}-{secret}", sources={"entries/entry": "entry"},
                        features=bundled.format(variables='<Password name="Secret"/>',
                                                actions="\n".join([
                            *actions,
                            f'<LaunchAppAction whenUpgrade="normal" exe="{tool}" wait="true" '
                            'forceOSBitMode="64" output="^e(TARGET_PATH)/token.out"/>'])))
                    self.install(media, f"Secret={SECRET}", preexec_fn=lambda: os.umask(umask))
                    for name in files:
                        path = self.target / f"{secret}-{files[name]}"
                        self.assertEqual(stat.S_IMODE(path.stat().st_mode),
                                         0o600 if secret else plain, path)
                    bundle = self.target / "linux/Resources.ZORRsc"
                    self.assertEqual(stat.S_IMODE(bundle.stat().st_mode), plain)
                output = self.target / "token.out"
                self.assertEqual(stat.S_IMODE(output.stat().st_mode), 0o600)
                output.chmod(0o640)
                self.install(self.make_media(
                    "1.1", name=f"{umask:o}-upgrade", variables='<Password name="Secret"/>',
                    actions=f'<LaunchAppAction whenUpgrade="normal" exe="{tool}" wait="true" '
                            'forceOSBitMode="64" output="^e(TARGET_PATH)/token.out"/>'),
                    f"Secret={SECRET}", preexec_fn=lambda: os.umask(umask))
                self.assertEqual(output.read_text(), "token\n")
                self.assertEqual(stat.S_IMODE(output.stat().st_mode), 0o640)


if __name__ == "__main__":
    unittest.main()
