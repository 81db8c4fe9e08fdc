"""UTF-8 to UTF-16 and back, against iconv."""

import random
import subprocess

from harness import MEGABYTE, Ratio

WORDS = ("install upgrade /opt/pellum/reffiles the of directory Größe répertoire déjà "
         "установка каталог αρχείο 日本語 インストール 安装目录 설치 😀 𝒳𝒴").split()


def mixed_text(size):
    choose = random.Random(1).choices
    page = "".join(" ".join(choose(WORDS, k=1000)) + "\n" for _ in range(100)).encode()
    return page * -(-size // len(page))


def measure(bench):
    text = mixed_text(50 * MEGABYTE)
    source = bench.scratch / "mixed.txt"
    source.write_bytes(text)
    whole = [bench.tool("convert_text"), source]
    by_line = whole + ["--lines"]
    env = {"LANG": "C.UTF-8"}
    for command in whole, by_line:
        if subprocess.run(command, env=env, stdout=subprocess.PIPE, check=True).stdout != text:
            raise RuntimeError("the text did not come back as it was")

    wide = bench.scratch / "mixed.utf16"
    iconv = f"iconv -f UTF-8 -t UTF-16LE {source} > {wide}; iconv -f UTF-16LE -t UTF-8 {wide}"
    *ours, peer = bench.race(whole, by_line, iconv, env=env)
    for shape, timing in zip(["as one string", "line by line"], ours):
        yield Ratio(f"UTF-8 to UTF-16 and back, 50 MB {shape}", "iconv", timing, peer, target=1)
