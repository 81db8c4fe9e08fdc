"""What scripts/check-rows lets through and what it stops, on small trees of its own."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check-rows")

ARCHITECTURE = """# Architecture

## The rows

| row | folders | within the row | what lives there |
|---|---|---|---|
| 2 | `top` | nothing | programs |
| 1 | `mid/a`, `mid/b` | each other, from source files | the knot |
| 0 | `low/words`, `low/core`, `low/other` | `low/words` uses `low/core` | foundations |

## Exceptions

| file | includes | why |
|---|---|---|
{exceptions}
## Next
"""

EXCEPTION = "| `low/core/asks.cpp` | `top/answer.h` | it must |\n"


class CheckRowsTest(unittest.TestCase):
    def check(self, files, exceptions="", architecture=ARCHITECTURE):
        """The checker's exit status and output on a tree of `files`: path -> included paths."""
        with tempfile.TemporaryDirectory() as tree:
            os.makedirs(os.path.join(tree, "docs"))
            with open(os.path.join(tree, "docs", "architecture.md"), "w") as document:
                document.write(architecture.format(exceptions=exceptions))
            for path, includes in files.items():
                os.makedirs(os.path.join(tree, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(tree, path), "w") as source:
                    source.write("#include <string>\n")
                    source.writelines(f'#include "{included}"\n' for included in includes)
            run = subprocess.run([sys.executable, CHECKER, tree], capture_output=True, text=True,
                                 timeout=60)
            return run.returncode, run.stdout

    def test_includes_that_keep_the_rows_pass(self):
        for files in [
                {"top/main.cpp": ["mid/a/x.h", "low/core/y.h", "top/sub/z.h", "outside/w.h"]},
                {"mid/a/x.cpp": ["mid/b/y.h", "mid/a/x.h"], "mid/b/y.h": ["low/words/w.h"]},
                {"low/words/w.h": ["low/core/c.h"]},
                {"low/core/asks.cpp": ["top/answer.h"]},
        ]:
            with self.subTest(files=files):
                exceptions = EXCEPTION if "low/core/asks.cpp" in files else ""
                self.assertEqual(self.check(files, exceptions), (0, ""))

    def test_an_include_that_leaves_the_rows_fails_with_its_place(self):
        for path, included, fault in [
                ("low/core/c.cpp", "mid/a/x.h", "which stands in row 1, above row 0"),
                ("mid/a/x.h", "top/main.h", "which stands in row 2, above row 1"),
                ("mid/a/x.h", "mid/b/y.h", "from mid/b beside it in row 1"),
                ("low/core/c.h", "low/words/w.h", "from low/words beside it in row 0"),
                ("low/words/w.cpp", "low/other/o.h", "from low/other beside it in row 0"),
        ]:
            with self.subTest(path=path, included=included):
                status, output = self.check({path: ["low/core/fine.h", included]})
                self.assertEqual(status, 1)
                self.assertEqual(output, f"{path}:3: includes {included}, {fault}\n")

    def test_an_exception_covers_only_its_own_file_and_header(self):
        status, output = self.check(
            {"low/core/asks.cpp": ["top/answer.h", "top/other.h"], "low/core/too.cpp":
             ["top/answer.h"]}, EXCEPTION)
        self.assertEqual(status, 1)
        self.assertEqual(output.splitlines(), [
            "low/core/asks.cpp:3: includes top/other.h, which stands in row 2, above row 0",
            "low/core/too.cpp:2: includes top/answer.h, which stands in row 2, above row 0"])

    def test_an_exception_that_nothing_needs_fails(self):
        status, output = self.check({"low/core/asks.cpp": ["low/core/c.h"]}, EXCEPTION)
        self.assertEqual(status, 1)
        self.assertIn("the exception for low/core/asks.cpp including top/answer.h is not needed",
                      output)

    def test_tables_that_cannot_be_read_fail_apart_from_faults(self):
        for broken in ["| 0 | `x` | sometimes | y |", "| zero | `x` | nothing | y |",
                       "| 0 | x | nothing | y |"]:
            with self.subTest(row=broken):
                architecture = ARCHITECTURE.replace("| 2 | `top` | nothing | programs |", broken)
                self.assertEqual(self.check({"top/main.cpp": []}, architecture=architecture)[0], 2)
        self.assertEqual(self.check({}, architecture="# Architecture\n")[0], 2)


if __name__ == "__main__":
    unittest.main()
