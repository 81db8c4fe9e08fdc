"""Two levels of a product on two volumes, with plain files, bundle entries and a second folder."""

import os
import random
import subprocess
import tempfile
import zipfile
from pathlib import Path

from harness import BUILD, InstallerTest, contents

BLOCK = 262144
BUNDLE = "Resources.ZORRsc"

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
    <Actions>
      <FileAction whenUpgrade="normal"><Files from="data" target="DATA_PATH"/></FileAction>
    </Actions>
  </Feature>
  <Feature name="CODE\test\Server">
    <Actions>
      <FileAction volume="2" whenUpgrade="normal">
        <Files from="plain" to="server"/>
        <Files from="bundle" to="linux" bundle="true"/>
      </FileAction>
      {actions}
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
            "bundle/code/new": (b"added entry", 0o644),
            "bundle/same": (b"same entry", 0o644)}}


def bundle_entries(folder):
    # The folder may be an unprivileged user's, which root reads only when told to.
    allowed = {**os.environ, "ZORAdmInstAllowUntrustedFiles": "1"}
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run([BUILD / "bin/ZORSysRscCmd", "-u", "--from-file", folder / BUNDLE,
                        "--to-dir", f"{scratch}/out"], stdout=subprocess.DEVNULL, check=True,
                       env=allowed)
        return contents(Path(scratch, "out"))


def archive_entries(archive):
    """Sorted pairs of name and content, in which a name that was saved twice shows."""
    subprocess.run(["unzip", "-tqq", archive], check=True)
    with zipfile.ZipFile(archive) as opened:
        return sorted((entry.filename, opened.read(entry)) for entry in opened.infolist())


class TwoLevelsTest(InstallerTest):
    """`self.data` is the second target folder."""

    def setUp(self):
        super().setUp()
        self.data = self.folder / "data"

    def make_level(self, level, *, actions="", more_files=None):
        return self.make_media(level, files={}, features=FEATURES.format(actions=actions),
                               sources=LEVELS[level] | (more_files or {}))

    def start(self, command, environment=None, **options):
        volumes = {"ZORAdmInstVolumesCount": "2"}
        return super().start(command, volumes | (environment or {}), **options)

    def install_command(self, media, *answers):
        return super().install_command(media, f"DATA_PATH={self.data}", *answers)
