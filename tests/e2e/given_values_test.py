"""What an administrator gives reaches no log as a password, and no script as a command."""

import configparser
import shutil
import subprocess
import unittest

from harness import InstallerTest, contents

# Reads one key of a properties file as a server would.
PROPERTIES_READER = """
import java.io.*;
import java.nio.charset.StandardCharsets;
import java.util.Properties;

class Read {
  public static void main(String[] arguments) throws IOException {
    Properties properties = new Properties();
    try (Reader file = new InputStreamReader(new FileInputStream(arguments[0]),
                                             StandardCharsets.UTF_8)) {
      properties.load(file);
    }
    System.out.print(properties.getProperty(arguments[1]));
  }
}
"""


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
        for number, name in enumerate([";touch x", "a touch x", "$(touch x)", "`touch x`"]):
            with self.subTest(name):
                self.target = self.folder / f"target{number}"
                self.install(media, f"Name={name}", code=3)
                self.assertFalse((self.target / "env.sh").exists())
        self.target = self.folder / "target"
        self.install(media, "Name=plain")
        script = self.target / "env.sh"
        self.assertEqual(subprocess.check_output(["sh", "-c", f". {script}; printenv KEY"]),
                         b"my dir/plain\n")

    def test_every_written_file_gives_a_hostile_value_back_as_it_was_typed(self):
        value = 'a b "c" \'d\' ;e & f | $(touch x) `touch x` =:# \\g'
        actions = """
            <IniFileWriteAction shFile="^e(TARGET_PATH)/env.sh" key="VALUE" value="^e(Name)"
                whenUpgrade="normal"/>
            <IniFileWriteAction shFile="^e(TARGET_PATH)/app.ini" shMode="ini" section="app"
                key="value" value="^e(Name)" whenUpgrade="normal"/>
            <TomEESetenvFileWriteAction file="^e(TARGET_PATH)/setenv.sh" section="pellum"
                key="VALUE" value="^e(Name)" whenUpgrade="normal"/>
            <JavaPropertiesFileWriteAction file="^e(TARGET_PATH)/app.properties" key="the value"
                value="^e(Name)" whenUpgrade="normal"/>"""
        media = {level: self.make_media(level, variables='<Text name="Name"/>', actions=actions)
                 for level in ("1.0", "1.1")}
        self.install(media["1.0"], f"Name={value}")
        written = contents(self.target)
        for script in ("env.sh", "setenv.sh"):
            with self.subTest(script):
                shown = subprocess.check_output(
                    ["sh", "-c", f'. "{self.target / script}"; printf %s "$VALUE"'],
                    cwd=self.folder, text=True)
                self.assertEqual(shown, value)
        ini = configparser.RawConfigParser()
        ini.read(self.target / "app.ini", encoding="utf-8")
        self.assertEqual(ini["app"]["value"], value)
        if java := shutil.which("java"):
            reader = self.folder / "Read.java"
            reader.write_text(PROPERTIES_READER)
            shown = subprocess.check_output(
                [java, reader, self.target / "app.properties", "the value"], text=True)
            self.assertEqual(shown, value)
        self.assertFalse((self.folder / "x").exists())

        self.install(media["1.1"], f"Name={value}")
        again = contents(self.target)
        self.assertEqual({name: again[name] for name in written if name != "readme"},
                         {name: written[name] for name in written if name != "readme"})


if __name__ == "__main__":
    unittest.main()
