"""Media made to do harm: each is refused with a message that says why, on the screen and in the
Errors log, and nothing outside the target changes."""

import contextlib
import os
import shutil
import sqlite3
import struct
import unittest
import zipfile

from harness import InstallerTest, contents, write_files

SECRET = "local-secret-5Kq"  # The content of a local file that a document type names.
TOOL, CONF = "bin/tool", "etc/conf"
CLIMBING = "../sentinel/kept"
CORRUPT = "File is corrupted or incomplete: "
UNPARSED = "Cannot parse: "

# Document types, each with the reference to its entity that goes into an attribute.
ENTITY_BOMB = ('<!DOCTYPE {root} [<!ENTITY a "aaaaaaaaaa">'
               + "".join(f'<!ENTITY {name} "{f"&{previous};" * 10}">'
                         for previous, name in zip("abcdefgh", "bcdefghi")) + "]>", "&i;")
EXTERNAL_ENTITY = ('<!DOCTYPE {root} [<!ENTITY e SYSTEM "file://{secret}">]>', "&e;")


def volume_of(media):
    return media.parent / "1/CAFS/CODE/test/Server.zip"


def query(statement):
    def damage(media):
        with contextlib.closing(sqlite3.connect(media / "media.db")) as database, database:
            database.execute(statement)
    return damage


def climb(dest):
    return query(f"UPDATE Files SET dest = '{dest}' WHERE dest = '{CONF}'")


def rewrite(name, change):
    def damage(media):
        path = media / name if name != "volume" else volume_of(media)
        path.write_bytes(change(path.read_bytes()))
    return damage


def comment_volume(media):
    """A comment, which the index that the writers read a volume through does not read: such a
    volume is listed whole."""
    with zipfile.ZipFile(volume_of(media), "a") as archive:
        archive.comment = b"a comment"


def spoil_checksums(whole):
    """The same entries, each with a wrong CRC in its local header and in the central directory."""
    spoiled = bytearray(whole)
    end = whole.rfind(b"PK\x05\x06")
    count, _, start = struct.unpack_from("<HII", whole, end + 10)
    for _ in range(count):
        (crc,) = struct.unpack_from("<I", whole, start + 16)
        names, extras, comments = struct.unpack_from("<HHH", whole, start + 28)
        (local,) = struct.unpack_from("<I", whole, start + 42)
        for place in start + 16, local + 14:
            struct.pack_into("<I", spoiled, place, crc ^ 0xFFFFFFFF)
        start += 46 + names + extras + comments
    return bytes(spoiled)


def declare(name, root, declaration):
    """Puts a document type before the root element, and its entity into the first attribute that
    begins with "Test"."""
    doctype, reference = declaration

    def damage(media):
        text = (media / name).read_text()
        start = text.index(f"<{root}")
        secret = media.parent.parent / "sentinel/secret"
        text = text[:start] + doctype.format(root=root, secret=secret) + text[start:]
        (media / name).write_text(text.replace('"Test ', f'"{reference} ', 1))
    return damage


def nest(depth):
    return rewrite("meta.TOCxml", lambda whole: whole.replace(
        b"</Features>", b"<a>" * depth + b"</a>" * depth + b"</Features>"))


def tree(folder):
    """The content of every file below `folder`, records included, logs excepted."""
    return {str(path.relative_to(folder)): path.read_bytes() for path in folder.rglob("*")
            if path.is_file() and "log" not in path.relative_to(folder).parts[:2]}


def differences(found, expected):
    """The names whose entries differ, which a failure shows faster than a diff of contents."""
    return {name for name in found.keys() | expected.keys()
            if found.get(name) != expected.get(name)}


