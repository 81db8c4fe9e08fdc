"""Makes media and runs the real programs on them, inside a scratch folder and without privileges.

    class ExampleTest(InstallerTest):
        def test_installs(self):
            media = self.make_media("1.0", files={"bin/tool": "text"}, actions="<.../>")
            self.install(media)                       # Fails the test unless the exit code is 0.
            self.assertEqual(contents(self.target), {"bin/tool": b"text"})
"""

import hashlib
import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

BUILD = Path(os.environ["PELLUM_BUILD_DIR"])
ROOT = Path(__file__).resolve().parents[2]
TIMEOUT = 120
NOBODY = 65534
PRODUCT = r"CODE\test\Server"
OWN_FOLDERS = ("InstallData", "InstBkp")
# The programs run in an environment of their own, but a sanitizer keeps its settings there.
SANITIZER_OPTIONS = {name: value for name, value in os.environ.items()
                     if name.endswith("SAN_OPTIONS")}
# So does the installer's worker count, so that every test can run with any.
WORKER_COUNT = {name: value for name, value in os.environ.items()
                if name == "ZORAdmInstWorkerCount"}

MEDIA = r"""<Media name="CODE\test\media" rootFeature="CODE\test\root.media" type="CODE"
       instMode="standalone_upgrade" maxInstPathLen="200" maxPathLength="1000" {attributes}>
  <ProductInfos spLevel="{level}" gaLevel="1.0" osds="linux" versionLongName="Test {level}"/>
  <InstallationType id="test" reinstall="continue"/>
  <Steps><Step>TARGET_PATH</Step><Any/></Steps>
</Media>"""

FEATURES = r"""<Features>
  <Feature name="CODE\test\root.media">
    <Variables>
      <Path name="TARGET_PATH" type="dir"/>
      <SelectProduct><Item name="CODE\test\Server" value="true"/></SelectProduct>
      <SetComponent name="CODE\test\Server" value="true" fixed="true"/>
      {variables}
    </Variables>
    <IncludeFeature name="CODE\test\Server"/>
  </Feature>
  <Feature name="CODE\test\Server" description="Test server">
    <Actions>
      <FileAction whenAdditional="normal" whenUpgrade="normal"><Files from="files"/></FileAction>
      {actions}
    </Actions>
  </Feature>
</Features>"""

# FEATURES with the data in a feature of their own, which runs after the server's.
FEATURES_WITH_DATA = FEATURES.replace(
    '<IncludeFeature name="CODE\\test\\Server"/>',
    '<IncludeFeature name="CODE\\test\\Server"/><IncludeFeature name="CODE\\test\\Data"/>'
).replace("</Features>", """<Feature name="CODE\\test\\Data" description="Test data">
    <Actions><FileAction whenAdditional="normal" whenUpgrade="normal">
      <Files from="data" target="DATA_PATH"/></FileAction></Actions>
  </Feature>
</Features>""")


def write_files(folder, files):
    """`files` maps relative names to a content (text or bytes), or to a content and a mode.

    A file's time follows from its content, so that files that differ differ in time as well.
    """
    for name, description in files.items():
        content, mode = description if isinstance(description, tuple) else (description, 0o644)
        content = content.encode() if isinstance(content, str) else content
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.unlink(missing_ok=True)  # An earlier one may be read-only.
        path.write_bytes(content)
        path.chmod(mode)
        os.utime(path, (0, 1_600_000_000 + int(hashlib.sha256(content).hexdigest()[:6], 16)))


def describe(folder):
    """Content, mode and time of each file below `folder`, without the installer's own."""
    return {str(path.relative_to(folder)): (path.read_bytes(), path.stat().st_mode,
                                            int(path.stat().st_mtime))
            for path in folder.rglob("*")
            if path.is_file() and path.relative_to(folder).parts[0] not in OWN_FOLDERS}


def contents(folder):
    return {name: content for name, (content, *_) in describe(folder).items()}


