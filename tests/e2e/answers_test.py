"""Which value a variable keeps when the answers and the records of earlier runs both give one."""

import unittest

from harness import InstallerTest

VARIABLES = """
  <Text name="Plain"/>
  <Text name="Fresh" volatile="true"/>
  <Text name="Changeable" reconfigurable="true"/>
  <RadioButtons name="Choice" reconfigurable="true">
    <Item name="A"/><Item name="B"/><Item name="C"/>
  </RadioButtons>
  <CheckBoxes name="Boxes" reconfigurable="true">
    <CheckBoxItem name="x"/><CheckBoxItem name="y"/>
  </CheckBoxes>"""

REPORT = """<TxtFileWriteAction whenUpgrade="normal" whenReconfig="normal"
    file="^e(TARGET_PATH)/values">
  <Add value="^e(Plain) ^e(Fresh) ^e(Changeable) ^g(Choice) ^g(Boxes)"/>
  </TxtFileWriteAction>"""


class AnswersTest(InstallerTest):
    def run_with(self, media, number, *options):
        """Answers anew for every variable in a silent run, and returns the values it installed."""
        ticked = "xyyx"[number - 1]
        answers = (f"Plain=p{number}", f"Fresh=f{number}", f"Changeable=c{number}",
                   f"Choice.{'ABC'[number % 3]}=true",
                   *(f"Boxes.{box}={str(box == ticked).lower()}" for box in "xy"))
        self.execute([*self.install_command(media, *answers), *options])
        return (self.target / "values").read_text().splitlines()[-1]

    def test_records_win_except_where_the_variable_asks_anew(self):
        first, second, third = (self.make_media(level, variables=VARIABLES, actions=REPORT)
                                for level in ("1.0", "1.1", "1.2"))
        self.assertEqual(self.run_with(first, 1), "p1 f1 c1 B x")
        self.assertEqual(self.run_with(second, 2), "p1 f2 c1 B x", "an upgrade")
        self.assertEqual(self.run_with(second, 3, "--reconfig"), "p1 f2 c3 A y")
        self.assertEqual(self.run_with(third, 4), "p1 f4 c3 A y", "an upgrade after it")

    def test_an_answer_needs_no_default_from_a_variable_of_the_same_panel(self):
        media = self.make_media(
            variables='<Path name="LOGS" type="dir" value="^e(DATA)/logs"/>'
                      '<Path name="DATA" type="dir"/>',
            actions='<TxtFileWriteAction file="^e(TARGET_PATH)/values">'
                    '<Add value="^e(DATA) ^e(LOGS)"/></TxtFileWriteAction>')
        self.install(media, "DATA=/srv/data", "LOGS=/var/log/pellum")
        self.assertEqual((self.target / "values").read_text(), "/srv/data /var/log/pellum\n")

    def test_an_earlier_answer_wins_unless_it_was_only_proposed(self):
        media = self.make_media(variables='<Text name="Proposed"/><Text name="Fixed"/>', actions=(
            '<TxtFileWriteAction file="^e(TARGET_PATH)/values">'
            '<Add value="^e(Proposed) ^e(Fixed)"/></TxtFileWriteAction>'))
        (self.folder / "list").write_text("Fixed=list\n[DEFAULT]\nProposed=list\n")
        (self.folder / "own.xml").write_text(
            '<UserIntentions><SetVariable name="Proposed" value="own"/>'
            '<SetVariable name="Fixed" value="own"/></UserIntentions>')
        (self.folder / "media.xml").write_text(
            '<Media><V name="Proposed"><V value="media"/></V></Media>')
        cases = {("--varlist", "list"): "list list",
                 ("--varlist", "list", "--silent", "own.xml"): "own list",
                 ("--varlist", "list", "--silent", "media.xml"): "list list",
                 ("--var", "Proposed=var", "--varlist", "list", "--silent", "own.xml"): "var list"}
        for number, (options, values) in enumerate(cases.items()):
            with self.subTest(options):
                self.target = self.folder / f"target{number}"
                mode = [] if "--silent" in options else ["--silentMode"]
                self.consetup("-CDpath", media, *mode, "--var", f"TARGET_PATH={self.target}",
                              *options)
                self.assertEqual((self.target / "values").read_text(), values + "\n")


if __name__ == "__main__":
    unittest.main()
