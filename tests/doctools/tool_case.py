"""Runs a documentation tool on a scratch folder, always as an ordinary user."""

import os
import resource
import shutil
import signal
import subprocess
import tempfile
import unittest
from pathlib import Path

BUILD = Path(os.environ["PELLUM_BUILD_DIR"])
LIBRARIES = ["libsetupbase.so", "libsetupplatform.so", "libsysnet.so"]
NOBODY = 65534


class ToolCase(unittest.TestCase):
    TOOL = None

    @classmethod
    def setUpClass(cls):
        cls.program = BUILD / "bin" / cls.TOOL
        if os.geteuid() == 0:
            # The build folder may be closed to other users.
            copy = Path(cls.enterClassContext(tempfile.TemporaryDirectory()))
            copy.chmod(0o755)
            (copy / "bin").mkdir()
            (copy / "lib").mkdir()
            cls.program = shutil.copy(cls.program, copy / "bin")
            for library in LIBRARIES:
                shutil.copy(BUILD / "lib" / library, copy / "lib")

    def setUp(self):
        self.doc = Path(self.enterContext(tempfile.TemporaryDirectory(prefix="doc-é")))

    def write(self, name, text):
        path = self.doc / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
        return path

    def read(self, name):
        return (self.doc / name).read_text(encoding="utf-8")

    def names(self):
        return sorted(path.name for path in self.doc.iterdir())

    def run_tool(self, *arguments, file_size_limit=None):
        """The exit code, the standard output and the standard error."""

        def limit_file_size():
            if file_size_limit is not None:
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))

        identity = {}
        if os.geteuid() == 0:
            identity = {"user": NOBODY, "group": NOBODY, "extra_groups": []}
            for path in [self.doc, *self.doc.rglob("*")]:
                os.chown(path, NOBODY, NOBODY, follow_symlinks=False)
        run = subprocess.run([self.program, *arguments], cwd=self.doc, capture_output=True,
                             env=os.environ | {"LC_ALL": "C", "LANG": "C"}, encoding="utf-8",
                             preexec_fn=limit_file_size, **identity)
        return run.returncode, run.stdout, run.stderr
