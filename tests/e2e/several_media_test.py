"""Two media of one product line installed side by side in one folder."""

import shutil
import unittest
import xml.etree.ElementTree as ElementTree

from harness import FEATURES, MEDIA, InstallerTest, contents

# The second media has its own root, product and files.
OTHER_MEDIA = (MEDIA.replace(r"CODE\test", r"CODE\other")
               .replace('instMode="standalone_upgrade"', 'instMode="standalone"'))
OTHER_FEATURES = (FEATURES.format(variables="", actions="").replace(r"CODE\test", r"CODE\other")
                  .replace("Test server", "Other tool"))

BOTH = {(r"CODE\test\Server", r"CODE\test\root.media", "1.0"),
        (r"CODE\other\Server", r"CODE\other\root.media", "1.0")}


class SeveralMediaTest(InstallerTest):
    def setUp(self):
        super().setUp()
        self.first = self.make_media("1.0", name="first")
        self.other = self.make_media("1.0", media=OTHER_MEDIA.format(level="1.0", attributes=""),
                                     features=OTHER_FEATURES, files={"tool": "other"},
                                     name="other")

    def install_both(self):
        self.install(self.first)
        self.install(self.other)

    def components(self):
        root = ElementTree.parse(self.target / "InstallData/Installed.cmp").getroot()
        return {(component.get("name"), component.get("media"), component.get("version"))
                for component in root.iter("Component")
                if not component.get("name").startswith("DIRECT#")}

    def upgrade_first(self, split):
        attributes = 'useSplitHFs="true"' if split else ""
        media = MEDIA.format(level="1.1", attributes="").replace(
            'reinstall="continue"', f'reinstall="continue" {attributes}')
        self.install(self.make_media("1.1", media=media, files={"readme": "1.1"},
                                     name=f"split-{split}"))

    def test_a_second_media_is_added_and_both_are_listed_and_uninstalled(self):
        self.install_both()
        self.assertEqual(self.components(), BOTH)
        self.assertEqual(contents(self.target), {"readme": b"1.0", "tool": b"other"})
        listing = self.result("List")
        for description in "Test server", "Other tool":
            self.assertIn(description, listing)
        self.assertNotIn("not all at the same level", listing)
        (self.target / "tool").write_text("changed")
        self.assertIn(f'File "{self.target}/tool" has been modified', self.result("Check1", code=1))

        self.uninstall()
        self.assertEqual(contents(self.target), {})

    def test_a_failed_addition_is_uninstalled_with_the_media_it_joined(self):
        self.install(self.first)
        failing = OTHER_FEATURES.replace(
            "</FileAction>", '</FileAction><TxtFileWriteAction id="Failing" file="/dev/full"/>')
        self.install(self.make_media("1.0", media=OTHER_MEDIA.format(level="1.0", attributes=""),
                                     features=failing, files={"tool": "other"}, name="failing"),
                     code=3)
        self.assertTrue((self.target / "InstallData/incomplete").is_dir())
        self.assertEqual(contents(self.target), {"readme": b"1.0", "tool": b"other"})
        self.uninstall()
        self.assertEqual(contents(self.target), {})

    def test_an_upgrade_replaces_the_products_of_its_type_unless_the_level_is_split(self):
        for split in False, True:
            with self.subTest(split=split):
                shutil.rmtree(self.target, ignore_errors=True)
                self.install_both()
                self.upgrade_first(split)
                other = (r"CODE\other\Server", r"CODE\other\root.media", "1.0")
                expected = {(r"CODE\test\Server", r"CODE\test\root.media", "1.1")}
                self.assertEqual(self.components(), expected | ({other} if split else set()))
                kept = {"tool": b"other"} if split else {}
                self.assertEqual(contents(self.target), {"readme": b"1.1"} | kept)
                if split:
                    self.assert_mixed_levels_are_neither_committed_nor_rolled_back()
                else:
                    self.assert_the_rollback_gives_both_back()
                self.uninstall()
                self.assertEqual(contents(self.target), {})

    def test_a_media_added_at_the_newer_level_goes_with_the_rollback(self):
        self.install(self.first)
        self.upgrade_first(split=True)
        self.install(self.make_media("1.1", media=OTHER_MEDIA.format(level="1.1", attributes=""),
                                     features=OTHER_FEATURES, files={"tool": "other"},
                                     name="other-1.1"))
        self.assertIn("rolled back to the earlier level", self.result("Rollback"))
        self.assertEqual(self.components(),
                         {(r"CODE\test\Server", r"CODE\test\root.media", "1.0")})
        self.assertEqual(contents(self.target), {"readme": b"1.0"})
        self.assertIn("found no errors", self.result("Check1"))

    def test_a_level_made_of_two_media_is_rolled_back_whole(self):
        self.install_both()
        self.upgrade_first(split=True)
        media = (MEDIA.replace(r"CODE\test", r"CODE\other").format(level="1.1", attributes="")
                 .replace('reinstall="continue"', 'reinstall="continue" useSplitHFs="true"'))
        self.install(self.make_media("1.1", media=media, features=OTHER_FEATURES,
                                     files={"tool": "other 1.1", "added": "1.1"},
                                     name="other-1.1"))
        self.assertEqual({level for *_, level in self.components()}, {"1.1"})
        self.assertIn("rolled back to the earlier level", self.result("Rollback"))
        self.assertEqual({level for *_, level in self.components()}, {"1.0"})
        self.assertEqual(contents(self.target), {"readme": b"1.0", "tool": b"other"})
        self.assertIn("found no errors", self.result("Check1"))

    def result(self, operation, code=0):
        # Long lines are wrapped.
        return " ".join(self.manage(operation, code=code).stdout.split())

    def assert_the_rollback_gives_both_back(self):
        self.assertIn("rolled back to the earlier level", self.result("Rollback"))
        self.assertEqual(self.components(), BOTH)
        self.assertEqual(contents(self.target), {"readme": b"1.0", "tool": b"other"})

    def assert_mixed_levels_are_neither_committed_nor_rolled_back(self):
        self.assertIn("not all at the same level", self.result("List"))
        self.assertIn("different levels. Bring them to one level before you commit",
                      self.result("Commit", code=1))
        self.assertIn("different levels. Bring them to one level before you roll back",
                      self.result("Rollback", code=1))
        self.assertIn("found no errors", self.result("Check1"))
        self.assertEqual(contents(self.target), {"readme": b"1.1", "tool": b"other"})


if __name__ == "__main__":
    unittest.main()
