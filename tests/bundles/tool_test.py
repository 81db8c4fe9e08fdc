"""Drives ZORSysRscCmd, and checks its bundles with a reader that shares no code with it."""

import contextlib
import errno
import fcntl
import hashlib
import os
import random
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest
from collections import namedtuple
from pathlib import Path

BUILD = Path(os.environ["PELLUM_BUILD_DIR"])
FAILED = 255
REFUSED = 5  # The low byte of the result of an item that was refused: access denied.
NOBODY = 65534
COMPRESSED, SECABLE, LIB = 1, 2, 4
RECORD = struct.Struct("<QIIB32s")
# The tool runs in an environment of its own, but a sanitizer keeps its settings there.
SANITIZER_OPTIONS = {name: value for name, value in os.environ.items()
                     if name.endswith("SAN_OPTIONS")}

Entry = namedtuple("Entry", "offset stored raw flags checksum folder name")


def inflate(block):
    """Decodes one LZ4 block."""
    source, out = iter(block), bytearray()

    def length(nibble):
        more = 255 if nibble == 15 else 0
        while more == 255:
            more = next(source)
            nibble += more
        return nibble

    for token in source:
        out.extend(next(source) for _ in range(length(token >> 4)))
        low = next(source, None)
        if low is not None:
            distance = low | next(source) << 8
            for _ in range(length(token & 15) + 4):
                out.append(out[-distance])
    return bytes(out)


def counted(text):
    return struct.pack("<I", len(text.encode())) + text.encode()


def take_counted(data, at):
    end = at + 4 + struct.unpack_from("<I", data, at)[0]
    return data[at + 4:end].decode(), end


def read_index(data):
    at = struct.unpack_from("<q", data, 20)[0] + 4
    while at < len(data) - 32:
        fields = RECORD.unpack_from(data, at)
        folder, at = take_counted(data, at + RECORD.size)
        name, at = take_counted(data, at)
        yield Entry(*fields, folder, name)


def with_index(data, entries):
    index = struct.pack("<I", len(entries)) + b"".join(
        RECORD.pack(*entry[:5]) + counted(entry.folder) + counted(entry.name) for entry in entries)
    return data[:struct.unpack_from("<q", data, 20)[0]] + index + hashlib.sha256(index).digest()


def files_under(folder):
    return {str(path.relative_to(folder)): path.read_bytes()
            for path in folder.rglob("*") if path.is_file()}


