import unittest

from tool_case import ToolCase

INDEX = "doc_idx.xml"
LIST = "InstalledList.txt"
USAGE = """Usage :
helpindexer Dir_online type [-rootIndexOnly]
Dir_online       : specifies root path for online documentation
type             : specifies type of file to create: doc, multimedia, techprod, pdf, list
-rootIndexOnly   : if only root index folder is to be taken into account
"""


class HelpIndexerTest(ToolCase):
    TOOL = "helpindexer"

    def setUp(self):
        super().setUp()
        self.write("idx_header_xml.txt", "<head>")
        self.write("idx_footer_xml.txt", "<foot>")

    def test_joins_the_fragments_of_every_module(self):
        large = "".join(map(str, range(50_000)))
        self.write("é/index/mkidx_mod_idx_doc.xml", large)
        self.write("a/index/mkidx_mod_idx_doc.xml", "")
        self.write("a/index/mkidx_mod_idx_doc.xml.bak", "[a]")
        self.write("a/index/mkidx_mod_idx_doc.xml.folder/page", "no")
        self.write("a/index/mkidx_mod_idx_pdf.xml", "no")
        self.write("Bare/page", "no")
        self.assertEqual(self.run_tool(".", "doc"), (0, "".join(line + "\n" for line in [
            "helpindexer . doc ",
            f"CreateIdxFileForSearch Donline = . OutputFic = ./{INDEX}",
            "Concat ./idx_header_xml.txt was sucessful",
            "Dir = ./Bare/index",
            "Dir = ./a/index",
            "File ./a/index/mkidx_mod_idx_doc.xml is empty",
            "Concat ./a/index/mkidx_mod_idx_doc.xml was sucessful",
            "Concat ./a/index/mkidx_mod_idx_doc.xml.bak was sucessful",
            "Dir = ./é/index",
            "Concat ./é/index/mkidx_mod_idx_doc.xml was sucessful",
            "Concat ./idx_footer_xml.txt was sucessful",
            f"CreateIdxFileForSearch ./{INDEX} OK ",
        ]), ""))
        self.assertEqual(self.read(INDEX), f"<head>[a]{large}<foot>")

    def test_joins_only_the_root_fragments_on_request(self):
        for name in ["mkidx_B_idx_doc.xml", "mkidx_A_idx_doc.xml"]:
            self.write("index/" + name, name[6])
        for name in ["index/mkidx_", "index/x_idx_doc.xml", "index/mkidx_C_idx_doc.xml.bak",
                     "module/index/mkidx_mod_idx_doc.xml"]:
            self.write(name, "no")
        code, output, _ = self.run_tool(str(self.doc).replace("/", "\\"), "doc", "-rootIndexOnly")
        self.assertEqual((code, self.read(INDEX)), (0, "<head>AB<foot>"))
        self.assertIn(f"helpindexer {self.doc} doc -rootIndexOnly \n", output)

    def test_lists_the_folders_of_the_table_of_contents(self):
        shown = ["Frontmatter", "Grid", "QRBx", "aHtml", "aMap", "aPdf", "épdf"]
        for name in shown + ["Images", "d", "amap", "Frontmatter2"]:
            (self.doc / name).mkdir()
        self.write("xMap", "")
        self.assertEqual(self.run_tool(".", "list", "-rootIndexOnly"), (
            0, "helpindexer . list -rootIndexOnly \n"
            f"CreateInstalledListForToc Donline = . OutputFic = ./{LIST}\n"
            f"CreateInstalledListForToc ./{LIST} OK \n", ""))
        self.assertEqual(self.read(LIST), "".join(name + "\n" for name in shown))

    def test_keeps_the_mode_and_writes_through_no_planted_link(self):
        index = self.write(INDEX, "earlier")
        index.chmod(0o640)
        (self.doc / f".{INDEX}.tmp").symlink_to(self.write("victim", "untouched"))
        self.assertEqual(self.run_tool(".", "doc")[0], 0)
        self.assertEqual((self.read(INDEX), self.read("victim")), ("<head><foot>", "untouched"))
        self.assertEqual(index.stat().st_mode & 0o777, 0o640)

    def test_a_failure_leaves_the_earlier_file_whole(self):
        (self.doc / "Frontmatter").mkdir()
        index = self.write(INDEX, "earlier")
        self.write(LIST, "earlier")
        index_failed = f"CreateIdxFileForSearch ./{INDEX} KO \n"
        list_failed = f"CreateInstalledListForToc ./{LIST}  KO \n"

        def expect_failure(kind, errors, folder_mode=0o700, limit=None):
            before = self.names()
            self.doc.chmod(folder_mode)
            code, _, seen = self.run_tool(".", kind, file_size_limit=limit)
            self.doc.chmod(0o700)
            self.assertEqual((code, seen, self.names()), (4, errors, before))
            self.assertEqual((self.read(INDEX), self.read(LIST)), ("earlier", "earlier"))

        expect_failure("doc", "ZORAdmPostInstallXml writes only 2 bytes instead of 6 bytes\n"
                       "Concat ./idx_footer_xml.txt failed\n" + index_failed, limit=8)
        expect_failure("list", list_failed, limit=8)
        unreadable = "Cannot read folder .: Permission denied\n"
        expect_failure("doc", unreadable + index_failed, folder_mode=0o300)
        expect_failure("list", unreadable + list_failed, folder_mode=0o300)
        (self.doc / "idx_footer_xml.txt").unlink()
        expect_failure("doc", "Cannot open file ./idx_footer_xml.txt for reading\n"
                       "Concat ./idx_footer_xml.txt failed\n" + index_failed)
        index.chmod(0o444)
        expect_failure("doc", f"Opening file ./{INDEX} for writing failed\n" + index_failed)

    def test_an_index_folder_that_may_not_be_read_fails_the_run(self):
        index = self.write(INDEX, "earlier")
        fragment = self.write("m/index/mkidx_mod_idx_doc.xml", "[m]")
        for folder, mode, cause in [
            ("m/index", 0o000, "Cannot read folder ./m/index: Permission denied"),
            ("m", 0o600, "Cannot read folder ./m/index: Permission denied"),
            ("m/index", 0o600,
             "Cannot access information on ./m/index/mkidx_mod_idx_doc.xml: Permission denied"),
        ]:
            with self.subTest(folder=folder, mode=oct(mode)):
                (self.doc / folder).chmod(mode)
                try:
                    code, _, errors = self.run_tool(".", "doc")
                finally:
                    (self.doc / folder).chmod(0o700)
                self.assertEqual((code, errors),
                                 (4, f"{cause}\nCreateIdxFileForSearch ./{INDEX} KO \n"))
                self.assertEqual(self.read(INDEX), "earlier")
        fragment.chmod(0o000)
        self.assertEqual(self.run_tool(".", "doc")[0], 4)
        fragment.chmod(0o600)
        self.assertEqual(self.run_tool(".", "doc")[0], 0)
        self.assertEqual(index.read_text(), "<head>[m]<foot>")

    def test_arguments(self):
        bad_type = ("Bad value for second paramater : {}\n"
                    "Possible values are: multimedia,doc,pdf,techprod,list,qrb,module\n")
        self.write("file", "")
        before = self.names()
        for arguments, code, output, message in [
            (["-h"], 0, "", ""),
            ([], 2, "", "Bad number of paramaters\n"),
            ([".", "doc", "-rootIndexOnly", "x"], 2, "", "Bad number of paramaters\n"),
            (["-h", "doc"], 4, "", "helpindexer : Cannot access information on -h.\n"),
            (["file", "doc"], 5, "", "helpindexer : file is not a directory .\n"),
            (["."], 6, "", bad_type.format("")),
            ([".", "Doc"], 6, "", bad_type.format("Doc")),
            ([".", "qrb", "x"], 7, "helpindexer . qrb ",
             "Bad value for third paramater : x\nValue can only be -rootIndexOnly\n"),
        ]:
            self.assertEqual(self.run_tool(*arguments), (code, output, message + USAGE))
        self.assertEqual(self.names(), before)


if __name__ == "__main__":
    unittest.main()
