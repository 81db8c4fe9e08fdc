"""A password given to the installer shows in no log, record, listener stream or screen."""

import base64
import os
import re
import socket
import subprocess
import threading
import unittest
import urllib.parse
import zipfile

from console_test import Terminal
from harness import TIMEOUT, InstallerTest

MARKER = "Mk7+Pa55word"
CONFIGURED = "conf/app.ini"  # The product reads its password from there.
RECEIVED = "received"  # What the launched program was given, as it wrote it itself.
# It also prints what it was given, the password from its environment cut across two writes.
TOOL = (f'#!/bin/sh\necho "$@ $WORD" >>"$(dirname "$0")/{RECEIVED}"\necho "$@"\n'
        'printf %s "${WORD%??????}" >&2\nsleep 0.1\necho "${WORD#??????}" >&2\necho done\n')

# The password goes into a configuration file, is read back into a Text variable, and reaches a
# program in its name, its arguments, a URL and its environment.
VARIABLES = r"""<Password name="Secret" reconfigurable="true"/>
      <Text name="Copy" hidden="true"/>"""
ACTIONS = r"""<IniFileWriteAction id="Configure" whenUpgrade="normal" whenReconfig="normal"
          shFile="^e(TARGET_PATH)/conf/app.ini" shMode="ini" section="db" key="password"
          value="^e(Secret)"/>
      <ReadVariableFromFileAction id="ReadBack" whenUpgrade="normal" whenReconfig="normal"
          file="^e(TARGET_PATH)/conf/app.ini" section="db" key="password" name="Copy"
          setType="fixed"/>
      <LaunchAppAction id="Tool" whenUpgrade="normal" whenReconfig="normal" wait="true"
          forceOSBitMode="64" exe='&quot;^e(TARGET_PATH)/tool.sh&quot; --word=^e(Secret)'
          arguments="^e(Secret) http://admin:^e(Secret)@127.0.0.1:9/">
        <setenv key="WORD" value="^e(Secret)"/>
      </LaunchAppAction>"""


def forms(secret):
    """The secret as it stands, URL-encoded, and Base64-encoded at each of the three alignments."""
    raw = secret.encode()
    found = {raw, urllib.parse.quote(secret, safe="").encode()}
    for shift in range(3):
        encoded = base64.b64encode(bytes(shift) + raw)
        found.add(encoded[-(-8 * shift // 6):8 * (shift + len(raw)) // 6])
    return found


class Listener:
    """The client of the installer's log listener, which waits for it before the run begins."""

    def __init__(self, screen):
        port = int(re.search(r"Listening to port (\d+)", screen)[1])
        self.connection = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        self.stream = b""
        self.reader = threading.Thread(target=self._read)
        self.reader.start()

    def _read(self):
        with self.connection:
            while chunk := self.connection.recv(65536):
                self.stream += chunk

    def end(self):
        self.reader.join(TIMEOUT)
        assert self.stream.startswith(b'<Hello version="3"/>'), self.stream[:100]
        return self.stream


class SecretsTest(InstallerTest):
    def setUp(self):
        super().setUp()
        self.told = []  # Screens and listener streams.
        self.environment = {"ZORAdmInstDebugSocket": "1",
                            "https_proxy": f"http://admin:{MARKER}@127.0.0.1:9/"}
        files = {"tool.sh": (TOOL, 0o755), CONFIGURED: "[db]\nuser=admin\n"}
        self.media = {level: self.make_media(level, files=files | {"readme": level},
                                             variables=VARIABLES, actions=ACTIONS,
                                             launcher=True)
                      for level in ("1.0", "1.1")}

    def launch(self, level, *arguments):
        return [self.media[level] / "conlaunch.sh", "-installerPath", self.folder, *arguments]

    def run_listened(self, command, typed="", code=0, environment=None):
        with self.start(command, self.environment | (environment or {}),
                        stdin=subprocess.PIPE) as process:
            self.addCleanup(process.kill)
            screen = ""
            while "Listening to port" not in screen and (line := process.stdout.readline()):
                screen += line
            listener = Listener(screen) if line else None
            rest, _ = process.communicate(typed, timeout=TIMEOUT)
        self.told += [screen + rest, listener.end() if listener else b""]
        if code is not None:
            self.assertEqual(process.returncode, code, screen + rest)

    def install_on_a_terminal(self):
        command = self.launch("1.0")
        terminal = Terminal(self, *command[1:], program=command[0], **self.environment)
        terminal.expect("Listening to port")
        terminal.expect("\n")
        listener = Listener(terminal.screen)
        terminal.answer("Installation folder", str(self.target))
        terminal.answer("Secret", MARKER)
        terminal.expect("Installation complete")
        terminal.expect("> ")
        os.write(terminal.keyboard, b"\n")
        self.assertEqual(terminal.process.wait(TIMEOUT), 0, terminal.screen)
        self.told += [terminal.screen, listener.end()]

    def leaks(self):
        """Where the secret shows, beyond the files that the administrator asked to hold it."""
        allowed = {self.folder / "answers", self.target / CONFIGURED, self.target / RECEIVED}
        found = [f"told {number}" for number, text in enumerate(self.told)
                 if any(form in (text.encode() if isinstance(text, str) else text)
                        for form in forms(MARKER))]
        for path in self.folder.rglob("*"):
            if not path.is_file() or path in allowed:
                continue
            if any(form in path.read_bytes() for form in forms(MARKER)):
                found.append(str(path))
            if zipfile.is_zipfile(path):
                with zipfile.ZipFile(path) as archive:
                    found += [f"{path}:{name}" for name in archive.namelist()
                              if name != CONFIGURED
                              and any(form in archive.read(name) for form in forms(MARKER))]
        return found

    def test_no_run_tells_the_password(self):
        target = f"TARGET_PATH={self.target}"
        (self.folder / "answers").write_text(f"Secret={MARKER}\n")
        self.install_on_a_terminal()
        self.run_listened(self.launch("1.0", "--reconfig", "--silentMode", "--var", target,
                                      "--varlist", "answers"))
        self.run_listened(self.launch("1.1", "--silentMode", "--var", target,
                                      "--var", f"Secret={MARKER}"),
                          environment={"ZORAdmInstDebugTraceProcess": "1"})
        self.run_listened(self.launch("1.1", "--mgt", self.target, "--var",
                                      "Radio_ZORSoftwareMgtCheck.Rollback=true",
                                      "--varlist", "answers"), typed="\n")
        self.run_listened(self.launch("1.0", "--uninst", self.target),
                          environment={"ZORAdmInstQuietMode": "1"})
        given = f"--word={MARKER} {MARKER} http://admin:{MARKER}@127.0.0.1:9/ {MARKER}"
        self.assertEqual((self.target / RECEIVED).read_text().splitlines()[0], given)

        # Mistakes that the administrator makes in giving it.
        (self.folder / "answers").write_text(f"Secret {MARKER}\n")
        for mistake in (["--vars", f"Secret={MARKER}"], ["--varlist", "answers"]):
            self.run_listened(self.launch("1.1", "--silentMode", "--var", target, *mistake),
                              code=3)
        self.assertEqual(self.leaks(), [])


if __name__ == "__main__":
    unittest.main()