class ToolTest(unittest.TestCase):
    TEXT = b"all work and no play " * 50
    TREE = {"abc": b"", "photo.jpg": TEXT, "a.jpgx": TEXT, "x.ajpg": TEXT, "bin/tool": TEXT,
            "bin/x/noise": random.Random(1).randbytes(3000), "déjà/日本.txt": b"text"}

    def setUp(self):
        self.dir = Path(self.enterContext(tempfile.TemporaryDirectory()))
        self.program, self.user = BUILD / "bin/ZORSysRscCmd", None
        if os.geteuid() == 0:
            # The tool deletes folders, so it runs unprivileged, from a copy that it can reach.
            self.user = NOBODY
            (self.dir / "bin").mkdir()
            (self.dir / "lib").mkdir()
            self.program = shutil.copy(self.program, self.dir / "bin")
            for library in BUILD.glob("lib/*.so"):
                shutil.copy(library, self.dir / "lib")
        self.bundle = self.dir / "src.ZORRsc"
        for name, content in self.TREE.items():
            self.write(f"src/{name}", content)

    def write(self, name, content):
        (self.dir / name).parent.mkdir(parents=True, exist_ok=True)
        (self.dir / name).write_bytes(content)

    def start_tool(self, line, umask=0o022):
        if self.user:
            for folder, names, files in os.walk(self.dir):
                for name in [".", *names, *files]:
                    # Files of other runs that are still going come and go.
                    with contextlib.suppress(FileNotFoundError):
                        os.lchown(os.path.join(folder, name), self.user, self.user)
        return subprocess.Popen([self.program, *line.split()], cwd=self.dir,
                                env={"LANG": "C", **SANITIZER_OPTIONS}, user=self.user, umask=umask,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                errors="replace")

    def run_tool(self, line, code=0, says="", umask=0o022):
        with self.start_tool(line, umask) as tool:
            stdout, stderr = tool.communicate(timeout=60)
        self.assertEqual((tool.returncode, stderr), (code, ""), stdout)
        self.assertIn(says, stdout)
        return stdout

    def test_packs_the_documented_layout_and_unpacks_it(self):
        (self.dir / "src/empty").mkdir()
        (self.dir / "src/bin/loop").symlink_to("..")
        (self.dir / "src/dangling").symlink_to("nowhere")
        os.mkfifo(self.dir / "src/bin/pipe")  # Named, as no bundle can hold it.
        self.run_tool("-pcv --from-dir src/", REFUSED,
                      "FAILED to include src/bin/pipe: it is a named pipe")
        os.unlink(self.dir / "src/bin/pipe")
        self.run_tool("-pcvf --from-dir src/", says="Build bundle ok")
        data = self.bundle.read_bytes()
        entries = list(read_index(data))
        self.assertEqual(with_index(data, entries), data)

        contents, end = {}, 28
        for entry in sorted(entries):
            self.assertEqual(entry.offset, end)
            end += entry.stored
            stored = data[entry.offset:end]
            raw = inflate(stored) if entry.flags & COMPRESSED else stored
            self.assertEqual((len(raw), hashlib.sha256(raw).digest()), (entry.raw, entry.checksum))
            contents[os.path.join(entry.folder, entry.name)] = raw
        files, lists = entries[:len(self.TREE)], entries[len(self.TREE):]
        self.assertEqual(data[:28], b"1004" + struct.pack("<3q", *[lists[0].offset] * 2, end))
        self.assertEqual([entry.name for entry in lists], ["?#déjà", "?#bin?x", "?#bin", "?#"])
        self.assertEqual({entry.name: entry.flags for entry in files if entry.flags},
                         {"x.ajpg": COMPRESSED, "tool": COMPRESSED | LIB})
        self.assertEqual({name: contents[name] for name in self.TREE}, self.TREE)
        self.assertEqual(contents["?#"][:4], struct.pack("<i", 4))
        self.assertIn(counted("abc") + struct.pack("<I", 136518), contents["?#"])

        self.run_tool("-u --from-file src.ZORRsc --to-dir out/new")
        self.assertEqual(files_under(self.dir / "out/new"), self.TREE)

    def test_a_large_tree_is_indexed_and_fails_in_the_order_of_its_listing(self):
        shutil.rmtree(self.dir / "src")
        for top in range(8):
            for sub in range(6):
                for number in range(40):
                    self.write(f"src/t{top}/s{sub}/f{number}", b"%d" % number)
            self.write(f"src/t{top}/beside", b"")

        def walked(folder, relative=""):
            for name in os.listdir(folder):
                if (folder / name).is_dir():
                    yield from walked(folder / name, os.path.join(relative, name))
                else:
                    yield relative, name

        self.run_tool("-pc --from-dir src")
        files = [(entry.folder, entry.name) for entry in read_index(self.bundle.read_bytes())
                 if not entry.name.startswith("?#")]
        self.assertEqual(files, list(walked(self.dir / "src")))

        # An unlistable folder and a name that cannot be stored: the first met answers for both.
        self.write(os.fsdecode(b"src/t3/s2/not-utf8-\xff"), b"")
        order = [os.path.join(folder, name) for folder, name in walked(self.dir / "src")]
        (self.dir / "src/t5/s4").chmod(0)
        codes = {0x57: "t3/s2/not-utf8-", 5: "t5/s4/"}
        first = min(codes, key=lambda code: min(
            index for index, path in enumerate(order) if path.startswith(codes[code])))
        self.run_tool("-pf --from-dir src", first, "FAILED to include src/t5/s4")
        (self.dir / "src/t5/s4").chmod(0o700)

    def test_a_marker_puts_secable_files_between_the_first_two_offsets(self):
        self.write("marker.xml",
                   b"<a><b><filter relativepath='' secable='jpg' excluded='??'/></b></a>")
        self.run_tool("-p --from-dir src --marker-file marker.xml")
        data = self.bundle.read_bytes()
        entries = {entry.name: entry for entry in read_index(data)}
        self.assertEqual(set(entries), {"photo.jpg", "a.jpgx", "x.ajpg", "?#"})
        photo = entries["photo.jpg"]
        self.assertEqual(photo.flags, SECABLE)
        self.assertEqual(struct.unpack_from("<2q", data, 4),
                         (photo.offset, photo.offset + photo.raw))

    def test_what_it_writes_lets_no_group_or_other_write_whatever_the_umask_or_access_list(self):
        self.run_tool("-p --from-dir src")
        listed = self.dir / "listed"
        listed.mkdir()
        # A default access list that would let another user write, as setfacl -d -m u:her:rwx.
        entries = [(0x01, 7, -1), (0x02, 7, NOBODY + 1), (0x04, 7, -1), (0x10, 7, -1),
                   (0x20, 7, -1)]
        os.setxattr(listed, "system.posix_acl_default", struct.pack("<I", 2) + b"".join(
            struct.pack("<HHI", tag, permissions, identity & 0xFFFFFFFF)
            for tag, permissions, identity in entries))
        for folder in "open", "listed":
            for line in (f"-p --from-dir src --to-file {folder}/b.ZORRsc",
                         f"-u --from-file src.ZORRsc --to-dir {folder}/all",
                         f"-u --from-file src.ZORRsc --to-dir {folder}/one --name tool "
                         "--search-order bin"):
                self.run_tool(line, umask=0)
            # The group bits of a path with an access list show its mask.
            for path in (self.dir / folder).rglob("*"):
                self.assertEqual(path.stat().st_mode & 0o022, 0, path)

    def test_a_failed_pack_keeps_the_old_bundle(self):
        self.run_tool("-p --from-dir src")
        before = self.bundle.read_bytes()
        self.run_tool("-p --from-dir src", FAILED, "Bundle file 'src.ZORRsc' exists")
        for unreadable in "src/a.jpgx", "src/bin/x":
            (self.dir / unreadable).chmod(0)
            self.run_tool("-pfv --from-dir src", 5, "Build bundle KO")
            self.run_tool("-p --from-dir src --to-file new.ZORRsc", 5)
            self.assertFalse((self.dir / "new.ZORRsc").exists())
            self.run_tool("-pfe --from-dir src", FAILED)
            (self.dir / unreadable).chmod(0o700)
        for name in os.fsdecode(b"src/not-utf8-\xff"), "src/?#list":
            self.write(name, b"")
            shown = os.fsencode(name).decode(errors="replace")
            self.run_tool("-pf --from-dir src", 0x57,
                          f"FAILED to include {shown}: the name cannot be stored in a bundle")
            os.remove(self.dir / name)
        self.assertEqual(self.bundle.read_bytes(), before)
        self.assertEqual(list(self.dir.glob("~*")), [])

        self.write("~src.ZORRsc.new/foreign", b"kept")
        self.run_tool("-pf --from-dir src", FAILED,
                      "'~src.ZORRsc.new', the name that the writer works under, is taken by a "
                      "folder of the user ")
        self.assertRegex(self.run_tool("-pf --from-dir src", FAILED),
                         r"a folder of the user \w+ \(\d+\), which is no file of its own")
        self.assertEqual(self.bundle.read_bytes(), before)

    def test_a_writer_that_holds_the_bundle_keeps_others_away(self):
        self.run_tool("-p --from-dir src")
        before = self.bundle.read_bytes()
        working = self.dir / "~src.ZORRsc.new"
        working.write_bytes(b"unfinished")
        with open(working, "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            for line, code in ("-pf --from-dir src", FAILED), ("-m --from-file src.ZORRsc", 0x20):
                self.run_tool(line, code, "another process is writing it")
        self.assertEqual(self.bundle.read_bytes(), before)
        # Nobody holds it any more: it was left by a writer that was killed.
        self.run_tool("-pf --from-dir src")
        self.assertEqual(list(self.dir.glob("~*")), [])

    def test_two_writers_on_one_bundle_never_show_a_damaged_one(self):
        self.run_tool("-p --from-dir src")
        expected = files_under(self.dir / "src")
        # Two of each: a rebuild goes by way of a folder that the others must keep clear of.
        lines = ["-pf --from-dir src", "-m --from-file src.ZORRsc"] * 2
        writers = [self.start_tool(line) for line in lines]
        deadline, finished = time.monotonic() + 60, 0
        while finished < 80:
            self.assertLess(time.monotonic(), deadline)
            data = self.bundle.read_bytes()
            entries = list(read_index(data))
            self.assertEqual(with_index(data, entries), data)
            self.assertEqual({os.path.join(entry.folder, entry.name) for entry in entries
                              if not entry.name.startswith("?#")}, set(expected))
            for number, writer in enumerate(writers):
                if writer.poll() is None:
                    continue
                finished += 1
                stdout, _ = writer.communicate()
                self.assertIn(writer.returncode, (0, FAILED, 0x20), stdout)
                if writer.returncode:
                    self.assertIn("another process is writing it", stdout)
                writers[number] = self.start_tool(lines[number])
        for writer in writers:
            writer.communicate(timeout=60)
        self.run_tool("-u --from-file src.ZORRsc --to-dir out")
        self.assertEqual(files_under(self.dir / "out"), expected)
        self.assertEqual(list(self.dir.glob("~*")), [])

    def test_a_killed_update_is_cleared_by_the_next_but_a_foreign_folder_is_not(self):
        for number in range(3000):
            self.write(f"src/many/{number}", b"%d" % number * 300)
        self.run_tool("-p --from-dir src")
        old = b"1003" + self.bundle.read_bytes()[4:]
        self.bundle.write_bytes(old)
        with self.start_tool("-m --from-file src.ZORRsc") as update:
            deadline = time.monotonic() + 30
            while not (self.dir / "~src/?#rebuild").exists() and update.poll() is None:
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.001)
            update.send_signal(signal.SIGKILL)
            update.communicate(timeout=60)
        self.assertEqual(update.returncode, -signal.SIGKILL, "finished before it was killed")
        self.assertEqual(self.bundle.read_bytes(), old)
        self.run_tool("-m --from-file src.ZORRsc")
        self.assertEqual(self.bundle.read_bytes()[:4], b"1004")
        self.assertEqual(list(self.dir.glob("~*")), [])

        self.write("~src/mine", b"kept")
        self.bundle.write_bytes(old)
        self.run_tool("-m --from-file src.ZORRsc", 0x50,
                      "and was not left by an update of this bundle: move it away")
        self.assertEqual(files_under(self.dir / "~src"), {"mine": b"kept"})
        self.assertEqual(self.bundle.read_bytes(), old)

    @unittest.skipUnless(os.geteuid() == 0, "only root could be steered by another user")
    def test_root_writes_nothing_where_another_user_could_steer_it(self):
        self.run_tool("-p --from-dir src")  # Leaves the folder to the user the tool runs as.
        before = self.bundle.read_bytes()
        self.user = None
        why = f'"{self.dir}" belongs to the user nobody ({NOBODY})'
        self.run_tool("-m --from-file src.ZORRsc", FAILED,
                      f'"{self.dir}" belongs to the user nobody ({NOBODY}) and lies in a folder '
                      "that other users may write")
        # Nor does it read her bundle, or unpack root's own into her folder.
        self.run_tool("-u --from-file src.ZORRsc --to-dir out", FAILED,
                      f'"{self.dir}" belongs to the user nobody ({NOBODY}) and lies in a folder '
                      "that other users may write")
        elsewhere = self.enterContext(tempfile.TemporaryDirectory())
        roots = Path(self.enterContext(tempfile.TemporaryDirectory())) / "src.ZORRsc"
        shutil.copyfile(self.bundle, roots)
        for line in "--to-dir out", "--to-dir out --name abc", f"--to-dir {elsewhere}/all --to-dir-bin out":
            self.run_tool(f"-u --from-file {roots} {line}", FAILED,
                          f"Cannot unpack to 'out': {why}")
        self.assertEqual(os.listdir(elsewhere), [])
        # Root's own bundle, in root's folder that everyone may write, is not rebuilt there.
        opened = roots.parent / "opened"
        opened.mkdir(mode=0o777)
        opened.chmod(0o777)
        shutil.copyfile(self.bundle, opened / "src.ZORRsc")
        self.run_tool(f"-m --from-file {opened}/src.ZORRsc", FAILED,
                      f'"{opened}" may be changed by other users')
        self.assertEqual(os.listdir(opened), ["src.ZORRsc"])
        self.assertEqual(self.bundle.read_bytes(), before)
        self.assertEqual(sorted(self.dir.glob("[~o]*")), [])

    @unittest.skipUnless(os.geteuid() == 0, "mounting a small file system needs root")
    def test_a_full_disk_is_named_with_the_file(self):
        self.write("src/big", random.Random(2).randbytes(3_000_000))
        self.run_tool("-p --from-dir src")
        full = self.dir / "full"
        full.mkdir()
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=0777", "tmpfs", full],
                       check=True)
        self.addCleanup(subprocess.run, ["umount", full], check=True)
        self.run_tool("-u --from-file src.ZORRsc --to-dir full/all", FAILED,
                      "Cannot unpack 'full/all/big': No space left on device")
        self.run_tool("-u --from-file src.ZORRsc --to-dir full/one --name big", FAILED,
                      "Error at creating 'full/one/big': No space left on device")
        # The exit status is the low byte of the pack's code, which is the full disk's: 0x80070070.
        self.run_tool("-p --from-dir src --to-file full/b.ZORRsc", 0x70,
                      "FAILED to include big: No space left on device")
        self.assertFalse((self.dir / "full/b.ZORRsc").exists())

    def test_unpacking_replaces_only_what_it_is_told_to(self):
        self.run_tool("-p --from-dir src --to-file home/b.ZORRsc")
        self.write("out/bin/tool", b"old")
        self.write("out/bin/neighbour", b"mine")
        (self.dir / "out/link").symlink_to("../src")
        unpack = "-u --from-file home/b.ZORRsc --to-dir"
        tool = "--name tool --search-order nowhere bin"

        self.run_tool(f"{unpack} out", FAILED, "Path 'out' exists")
        self.run_tool(f"{unpack} out {tool}", FAILED, "/tool' exists")
        self.run_tool(f"{unpack} home -f", FAILED, "Path 'home' exists")
        self.run_tool("-uf --from-file src/x.ajpg --to-dir out", FAILED, "ERROR at opening bundle")
        self.assertEqual(files_under(self.dir / "out/bin"), {"tool": b"old", "neighbour": b"mine"})

        self.run_tool(f"{unpack} out {tool} -f", says="deployed")
        self.assertEqual(files_under(self.dir / "out/bin"),
                         {"tool": self.TEXT, "neighbour": b"mine"})
        self.run_tool(f"{unpack} out --search-order bin -f déjà")
        self.assertEqual(set(files_under(self.dir / "out")), {"bin/tool", "déjà/日本.txt"})
        self.assertEqual(files_under(self.dir / "src"), self.TREE)

    def test_refuses_damaged_and_hostile_bundles(self):
        self.run_tool("-pc --from-dir src")
        data = self.bundle.read_bytes()
        entries = list(read_index(data))
        victim = next(entry for entry in entries if entry.name == "tool")

        def patched(**fields):
            return with_index(data, [entry._replace(**fields) if entry is victim else entry
                                     for entry in entries])

        def flipped(at):
            return data[:at] + bytes([data[at] ^ 1]) + data[at + 1:]

        cases = {"parent folder": patched(folder="a/../..", name="escaped"),
                 "absolute folder": patched(folder=str(self.dir), name="escaped"),
                 "slash in name": patched(folder="", name="../escaped"),
                 "offset": patched(offset=2**64 - 1),
                 "stored size": patched(stored=victim.stored + 1),
                 "raw size": patched(raw=2**31),
                 "content": flipped(victim.offset + 5),
                 "name": flipped(data.rindex(b"noise")),
                 "header": flipped(26),
                 "truncated": data[:-1]}
        for what, damaged in cases.items():
            with self.subTest(what):
                self.bundle.write_bytes(damaged)
                self.run_tool("-uf --from-file src.ZORRsc --to-dir out", FAILED)
                self.run_tool("-u --from-file src.ZORRsc --to-dir out --name ../escaped", FAILED)
                self.run_tool("-m --from-file src.ZORRsc", 5, "Error during update")
                self.assertEqual(self.bundle.read_bytes(), damaged)
                self.assertEqual([*self.dir.rglob("escaped"), *self.dir.glob("~*")], [])

    def test_modernizes_to_the_newest_version_compressed(self):
        self.run_tool("-p --from-dir src")
        old = b"1003" + self.bundle.read_bytes()[4:]
        self.bundle.write_bytes(old)
        self.run_tool("--modernize --from-file src.ZORRsc")
        self.assertEqual(self.bundle.read_bytes()[:4], b"1004")
        self.assertLess(self.bundle.stat().st_size, len(old))
        shutil.rmtree(self.dir / "src")
        self.run_tool("-u --from-file src.ZORRsc")
        self.assertEqual(files_under(self.dir / "src"), self.TREE)

    def test_the_help_tells_what_unpacking_does_to_the_destination(self):
        shown = subprocess.run([self.program, "-h"], capture_output=True, text=True,
                               check=True).stdout
        self.assertIn("\t-f,\t--force\t", shown)
        self.assertIn("--to-dir <full_directory_path>\t\tOutput directory where to unpack, made"
                      " with its parents when missing; an existing one needs -f", shown)
        self.run_tool("-p --from-dir src")
        self.run_tool("-u --from-file src.ZORRsc --to-dir new/deep --to-dir-bin binary")
        self.assertEqual(files_under(self.dir / "new/deep"), self.TREE)
        self.assertEqual(list((self.dir / "binary").iterdir()), [])
        self.run_tool("-u --from-file src.ZORRsc --to-dir new/deep", FAILED, "Use '-f'")
        (self.dir / "new/deep/mine").write_text("mine")
        self.run_tool("-uf --from-file src.ZORRsc --to-dir new/deep")
        self.assertEqual(files_under(self.dir / "new/deep"), self.TREE)

    def test_command_lines(self):
        self.run_tool("-p --from-dir src")
        os.mkfifo(self.dir / "pipe.xml")
        (self.dir / "folder.ZORRsc").mkdir()
        browse = "-b --from-file src.ZORRsc --name tool --search-order"
        for line, code, says in [
                ("-b --from-file src.ZORRsc", 0, ". bin/x/noise : 3000 B\n"),
                ("-b --from-file src", FAILED, "Cannot read the bundle file 'src'"),
                ("-p --from-dir src --to-file m.ZORRsc --marker-file none.xml", FAILED,
                 "The marker file 'none.xml' is missing: nothing was packed"),
                ("-p --from-dir src --to-file m.ZORRsc --marker-file pipe.xml", FAILED,
                 "The marker file 'pipe.xml' is no regular file"),
                ("--help", 0, "ZORSysRscCmd -m --from-file \"myFile.ZORRsc\"\n\n####"),
                ("-pf --from-dir src --to-file folder.ZORRsc", FAILED,
                 f"folder.ZORRsc': {os.strerror(errno.EISDIR)}\n"),
                ("", FAILED, "!!! Command -'b', -'p' or -'u' must be set !!!"),
                ("-p -b", FAILED, "!!! Incompatible options ('b' <--> 'p') !!!"),
                ("-bb", FAILED, "!!! Bad option '-bb' !!!"),
                ("-p --from-dir", FAILED, "!!! Bad option '--from-dir' !!!"),
                ("-p", FAILED, ""),
                ("-u", FAILED, "does NOT exists"),
                ("-u --from-file pipe.xml", FAILED, "Source file 'pipe.xml' is no regular file"),
                ("-b --name x", FAILED, "!!! Input directory is NOT correct !!!"),
                ("-pf --from-dir src --force", 0,
                 "Short and long options called ('-f', '--force')"),
                (f"{browse} a b c bin", 0, ". File size        : 1050 B"),
                (f"{browse} bin -vc", 0,
                 "Option '-c' or '--compress' is ignored with command '-b'"),
                (f"{browse} a b c d bin", FAILED,
                 "Ressource 'tool' NOT found within 'src.ZORRsc'")]:
            with self.subTest(line):
                self.run_tool(line, code, says)


if __name__ == "__main__":
    unittest.main()
