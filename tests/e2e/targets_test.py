"""What the real installer makes of the folder that it is pointed at."""

import shutil
import unittest
import xml.etree.ElementTree as ElementTree

from harness import FEATURES, MEDIA, InstallerTest, contents, describe, write_files

REFUSED = 3


class TargetsTest(InstallerTest):
    def assert_refused(self, command, message):
        before = describe(self.target), sorted(self.target.rglob("*"))
        self.execute([*command, "--xmlreport", "report.xml"], code=REFUSED)
        report = ElementTree.tostring(ElementTree.parse(self.folder / "report.xml").getroot())
        self.assertIn(message, report.decode())
        self.assertEqual((describe(self.target), sorted(self.target.rglob("*"))), before)

    def upgrade(self, level):
        media = MEDIA.format(level=level, attributes="").replace("standalone_upgrade", "upgrade")
        return self.install_command(self.make_media(level, media=media, name=f"upgrade-{level}"))

    def test_refusals_say_why_and_change_nothing(self):
        first = self.make_media("1.1")
        write_files(self.target, {"foreign": "text"})
        short = MEDIA.format(level="1.1", attributes="").replace(
            'maxInstPathLen="200"', f'maxInstPathLen="{len(str(self.target)) - 1}"')
        self.assert_refused(self.install_command(self.make_media("1.1", media=short, name="short")),
                            f"The folder {self.target} is longer than the"
                            f" {len(str(self.target)) - 1} characters")
        self.assert_refused(self.install_command(first), "not empty")
        self.assert_refused(self.upgrade("1.2"), "no installation to upgrade")
        self.assert_refused([self.installer / "bin/consetup", "--mgt", self.target, "--silentMode"],
                            "nothing to manage")
        shutil.rmtree(self.target)
        self.install(first)
        self.assert_refused(self.install_command(first), "installed in the folder already")
        self.assert_refused(self.upgrade("1.1"), "installed already")
        self.assert_refused(self.upgrade("1.0"), "older than the installed level")
        self.assert_refused(self.upgrade("2.0"), "another release")

    def test_a_relative_target_lies_below_the_working_folder(self):
        media = self.make_media()
        self.consetup("-CDpath", media, "--silentMode", "--var", "TARGET_PATH=relative/target")
        self.assertEqual(contents(self.folder / "relative/target"), {"readme": b"1.0"})

    def test_a_copy_is_managed_and_uninstalled_without_touching_the_original(self):
        # The target's variable belongs to a product, and the root has files outside every product.
        variable = '<Path name="TARGET_PATH" type="dir"/>'
        features = (FEATURES.format(variables="", actions="").replace(variable, "")
                    .replace("<Actions>", f"<Variables>{variable}</Variables><Actions>")
                    .replace("</Feature>", '<Actions><FileAction><Files from="direct"/>'
                                           "</FileAction></Actions></Feature>", 1))
        for level in "1.0", "1.1":
            self.install(self.make_media(level, features=features, sources={"direct/own": level}))
        original, self.target = self.target, self.folder / "copy"
        shutil.copytree(original, self.target)

        self.manage("Rollback")
        self.assertEqual(contents(self.target), {"readme": b"1.0", "own": b"1.0"})
        self.uninstall()
        self.assertEqual(contents(self.target), {})
        self.assertEqual(contents(original), {"readme": b"1.1", "own": b"1.1"})

    def test_reconfiguration_finds_the_newest_media_in_the_records(self):
        actions = """<TxtFileWriteAction id="Note" whenFirstInstall="never" whenReconfig="normal"
                         file="^e(TARGET_PATH)/note"><Add value="{}"/></TxtFileWriteAction>"""
        for level in "1.2", "1.10":
            self.install(self.make_media(level, actions=actions.format(level)))
        self.consetup("--reconfig", "-CDpath", self.target / "InstallData/any", "--silentMode")
        self.assertEqual((self.target / "note").read_text(), "1.10\n")

    def test_management_offers_further_operations_unless_one_was_given(self):
        self.install(self.make_media())
        given = self.consetup("--mgt", self.target, "--var", "Radio_ZORSoftwareMgtCheck.Check1=true",
                              typed="\n" * 5)
        self.assertEqual(given.stdout.count("found no errors"), 1)
        asked = self.consetup("--mgt", self.target, typed="\n" * 4, code=None)
        self.assertGreaterEqual(asked.stdout.count("Installation folder: "), 2, asked.stdout)


if __name__ == "__main__":
    unittest.main()