class InstallerTest(unittest.TestCase):
    """`self.folder` is the scratch folder, and `self.target` the place to install into."""

    maxDiff = None

    def setUp(self):
        self.folder = Path(self.enterContext(tempfile.TemporaryDirectory())).resolve()
        self.target = self.folder / "target"
        self.temp = self.folder / "temp"
        self.temp.mkdir()
        # Copied, because an unprivileged user may not be able to reach the build folder.
        self.installer = self.folder / "installer"
        for part in ("bin", "lib"):
            shutil.copytree(BUILD / part, self.installer / part)

    def source(self, name):
        return self.folder / f"source-{name}"

    def make_media(self, level="1.0", *, files=None, variables="", actions="", attributes="",
                   media=None, features=None, sources=None, name=None, launcher=False,
                   installer=False, checked=True):
        """Returns the first volume of a new media, whose source is `self.source(name or level)`.

        By default it has one product, which installs `files` and then runs `actions`. `media` and
        `features` replace the two descriptions, and `sources` adds files to the source folder.
        `launcher` adds a conlaunch.sh, which needs -installerPath with `self.folder`; `installer`
        puts the built installer on the media as well, as a real one carries it. `checked=False`
        makes a media that make-media's check would refuse, for a test of the installer's refusal.
        """
        source, output = self.source(name or level), self.folder / f"media-{name or level}"
        write_files(source / "files", {"readme": level} if files is None else files)
        write_files(source, {
            "media.xml": media or MEDIA.format(level=level, attributes=attributes),
            "meta.TOCxml": features or FEATURES.format(variables=variables, actions=actions),
            **(sources or {})})
        options = ["--installer", BUILD] if installer else []
        options += [] if checked else ["--no-check"]
        # Under root the scratch folder may have been handed to nobody, whom the tests trust.
        subprocess.run([ROOT / "scripts/make-media", *options, source, output], check=True,
                       env={**os.environ, "ZORAdmInstAllowUntrustedFiles": "1"})
        if launcher:
            shutil.copy(ROOT / "console/launcher/conlaunch.sh", output / "1")
        return output / "1"

    def start(self, command, environment=None, **options):
        """Starts a program as Popen does; under root, as nobody, so that a fault harms nothing."""
        if os.geteuid() == 0:
            self._hand_over_scratch_folder()
            options |= {"user": NOBODY, "group": NOBODY, "extra_groups": []}
        options = {"stdin": subprocess.DEVNULL, "stdout": subprocess.PIPE,
                   "stderr": subprocess.STDOUT, "text": True, "errors": "replace"} | options
        variables = {"PATH": os.defpath, "TEMP": str(self.temp), **SANITIZER_OPTIONS,
                     **WORKER_COUNT, **(environment or {})}
        return subprocess.Popen(command, env=variables, **({"cwd": self.folder} | options))

    def execute(self, command, *, code=0, environment=None, typed=None, **options):
        """Runs a program to its end and checks its exit code, unless `code` is None.

        `typed` is its input. The result's `stdout` holds both output streams.
        """
        if typed is not None:
            options["stdin"] = subprocess.PIPE
        with self.start(command, environment, **options) as process:
            try:
                output, _ = process.communicate(typed, timeout=TIMEOUT)
            finally:
                process.kill()
        if code is not None:
            self.assertEqual(process.returncode, code, output)
        return subprocess.CompletedProcess(command, process.returncode, output)

    def consetup(self, *arguments, **options):
        return self.execute([self.installer / "bin/consetup", *arguments], **options)

    def install_command(self, media, *answers):
        """A silent installation or upgrade of the target; each answer is "name=value"."""
        given = [word for answer in (f"TARGET_PATH={self.target}", *answers)
                 for word in ("--var", answer)]
        return [self.installer / "bin/consetup", "-CDpath", media, "--silentMode", *given]

    def install(self, media, *answers, **options):
        return self.execute(self.install_command(media, *answers), **options)

    def manage(self, operation, *answers, **options):
        """`operation` is List, Check1, Commit or Rollback; each answer is "name=value".

        The run goes through the panels; unless `typed` says otherwise, it goes on at the result.
        """
        given = [word for answer in (f"Radio_ZORSoftwareMgtCheck.{operation}=true", *answers)
                 for word in ("--var", answer)]
        return self.consetup("--mgt", self.target, *given, **({"typed": "\n"} | options))

    def uninstall(self, environment=None, **options):
        return self.consetup("--uninst", self.target, **options,
                             environment={"ZORAdmInstQuietMode": "1", **(environment or {})})

    def _hand_over_scratch_folder(self):
        # Only what root owns: a change of owner would clear an installed file's set-id bits.
        for path in (self.folder, *self.folder.rglob("*")):
            if path.lstat().st_uid != NOBODY:
                os.lchown(path, NOBODY, NOBODY)