class HostileMediaTest(InstallerTest):
    def setUp(self):
        super().setUp()
        self.sentinel = self.folder / "sentinel"
        write_files(self.sentinel, {"kept": "kept", "secret": SECRET})

    def make(self, name, level="1.0", files=None):
        return self.make_media(level, name=name, launcher=True,
                               files=files or {TOOL: f"tool {level}", CONF: f"conf {level}"})

    def run_media(self, media, target, number):
        """A silent run from the media's launcher, which switches on the logs that administrators
        read. Gives the run and the text of its Errors log."""
        temp = self.folder / f"temp-{number}"
        temp.mkdir()
        run = self.execute([media / "conlaunch.sh", "-installerPath", self.folder, "--silentMode",
                            "--var", f"TARGET_PATH={target}"],
                           code=None, environment={"TEMP": str(temp)})
        logs = sorted((*temp.rglob("Errors.log"), *target.rglob("Errors.log")),
                      key=lambda log: log.stat().st_mtime)
        return run, logs[-1].read_text() if logs else ""

    def outside(self):
        """Every entry beside the targets and the temporary folders, with its content and times."""
        entries = {}
        for path in self.folder.rglob("*"):
            top = path.relative_to(self.folder).parts[0]
            if top.startswith(("target", "temp")):
                continue
            status = path.lstat()
            content = (os.readlink(path) if path.is_symlink() else
                       path.read_bytes() if path.is_file() else None)
            entries[str(path)] = (content, status.st_mode, status.st_mtime_ns)
        return entries

    def assert_all_refused(self, damages):
        for number, (name, damage, message) in enumerate(damages):
            with self.subTest(name):
                media = self.make(str(number))
                damage(media)
                target = self.folder / f"target-{number}"
                before = self.outside()
                run, errors = self.run_media(media, target, number)
                self.assert_refused(run, errors, message)
                self.assertEqual(differences(self.outside(), before), set())
                self.assertEqual(contents(target) if target.exists() else {}, {})
                written = [path for path in target.rglob("*") if path.is_file()]
                told = run.stdout + errors + "".join(path.read_text(errors="replace")
                                                     for path in written)
                self.assertNotIn(SECRET, told)

    def assert_refused(self, run, errors, message):
        self.assertNotEqual(run.returncode, 0, run.stdout)
        self.assertIn(message, run.stdout)
        self.assertIn(message, errors)

    def test_refuses_damaged_and_hostile_media(self):
        self.assert_all_refused([
            ("dest that climbs out", climb(CLIMBING),
             f'Access denied: "{CLIMBING}" leaves its folder'),
            ("dest in the installer's records", climb("InstallData/Installed.cmp"),
             '"InstallData/Installed.cmp" lies in the installer\'s own folder'),
            ("dest that climbs out after a slash",
             climb("/etc/../../sentinel/kept"),
             'Access denied: "/etc/../../sentinel/kept"'),
            ("file list cut short", rewrite("media.db", lambda whole: whole[:len(whole) // 2]),
             "database disk image is malformed"),
            ("file list that is no database", rewrite("media.db", lambda whole: b"text\n" * 2000),
             "file is not a database"),
            ("file list without its table", query("DROP TABLE Files"), "no such table: Files"),
            ("size that is no number",
             query(f"UPDATE Files SET size = 'big' WHERE dest = '{TOOL}'"),
             f'the size of "{TOOL}" is no number'),
            ("mode that is no number", query("UPDATE Files SET mode = x'01'"), "is no number"),
            ("missing mode", query(f"UPDATE Files SET mode = NULL WHERE dest = '{TOOL}'"),
             f'"{TOOL}" has no mode'),
            ("file listed twice", query("INSERT INTO Files SELECT * FROM Files WHERE dest = "
                                        f"'{TOOL}'"), f'it lists "{TOOL}" of TARGET_PATH twice'),
            ("file listed twice in two spellings", query(
                f"INSERT INTO Files SELECT featureid, replace(dest, '/', char(92)), mode, size, time, "
                f"hash, targetid, bundle, doNotCheck FROM Files WHERE dest = '{TOOL}'"), "twice"),
            ("other spelling of a file", query(f"UPDATE Files SET dest = './{TOOL}/' WHERE dest = "
                                               f"'{TOOL}'"),
             f'"./{TOOL}/" (featureid 2) is not a plain relative path'),
            ("dest with a NUL byte", query(f"UPDATE Files SET dest = dest || char(0) || 'b' "
                                           f"WHERE dest = '{CONF}'"),
             f'"{CONF}\\0b" (featureid 2) holds a NUL byte'),
            # Installed as root's, each would let every local user change what root runs or reads.
            ("set-id file that others may write",
             query(f"UPDATE Files SET mode = 4777 WHERE dest = '{TOOL}'"),
             f'the mode 4777 of "{TOOL}" (featureid 2) lets other users change a set-id file'),
            ("file that others may write", query(f"UPDATE Files SET mode = 666 WHERE dest = '{CONF}'"),
             f'the mode 666 of "{CONF}" (featureid 2) lets every user change the file'),
            ("file below a listed file",
             query(f"UPDATE Files SET dest = '{TOOL}/conf' WHERE dest = '{CONF}'"),
             f'"{TOOL}/conf" of TARGET_PATH (featureid 2) needs a folder where the list puts the '
             f'file "{TOOL}"'),
            ("wrong checksums", rewrite("volume", spoil_checksums), "(ReadBufferInZip) for "),
            ("archive cut short", rewrite("volume", lambda whole: whole[:len(whole) // 2]),
             CORRUPT),
            ("archive that is a pipe",
             lambda media: (volume_of(media).unlink(), os.mkfifo(volume_of(media))), "is no file."),
            ("entry shorter than listed",
             query(f"UPDATE Files SET size = size + 1 WHERE dest = '{TOOL}'"),
             f'The file list gives "{TOOL}" of TARGET_PATH (featureid 2) 9 bytes, but the volume'),
            ("entry shorter than listed in a volume with a comment",
             lambda media: [damage(media) for damage in (comment_volume, query(
                 f"UPDATE Files SET size = size + 1 WHERE dest = '{TOOL}'"))],
             f'The file list gives "{TOOL}" of TARGET_PATH (featureid 2) 9 bytes, but the volume'),
            ("unclosed element",
             rewrite("media.xml", lambda whole: whole.replace(b"</Media>", b"")), UNPARSED),
            ("very deep nesting", nest(5000), UNPARSED),
            ("entity bomb", declare("meta.TOCxml", "Features", ENTITY_BOMB), UNPARSED),
            ("external entity", declare("media.xml", "Media", EXTERNAL_ENTITY), UNPARSED),
        ])

    def test_names_from_the_media_are_only_names_below_the_target(self):
        climbing, absolute = "../../../sentinel/kept", str(self.sentinel / "kept")
        media = self.make("names")
        query(f"UPDATE Files SET dest = '{absolute}' WHERE dest = '{CONF}'")(media)
        before = self.outside()
        run, _ = self.run_media(media, self.target, "names")
        self.assertNotEqual(run.returncode, 0, run.stdout)
        self.assertIn(f'"{absolute}" (featureid 2) is not a plain relative path', run.stdout)
        self.assertEqual(contents(self.target) if self.target.exists() else {}, {})
        self.assertEqual(differences(self.outside(), before), set())

        # An entry is named by the digest of its content, so a name that is a path is refused.
        shutil.rmtree(self.target, ignore_errors=True)
        query(f"UPDATE Files SET dest = '{CONF}' WHERE dest = '{absolute}'")(media)
        with zipfile.ZipFile(volume_of(media), "a") as archive:
            archive.writestr(climbing, "from a climbing entry")
        query(f"UPDATE Files SET hash = '{climbing}', size = 21 WHERE dest = '{TOOL}'")(media)
        before = self.outside()
        run, _ = self.run_media(media, self.target, "climbing")
        self.assertNotEqual(run.returncode, 0, run.stdout)
        self.assertIn("its content has the SHA-256", run.stdout)
        self.assertEqual(differences(self.outside(), before), set())

    def test_a_refused_upgrade_leaves_the_installation_intact(self):
        self.install(self.make("installed"))
        installed = tree(self.target)
        damages = [
            ("dest that climbs out", climb(CLIMBING), f'Access denied: "{CLIMBING}"'),
            ("dest in the backups", climb("InstBkp/1.0/TARGET_PATH.zip"),
             '"InstBkp/1.0/TARGET_PATH.zip" lies in the installer\'s own folder'),
            ("size that is no number", query("UPDATE Files SET size = 'big'"), "is no number"),
            ("set-id file that group may write", query("UPDATE Files SET mode = 2775"),
             "lets other users change a set-id file"),
            ("file below a listed file",
             query(f"UPDATE Files SET dest = '{TOOL}/conf' WHERE dest = '{CONF}'"),
             f'needs a folder where the list puts the file "{TOOL}"'),
            ("file list without its table", query("DROP TABLE Files"), "no such table: Files"),
            ("entity bomb", declare("meta.TOCxml", "Features", ENTITY_BOMB), UNPARSED)]
        for number, (name, damage, message) in enumerate(damages):
            with self.subTest(name):
                media = self.make(f"upgrade-{number}", "1.1")
                damage(media)
                run, errors = self.run_media(media, self.target, f"upgrade-{number}")
                self.assert_refused(run, errors, message)
                self.assertEqual(differences(tree(self.target), installed), set())

        # A link at an installed file's name is replaced, not written through.
        (self.target / TOOL).unlink()
        (self.target / TOOL).symlink_to(self.sentinel / "kept")
        media = self.make("upgrade", "1.1")
        before = self.outside()
        self.install(media)
        self.assertEqual(contents(self.target), {TOOL: b"tool 1.1", CONF: b"conf 1.1"})
        self.assertFalse((self.target / TOOL).is_symlink())
        self.assertEqual(differences(self.outside(), before), set())


if __name__ == "__main__":
    unittest.main()
