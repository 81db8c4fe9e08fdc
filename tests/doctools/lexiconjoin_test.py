import unittest

from tool_case import ToolCase

GLOSSARY = "gloss_idx.xml"
MASTER = "gloss_idx_All.xml"
DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>\n'
USAGE = """Usage :
lexiconjoin PathDocLang
PathDocLang : specifies root path for pathDoc/<Lang>
For example: lexiconjoin  pathDoc/English
"""

FULL = """<?xml version="1.0"?>
<glossary>
  <define id="z"><ref module="Later" fullpath="first"/></define>
  <define id="z" note="lost">text<ref module="all" fullpath="second" extra="lost"/></define>
  <define id="é&amp;">
    <ref module="Modèle" lang="fr" fullpath="a&amp;b" brand="B"/>
    <ref module="all"/><ref module="all"/>
    <ref module="modèle"/><ref module="File"/><ref module="."/><link module="all"/>
  </define>
  <other id="a"><ref module="all"/></other>
</glossary>"""

FILTERED = DECLARATION + """<content>
  <define id="z">
    <ref brand="" fullpath="{}" lang="" module="{}"/>
  </define>
  <define id="é&amp;">
    <ref brand="B" fullpath="a&amp;b" lang="fr" module="Modèle"/>
    <ref brand="" fullpath="" lang="" module="all"/>
    <ref brand="" fullpath="" lang="" module="all"/>
  </define>
</content>"""


class LexiconJoinTest(ToolCase):
    TOOL = "lexiconjoin"

    def test_references_follow_the_installed_modules(self):
        self.write(GLOSSARY, FULL)
        self.write("Modèle/page", "")
        self.write("File", "")
        (self.doc / "dangling").symlink_to("nowhere")
        self.assertEqual(self.run_tool(self.doc), (0, "", ""))
        self.assertEqual(self.read(GLOSSARY), FILTERED.format("second", "all"))

        self.write("Later/page", "")
        self.assertEqual(self.run_tool(f'"{self.doc}\\"', "ignored"), (0, "", ""))
        self.assertEqual(self.read(GLOSSARY), FILTERED.format("first", "Later"))
        self.assertEqual(self.read(MASTER), FULL)

    def test_arguments(self):
        for arguments, expected in [
            ([], (1, USAGE, "lexiconjoin : missing Doc path\n")),
            (["-h", "x"], (0, USAGE, "")),
            (["none/"], (2, "", "lexiconjoin : Cannot list all directories under none\n")),
        ]:
            self.assertEqual(self.run_tool(*arguments), expected)

    def test_a_failed_first_run_leaves_no_master_copy(self):
        cannot_copy = f"lexiconjoin : Cannot copy file ./{GLOSSARY} to ./{MASTER}\n"
        cannot_parse = f"lexiconjoin : Cannot parse file ./{GLOSSARY}\n"
        code, _, errors = self.run_tool(".")
        self.assertEqual((code, self.names()), (4, []))
        self.assertIn(cannot_copy, errors)

        for text, limit, expected_code, message in [
            (FULL, 10, 4, cannot_copy),
            ("<a>\n<", None, 5, cannot_parse + "Unexpected end of file (line 2)\n\n"),
            ("<!-- no root -->", None, 5, cannot_parse),
        ]:
            self.write(GLOSSARY, text)
            code, _, errors = self.run_tool(".", file_size_limit=limit)
            self.assertEqual((code, self.names()), (expected_code, [GLOSSARY]))
            self.assertIn(message, errors)
            self.assertEqual(self.read(GLOSSARY), text)

        self.write(GLOSSARY, "<repaired/>")
        self.assertEqual(self.run_tool("."), (0, "", ""))
        self.assertEqual(self.read(GLOSSARY), DECLARATION + "<content/>")

    def test_a_bad_master_copy_from_before_stays(self):
        self.write(GLOSSARY, FULL)
        self.write(MASTER, "<cut")
        self.assertEqual(self.run_tool(".")[0], 5)
        self.assertEqual((self.read(GLOSSARY), self.read(MASTER)), (FULL, "<cut"))

    def test_a_master_copy_out_of_reach_stays(self):
        self.write(GLOSSARY, FULL)
        (self.doc / MASTER).symlink_to("unmounted/master.xml")
        self.assertEqual(self.run_tool(".")[0], 5)
        self.assertEqual((self.read(GLOSSARY), self.names()), (FULL, [GLOSSARY, MASTER]))

    def test_the_draft_of_a_killed_run_is_cleared(self):
        self.write(GLOSSARY, FULL)
        self.write(f".{MASTER}.tmp", "<cut")
        self.assertEqual(self.run_tool("."), (0, "", ""))
        self.assertEqual((self.read(MASTER), self.names()), (FULL, [GLOSSARY, MASTER]))

    def test_a_failed_write_leaves_the_glossary_whole(self):
        self.write(MASTER, FULL)
        glossary = self.write(GLOSSARY, "earlier")
        for mode, limit, reason in [(0o644, 10, "File too large"),
                                    (0o444, None, "Permission denied")]:
            glossary.chmod(mode)
            self.assertEqual(
                self.run_tool(".", file_size_limit=limit),
                (4, "", f"lexiconjoin : Cannot copy file ./{MASTER} to ./{GLOSSARY}\n{reason}\n"))
            self.assertEqual((self.read(GLOSSARY), self.names()), ("earlier", [GLOSSARY, MASTER]))


if __name__ == "__main__":
    unittest.main()
