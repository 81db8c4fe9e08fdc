"""Tree copies as CopyDirAction makes them, against cp: a deep chain and a real tree."""

import os
import subprocess

from harness import Ratio

DEPTH = 1000


def make_chain(top, depth):
    """`depth` nested folders with a file at the bottom, made through descriptors: the path of the
    deepest is longer than some calls take."""
    top.mkdir()
    folder = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    for _ in range(depth):
        os.mkdir("d", dir_fd=folder)
        inner = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=folder)
        os.close(folder)
        folder = inner
    file = os.open("f", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=folder)
    os.write(file, b"bottom\n")
    os.close(file)
    os.close(folder)
    return top


def remove(folder):
    # Python's own removal recurses once for each level, past its limit.
    subprocess.run(["rm", "-rf", folder], check=True)


def race_against_cp(bench, what, source, target):
    copy = bench.scratch / "copy"
    ours, peer = bench.race([bench.tool("copy_tree"), source, copy], ["cp", "-r", source, copy],
                            prepare=lambda: remove(copy))
    subprocess.run(["diff", "-r", source, copy], check=True)
    remove(copy)
    return Ratio(what, "cp -r", ours, peer, target=target)


def measure(bench):
    chain = make_chain(bench.scratch / "chain", DEPTH)
    yield race_against_cp(bench, f"Copy a chain {DEPTH:,} folders deep", chain, target=4)
    remove(chain)
    yield race_against_cp(bench, "Copy a real tree", bench.real_tree(), target=2)
