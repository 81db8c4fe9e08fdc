"""What an administrator gives reaches no log as a password, and no script as a command."""

import subprocess
import unittest

from harness import InstallerTest


class GivenValuesTest(InstallerTest):
    def test_the_password_of_a_proxy_stays_out_of_the_environment_log(self):
        self.install(self.make_media(), environment={
            "ZORAdmInstDebugEnv": "f", "https_proxy": "http://admin:hunter2@proxy:3128"})
        [log] = self.target.rglob("Env.log")
        self.assertIn("@proxy:3128", log.read_text())
        self.assertNotIn("hunter2", log.read_text())

    def test_a_password_in_the_name_of_a_lock_stays_out_of_the_log(self):
        media = self.make_media(variables='<Password name="Word"/>',
                                actions='<LockAction lockId="Db" value="db ^e(Word)"/>')
        self.install(media, "Word=hunter2", environment={"ZORAdmInstDebugEverything": "1"})
        [log] = self.target.rglob("Everything.log")
        self.assertIn('Create lock "db ******" with hash ZORIns_', log.read_text())
        self.assertNotIn("hunter2", log.read_text())

    def test_a_value_beside_the_quotes_of_a_media_cannot_become_a_command(self):
        media = self.make_media(variables='<Text name="Name"/>', actions=(
            """<IniFileWriteAction shFile="env.sh" key="KEY" value="'my dir'/^e(Name)"/>"""))
        script = self.folder / "env.sh"
        for number, name in enumerate([";touch x", "a touch x", "$(touch x)", "`touch x`"]):
            with self.subTest(name):
                self.target = self.folder / f"target{number}"
                self.install(media, f"Name={name}", code=3)
                self.assertFalse(script.exists())
        self.target = self.folder / "target"
        self.install(media, "Name=plain")
        self.assertEqual(subprocess.check_output(["sh", "-c", f". {script}; printenv KEY"]),
                         b"my dir/plain\n")


if __name__ == "__main__":
    unittest.main()
