"""An installer that is killed, even twice running, resumes to the result of an undisturbed run."""

import signal
import unittest

from harness import InstallerTest, contents

RESUME = {"ZORAdmPopupValue_ZORInsControler_IncompleteInstall": "2"}


class ResumeTest(InstallerTest):
    def launch(self, name, script, attributes=""):
        """An action without an id that notes its `name` and runs `script` in the scratch folder."""
        file = self.folder / f"{name}.sh"
        file.write_text(f"#!/bin/sh\ncd {self.folder}\necho {name} >> notes\n{script}\n")
        file.chmod(0o755)
        return f'<LaunchAppAction exe="{file}" wait="true" forceOSBitMode="64" {attributes}/>'

    def kill_once(self, name, attributes=""):
        return self.launch(name, f"mkdir {name}.done 2>/dev/null && kill -9 $PPID; true", attributes)

    def test_repeats_nothing_and_keeps_edits_and_values_but_no_password(self):
        later = 'whenFirstInstall="atTheEnd"'
        media = self.make_media(
            files={"conf": "shipped\n"},
            variables='<Text name="Url" hidden="true"/><Password name="Key" hidden="true"/>',
            actions=self.launch("edit", "echo edited >> target/conf")
            + self.launch("url", r"printf 'http://h:80\nline'",
                          'outputVar="Url" outputVarSetType="fixed"')
            + self.kill_once("first-kill")
            + self.launch("key", "printf sesame", 'outputVar="Key" outputVarSetType="fixed"')
            + self.kill_once("second-kill", later)
            + self.launch("use", 'printf "%s|%s" "$1" "$2" > used',
                          later + ' arguments="&quot;^e(Url)&quot; ^e(Key)"'))

        self.install(media, code=-signal.SIGKILL)
        self.install(media, code=-signal.SIGKILL, environment=RESUME)
        self.assertNotIn("sesame", (self.target / "InstallData/Journal.log").read_text())
        self.install(media, environment=RESUME)

        self.assertEqual((self.folder / "notes").read_text().split(),
                         ["edit", "url", "first-kill", "first-kill", "key", "second-kill",
                          "key", "second-kill", "use"])
        self.assertEqual(contents(self.target), {"conf": b"shipped\nedited\n"})
        self.assertEqual((self.folder / "used").read_text(), "http://h:80\nline|sesame")
        self.assertFalse((self.target / "InstallData/incomplete").exists())


if __name__ == "__main__":
    unittest.main()
