"""What the panels make of answers, and what the last one reports."""

import unittest
import xml.etree.ElementTree as ElementTree

from harness import InstallerTest, contents, write_files

SIZE = """<RadioButtons name="Size">
  <Item name="Small"/><Item name="Medium"/><Item name="Large"/>
</RadioButtons>"""

BOXES = """<CheckBoxes name="Options" atLeastOne="true">
  {entries}<CheckBoxItem name="A"/><CheckBoxItem name="B"/>
</CheckBoxes>"""

PRODUCTS = r"""<Features>
  <Feature name="CODE\test\root.media">
    <Variables>
      <Path name="TARGET_PATH" type="dir"/>
      <SelectProduct>
        <Item name="CODE\test\Server" prereqType="base"/>
        <Item name="CODE\test\Library"/>
        <Item name="CODE\test\Plugin" prereqType="option"/>
        <Item name="CODE\test\Tools"/>
      </SelectProduct>
      {variables}
    </Variables>
    <I name="CODE\test\Server" condition="SelectProduct.CODE\test\Server"/>
    <I name="CODE\test\Library" condition="SelectProduct.CODE\test\Library"/>
    <I name="CODE\test\Plugin" condition="SelectProduct.CODE\test\Plugin"/>
    <I name="CODE\test\Tools" condition="SelectProduct.CODE\test\Tools"/>
  </Feature>
  <Feature name="CODE\test\Server" description="Server --&gt; all">
    <I name="CODE\test\Library"/>
    <Actions><FileAction><Files from="files"/></FileAction>{actions}</Actions>
  </Feature>
  <Feature name="CODE\test\Library" description="The library"/>
  <Feature name="CODE\test\Plugin" description="The plug-in"/>
  <Feature name="CODE\test\Tools" description="The tools">
    <PrerequisiteEither><Item name="CODE\test\Library"/></PrerequisiteEither>
  </Feature>
  <Feature name="CODE\test\Extra" description="Extra things"/>
</Features>"""

OPTIONAL_MANUAL = r"""<Features>
  <Feature name="CODE\test\root.media">
    <Variables>
      <Path name="TARGET_PATH" type="dir"/>
      <SelectProduct><Item name="CODE\test\Server" value="true"/></SelectProduct>
    </Variables>
    <I name="CODE\test\Server" condition="SelectProduct.CODE\test\Server"/>
  </Feature>
  <Feature name="CODE\test\Server" description="Server">
    <Variables>
      <CheckBoxes name="Options"><CheckBoxItem name="Manual" value="true"/></CheckBoxes>
    </Variables>
    <I name="CODE\test\Manual" condition="Options.Manual"/>
    <Actions><FileAction><Files from="files"/></FileAction></Actions>
  </Feature>
  <Feature name="CODE\test\Manual" description="Manual">
    <Actions><FileAction><Files from="manual" to="doc"/></FileAction></Actions>
  </Feature>
</Features>"""


def write(name, text, condition=""):
    return f"""<TxtFileWriteAction file="^e(TARGET_PATH)/{name}" condition="{condition}">
                 <Add value="{text}"/></TxtFileWriteAction>"""


def choose(*chosen):
    return [rf"SelectProduct.CODE\test\{name}={str(name in chosen).lower()}"
            for name in ("Server", "Library", "Plugin", "Tools")]


