"""What the real installer does to files: installing, upgrading, uninstalling, and refusing."""

import contextlib
import os
import random
import shutil
import sqlite3
import subprocess
import tempfile
import unittest
import zipfile
from pathlib import Path

BUILD = Path(os.environ["PELLUM_BUILD_DIR"])
ROOT = Path(__file__).resolve().parents[2]
BLOCK = 262144
BUNDLE = "Resources.ZORRsc"
NOBODY = 65534

MEDIA = r"""<Media rootFeature="CODE\test\root.media" type="CODE" instMode="standalone_upgrade"
       maxInstPathLen="100" maxPathLength="1000">
  <ProductInfos spLevel="{level}" gaLevel="1" osds="linux" versionLongName="Test {level}"/>
  <InstallationType id="test"/>
  <Steps><Step>TARGET_PATH</Step><Any/></Steps>
</Media>"""

# The root feature's files belong to no product.
FEATURES = r"""<Features>
  <Feature name="CODE\test\root.media">
    <Variables>
      <Path name="TARGET_PATH" type="dir"/>
      <Path name="DATA_PATH" type="dir"/>
      <SelectProduct><Item name="CODE\test\Server" value="true"/></SelectProduct>
      <SetComponent name="CODE\test\Server" value="true" fixed="true"/>
    </Variables>
    <I name="CODE\test\Server"/>
    <Actions><FileAction><Files from="data" target="DATA_PATH"/></FileAction></Actions>
  </Feature>
  <Feature name="CODE\test\Server">
    <Actions>
      <FileAction volume="2">
        <Files from="plain" to="server"/>
        <Files from="bundle" to="linux" bundle="true"/>
      </FileAction>
    </Actions>
  </Feature>
</Features>"""

# By source folder and name: the content and the mode.
LEVELS = {
    "1.0": {"plain/empty": (b"", 0o644),
            "plain/block": (random.Random(1).randbytes(BLOCK), 0o444),
            "plain/bin/tool": (b"old tool", 0o555),
            "plain/old/dropped": (b"dropped", 0o750),
            "data/seed": (b"old seed", 0o600),
            "bundle/code/changed": (b"old entry", 0o644),
            "bundle/code/dropped": (b"dropped entry", 0o644),
            "bundle/same": (b"same entry", 0o644)},
    "1.1": {"plain/empty": (b"", 0o644),
            "plain/block": (random.Random(1).randbytes(BLOCK), 0o444),
            "plain/bin/tool": (random.Random(2).randbytes(BLOCK + 1), 0o755),
            "plain/new/added": (b"added", 0o640),
            "data/seed": (b"new seed", 0o600),
            "bundle/code/changed": (b"new entry", 0o644),
            "bundle/same": (b"same entry", 0o644)}}


def describe(folder):
    return {str(path.relative_to(folder)): (path.read_bytes(), path.stat().st_mode,
                                            int(path.stat().st_mtime))
            for path in folder.rglob("*") if path.is_file()}


def contents(folder):
    return {name: content for name, (content, *_) in describe(folder).items()}


class FilesTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(self.enterContext(tempfile.TemporaryDirectory()))
        self.target, self.data = self.folder / "target", self.folder / "data"
        # Copied, because an unprivileged user may not be able to reach the build folder.
        subprocess.run(["cmake", "--install", BUILD, "--prefix", self.folder],
                       stdout=subprocess.DEVNULL, check=True)

    def source(self, level):
        return self.folder / f"source-{level}"

    def make_media(self, level):
        source, output = self.source(level), self.folder / f"media-{level}"
        for name, (content, mode) in LEVELS[level].items():
            path = source / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(content)
            path.chmod(mode)
            os.utime(path, (0, 1_600_000_001 + len(content)))
        (source / "media.xml").write_text(MEDIA.format(level=level))
        (source / "meta.TOCxml").write_text(FEATURES)
        subprocess.run([ROOT / "scripts/make-media", source, output], check=True)
        return output

    def consetup(self, *arguments, **environment):
        """Runs without privileges, so that a fault cannot harm the machine."""
        identity = {}
        if os.geteuid() == 0:
            subprocess.run(["chown", "-R", f"{NOBODY}:{NOBODY}", self.folder], check=True)
            identity = {"user": NOBODY, "group": NOBODY, "extra_groups": []}
        return subprocess.run([self.folder / "installer/bin/consetup", *arguments], text=True,
                              env={"PATH": os.defpath, "TEMP": str(self.folder), **environment},
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, cwd=self.folder, timeout=60, **identity)

    def install(self, media):
        return self.consetup("-CDpath", media / "1", "--silentMode",
                             "--var", f"TARGET_PATH={self.target}",
                             "--var", f"DATA_PATH={self.data}", ZORAdmInstVolumesCount="2")

    def entries(self, folder):
        with tempfile.TemporaryDirectory() as scratch:
            subprocess.run([BUILD / "bin/ZORSysRscCmd", "-u", "--from-file", folder / BUNDLE,
                            "--to-dir", f"{scratch}/out"], stdout=subprocess.DEVNULL, check=True)
            return contents(Path(scratch, "out"))

    def assert_succeeded(self, run):
        self.assertEqual(run.returncode, 0, run.stdout)

    def assert_failed(self, run, message):
        self.assertGreater(run.returncode, 0, run.stdout)
        self.assertIn(message, run.stdout)

    def assert_installed(self, level):
        source = self.source(level)
        self.assertEqual(describe(self.target / "server"), describe(source / "plain"))
        self.assertEqual(describe(self.data), describe(source / "data"))
        self.assertEqual(self.entries(self.target / "linux"), contents(source / "bundle"))

    def test_installs_upgrades_and_uninstalls(self):
        self.assert_succeeded(self.install(self.make_media("1.0")))
        self.assert_installed("1.0")

        self.assert_succeeded(self.install(self.make_media("1.1")))
        self.assert_installed("1.1")
        self.assertFalse((self.target / "server/old").exists())
        backups = self.target / "InstBkp/1.0"
        saved = {"TARGET_PATH": {"server/bin/tool": b"old tool", "server/old/dropped": b"dropped"},
                 "DATA_PATH": {"seed": b"old seed"}}
        for variable, files in saved.items():
            subprocess.run(["unzip", "-tqq", backups / f"{variable}.zip"], check=True)
            with zipfile.ZipFile(backups / f"{variable}.zip") as archive:
                self.assertEqual({name: archive.read(name) for name in archive.namelist()}, files)
        self.assertEqual(self.entries(backups),
                         {"code/changed": b"old entry", "code/dropped": b"dropped entry"})

        (self.target / "server/mine").write_bytes(b"not the installer's")
        self.assert_succeeded(self.consetup("--uninst", self.target, ZORAdmInstQuietMode="1"))
        self.assertEqual(os.listdir(self.target / "server"), ["mine"])
        self.assertFalse((self.target / "linux").exists())
        self.assertEqual(describe(self.data), {})

    def test_names_the_missing_volume(self):
        media = self.make_media("1.0")
        shutil.rmtree(media / "2")
        self.assert_failed(self.install(media), "Volume 2 of 2")

    def test_refuses_a_file_list_that_leaves_the_target(self):
        media = self.make_media("1.0")
        canary = self.folder / "canary"
        canary.write_text("alive")
        for dest in "../canary", r"server\..\..\canary", "", "/.":
            with self.subTest(dest):
                with contextlib.closing(sqlite3.connect(media / "1/media.db")) as rows, rows:
                    rows.execute("UPDATE Files SET dest = ? WHERE mode = 555", [dest])
                shutil.rmtree(self.target, ignore_errors=True)
                self.assert_failed(self.install(media), "Access denied: ")
                self.consetup("--uninst", self.target, ZORAdmInstQuietMode="1")
                self.assertEqual(canary.read_text(), "alive")

    def test_fails_on_a_damaged_media_and_keeps_the_old_file(self):
        self.assert_succeeded(self.install(self.make_media("1.0")))
        shutil.copytree(self.target, self.folder / "installed")
        media = self.make_media("1.1")
        volume, database = media / "2/CAFS/CODE/test/Server.zip", media / "1/media.db"
        corrupt = "File is corrupted or incomplete: "
        # The new tool is the volume's first entry, and the file list's rows fill the fourth page.
        cases = [("flipped", volume, lambda whole: whole[:9000] + b"flip" + whole[9004:], corrupt),
                 ("cut", volume, lambda whole: whole[:9000], corrupt),
                 ("file list", database, lambda whole: whole[:12288] + bytes(4096) + whole[16384:],
                  "Failed to prepare SQLite statement")]
        for name, file, damage, message in cases:
            with self.subTest(name):
                whole = file.read_bytes()
                file.write_bytes(damage(whole))
                run = self.install(media)
                file.write_bytes(whole)
                tool = (self.target / "server/bin/tool").read_bytes()
                shutil.rmtree(self.target)
                shutil.copytree(self.folder / "installed", self.target)
                self.assert_failed(run, message)
                self.assertEqual(tool, b"old tool")


if __name__ == "__main__":
    unittest.main()
