"""What the installer makes of a media's description, and what its records carry from run to run."""

import unittest
from xml.etree import ElementTree

from harness import FEATURES, MEDIA, InstallerTest, contents

TWO_PRODUCTS = r"""<Features>
  <Feature name="CODE\test\root.media">
    <Variables>
      <Path name="TARGET_PATH" type="dir"/>
      <SelectProduct><Item name="CODE\test\A"/><Item name="CODE\test\B"/></SelectProduct>
    </Variables>
    <I name="CODE\test\A" condition="SelectProduct.CODE\test\A"/>
    <I name="CODE\test\B" condition="SelectProduct.CODE\test\B"/>
  </Feature>
  <Feature name="CODE\test\A"><Actions><FileAction whenAdditional="normal" whenUpgrade="normal">
    <Files from="files" to="a"/></FileAction></Actions></Feature>
  <Feature name="CODE\test\B"><Actions><FileAction whenAdditional="normal" whenUpgrade="normal">
    <Files from="files" to="b"/></FileAction></Actions></Feature>
</Features>"""

# Once it takes part, its own variable hides the one that let it in.
SELF_DENYING = r"""<Feature name="CODE\other\More" condition="On">
  <Variables><Boolean name="On" value="false" fixed="true"/></Variables>
</Feature>"""


class DescriptionTest(InstallerTest):
    def test_a_bad_description_is_refused_before_anything_is_written(self):
        media = MEDIA.format(level="1.0", attributes="")
        features = FEATURES.format(variables="", actions="")

        def with_feature(xml, name=r"CODE\test\More"):
            return features.replace("</Features>", xml + "</Features>").replace(
                "<IncludeFeature", f'<I name="{name}"/><IncludeFeature')

        for number, (description, message) in enumerate([
                ({"media": media.replace('"1.0"', '"1.0/x"', 1)}, "Cannot parse: "),
                ({"media": media.replace('type="CODE"', 'type="../x"')}, "Cannot parse: "),
                ({"media": media.replace(r"test\root", r"..\..\root")}, "Cannot parse: "),
                ({"media": media.replace('"1000"', '"x"')},
                 'The attribute maxPathLength of Media is no whole number: "x"'),
                ({"features": with_feature("")}, r"Cannot find feature CODE\test\More"),
                ({"features": with_feature(r'<Feature name="CODE\test\More"><Variables>'
                                           '<Path name="TARGET_PATH"/></Variables></Feature>')},
                 'Variable "TARGET_PATH" is declared in features CODE\\test\\More and'),
                ({"features": with_feature(SELF_DENYING, r"CODE\other\More").replace(
                    "<SelectProduct>", '<Boolean name="On" value="true" fixed="true"/>'
                                       "<SelectProduct>")},
                 "contradict each other")]):
            with self.subTest(message):
                refused = self.make_media(name=f"bad{number}", checked=False, **description)
                result = self.install(refused, code=3)
                self.assertIn(message, result.stdout)
                self.assertFalse(self.target.exists())

    def test_the_file_list_opens_below_folders_that_look_like_a_uri(self):
        self.target = self.folder / "é #1?%41"
        self.install(self.make_media("1.0", name="é #1?%41"))
        self.install(self.make_media("1.1", files={"other": "new"}))
        self.assertEqual(contents(self.target), {"other": b"new"})
        self.uninstall()
        self.assertEqual(contents(self.target), {})

    def test_a_product_added_at_a_later_level_stays_through_the_next_upgrade(self):
        def select(a, b):
            return rf"SelectProduct.CODE\test\A={a}", rf"SelectProduct.CODE\test\B={b}"

        first, second, third = (self.make_media(level, features=TWO_PRODUCTS)
                                for level in ("1.0", "1.1", "1.2"))
        self.install(first, *select("true", "false"))
        self.install(second)
        self.install(second, *select("true", "true"))
        self.assertEqual(contents(self.target), {"a/readme": b"1.1", "b/readme": b"1.1"})
        self.install(third)
        self.assertEqual(contents(self.target), {"a/readme": b"1.2", "b/readme": b"1.2"})

    def test_a_value_reconfigured_at_a_later_level_stays_through_the_next_upgrade(self):
        first, second, third = (
            self.make_media(level, variables='<Text name="Colour" reconfigurable="true"/>')
            for level in ("1.0", "1.1", "1.2"))
        self.install(first, "Colour=red")
        self.install(second)
        self.execute([*self.install_command(second, "Colour=blue"), "--reconfig"])
        self.install(third)
        for level, colour in ("1.0", "red"), ("1.1", "blue"), ("1.2", "blue"):
            record = ElementTree.parse(self.target / f"InstallData/InstallData.{level}")
            self.assertEqual(record.find(".//*[@name='Colour']").get("value"), colour, level)

    def test_a_shared_answers_file_gains_the_answers_and_keeps_its_password(self):
        media = self.make_media(variables='<Text name="Colour"/><Password name="Key"/>')
        shared = self.folder / "answers.xml"
        shared.write_text(r'<UserIntentions><SetVariable name="Key" value="sesame" '
                          r'fromMedia="CODE\test\root.media"/></UserIntentions>')
        self.consetup("-CDpath", media, "--varxml", shared,
                      typed=f"{self.target}\nred\nother\n\n")
        entries = {entry.get("name"): entry.attrib for entry in ElementTree.parse(shared).getroot()}
        self.assertEqual([entries["Key"]["value"], entries["Colour"]["value"],
                          entries["TARGET_PATH"]["itId"]], ["sesame", "red", "test"])


if __name__ == "__main__":
    unittest.main()