class PanelsTest(InstallerTest):
    def products(self, variables="", actions=""):
        return self.make_media(features=PRODUCTS.format(variables=variables, actions=actions))

    def converse(self, media, *answers, arguments=(), **options):
        """An installation with panels, of which the target's and `answers` are not asked."""
        command = self.install_command(media, *answers)
        command.remove("--silentMode")
        return self.execute([*command, *arguments], **options).stdout

    def test_all_and_none_answer_for_the_whole_group(self):
        media = self.make_media(
            variables=BOXES.format(entries="<All/><None/>"),
            actions=write("A", "x", "Options.A") + write("B", "x", "Options.B"))
        cases = [
            (["*=true", "#=false"], {"readme", "A", "B"}),
            (["A=false", "B=true", "*=false", "#=false"], {"readme", "B"}),
            (["A=true", "B=true", "*=false", "#=true"], "Tick at least one"),
            (["*=true"], "no answer for the item _None of the variable Options. Give it with --var"
                          " Options._None=true"),
        ]
        for number, (answers, expected) in enumerate(cases):
            with self.subTest(answers):
                self.target = self.folder / f"target-{number}"
                result = self.install(media, *(f"Options.{text}" for text in answers), code=None)
                if isinstance(expected, set):
                    self.assertEqual((result.returncode, set(contents(self.target))), (0, expected))
                else:
                    self.assertIn(expected, result.stdout)
                    self.assertNotEqual(result.returncode, 0)

    def test_the_first_fixed_choice_of_a_radio_group_wins(self):
        media = self.make_media(variables=SIZE, actions=write("size", "^g(Size)"))
        write_files(self.folder, {"list": "[DEFAULT]\nSize.Small=true\n[FIXED]\nSize.Medium=true\n"})
        for answers, expected in (([], b"Medium"), (["Size.Large=true"], b"Large")):
            with self.subTest(answers):
                self.target = self.folder / expected.decode()
                self.execute([*self.install_command(media, *answers), "--varlist", "list"])
                self.assertEqual(contents(self.target)["size"], expected + b"\n")

    def test_a_product_is_refused_without_its_prerequisite(self):
        media = self.products()
        for product, reason in (("Tools", "The tools needs one of these products: The library."),
                                ("Plugin", "The plug-in needs one of these products: Server")):
            with self.subTest(product):
                self.assertIn(reason, self.install(media, *choose(product), code=3).stdout)
                self.assertEqual(contents(self.target), {})
        # The server is the plug-in's base, and includes the library.
        self.install(media, *choose("Server", "Plugin", "Tools"))

    def test_what_was_typed_beats_a_proposed_answer_after_back(self):
        media = self.make_media(
            variables='<Text name="Site"/>' + SIZE + BOXES.format(entries="") + '<Text name="End"/>',
            actions=write("result", "^e(Site) ^g(Size) ^g(Options)"),
            attributes='displayResume="true"')
        write_files(self.folder, {"list": "[DEFAULT]\nSite=proposed\nSize.Medium=true\n"
                                          "Options.A=true\nOptions.B=false\n"})
        typed = "typed\n3\n1 2\n\n" + "!b\n" * 3 + "\n" * 8
        output = self.converse(media, arguments=["--varlist", "list"], typed=typed)
        self.assertIn("[proposed]", output)
        self.assertEqual(contents(self.target)["result"], b"typed Large B\n")
        self.assertEqual(output.count("Site: typed"), 1)

    def test_a_preset_line_that_is_refused_does_not_accept_the_default(self):
        panels = ('<Boolean name="Size"/>', SIZE,
                  '<CheckBoxes name="Size"><CheckBoxItem name="A"/></CheckBoxes>')
        for number, panel in enumerate(panels, 1):
            with self.subTest(panel):
                self.converse(self.make_media(variables=panel, name=number), code=5,
                              environment={"ZORAdmTUIValue_Size": "7"})

    def test_the_disk_space_counts_what_a_later_panel_includes_by_default(self):
        media = self.make_media(features=OPTIONAL_MANUAL, files={"readme": "x" * 3},
                                sources={"manual/guide": "x" * 1000})
        output = self.converse(media, typed="\n" * 3)
        self.assertIn("Disk space needed: 1003 bytes", output)
        self.assertEqual(set(contents(self.target)), {"readme", "doc/guide"})

    def test_a_refused_password_is_not_offered_again(self):
        media = self.make_media(variables='<Password name="Secret" min="8"/>',
                                actions=write("secret", "^E(Secret)"))
        output = self.converse(media, typed="short\n\n" "\n\n" "long enough\n")
        self.assertEqual(output.count("at least 8 characters"), 2)
        self.assertNotIn("[******]", output)
        self.assertEqual(contents(self.target)["secret"], b"long enough\n")

    def test_the_last_panel_lists_chosen_included_and_extra_products_apart(self):
        media = self.products(r"""<CheckBoxes name="SelectExtraProduct">
                                    <All/><CheckBoxItem name="CODE\test\Extra"/></CheckBoxes>""")
        output = self.converse(media, *choose("Server"), "SelectExtraProduct.*=true")
        self.assertIn("Products:\n  Server --> all\n\n"
                      "Also installed, because those products need them:\n  The library\n\n"
                      "Additional content:\n  Extra things\n", output)

    def test_a_false_done_variable_fails_the_run(self):
        media = self.products(r'<Boolean name="CODE\test\Library_DONE" fixed="true"/>')
        output = self.converse(media, *choose("Server"), code=1,
                               environment={"ZORAdmInstDebugError": "1"})
        self.assertIn("The installation has failed", output)
        self.assertIn("Server --> all: failed", output)
        log = "".join(path.read_text() for path in self.folder.rglob("Errors.log"))
        self.assertIn(r"Installation of Server --> all (CODE\test\Server): failed.", log)
        self.assertIn(r"  CODE\test\Library DONE condition is false.", log)

    def test_the_written_answers_repeat_the_installation_once_the_password_is_put_in(self):
        media = self.products(
            '<InfoPanel name="Hello"/><Text name="Site"/><Password name="Secret"/>' + SIZE +
            BOXES.format(entries="<All/>"),
            write("result", "^e(Site) ^E(Secret) ^g(Size) ^g(Options) ^g(SelectProduct)"))
        self.converse(media, typed='1\n\n\n<a> & "b"\nmarker\n3\n2\n\n')
        first = contents(self.target)
        self.assertEqual(first["result"], b'<a> & "b" marker Large B CODE\\test\\Server\n')

        [written] = self.target.rglob("UserIntentions*.xml")
        self.assertNotIn("marker", written.read_text())
        self.target = self.folder / "second"
        again = ["-CDpath", media, "--var", f"TARGET_PATH={self.target}", "--silent"]
        refused = self.consetup(*again, written, code=None)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn("placeholder for a password", refused.stdout)

        answers = ElementTree.parse(written)
        password = answers.find("SetVariableProtected")
        password.tag = "SetVariable"
        password.set("value", "marker")
        answers.write(self.folder / "edited.xml")
        self.consetup(*again, "edited.xml")
        self.assertEqual(contents(self.target), first)

    def test_a_default_takes_the_value_of_another_variable_once_it_is_known(self):
        logs = '<Path name="LOGS" type="dir" value="^e(DATA)/logs"/>'
        data = '<Path name="DATA" type="dir" value="/srv/default"/>'
        # DATA's panel comes after LOGS's, or both share one panel after another one.
        later, shared = (
            self.make_media(variables=panels, actions=write("values", "^e(DATA) ^e(LOGS)"),
                            name=name)
            for name, panels in (("later", logs + data),
                                 ("shared", f'<Text name="Site"/><Panel>{data}{logs}'
                                            '<Text name="End"/></Panel>')))
        # Each case: the media, the answers, what is typed (None for a silent run), and the values
        # written or a line of the failure. The default follows DATA until it is typed over.
        cases = [
            (later, ["DATA=/srv/data"], None, "A silent run has no answer for the variable LOGS. Give it with --var LOGS=VALUE"),
            (later, ["DATA=/srv/data"], "\n" * 4, "/srv/data /srv/data/logs"),
            (later, [], "\n" * 4, "Variable DATA is not fixed yet."),
            (shared, [], "site\n/a\n!b\n/b\n\nend\n\n", "/b /b/logs"),
            (shared, [], "site\n/a\n/mine\n!b\n!b\n/b\n\nend\n\n", "/b /mine"),
        ]
        for number, (media, answers, typed, expected) in enumerate(cases):
            with self.subTest(answers=answers, typed=typed):
                self.target = self.folder / f"target-{number}"
                command = self.install_command(media, *answers)
                if typed is not None:
                    command.remove("--silentMode")
                result = self.execute(command, typed=typed, code=None)
                if expected.startswith("/"):
                    self.assertEqual((result.returncode, contents(self.target).get("values")),
                                     (0, expected.encode() + b"\n"), result.stdout)
                else:
                    self.assertEqual(result.returncode, 3, result.stdout)
                    self.assertIn(expected, result.stdout)
                    self.assertEqual(result.stdout.count("not fixed yet"), "fixed" in expected)


if __name__ == "__main__":
    unittest.main()
