"""Packing a resource bundle, and how the cost of an update grows."""

import os
import subprocess

from harness import MEGABYTE, Ratio, remove

PACKAGES = ["lz4"]

# Enough files for each lz4 that the cores share the work evenly.
FILES_PER_COMPRESSOR = 256


def measure(bench):
    tree, tenth, out = bench.real_tree(), bench.tenth_tree(), bench.scratch / "out"
    # lz4 writes each file's frame beside it, so it works on links to the tree's files.
    links = bench.scratch / "links"

    def empty_output():
        remove(out, links)
        out.mkdir()
        subprocess.run(["cp", "-al", tree, links], check=True)

    def pack(source, name):
        return [bench.program("ZORSysRscCmd"), "-pc", "--from-dir", source, "--to-file", out / name]

    ours, by_tar, by_lz4, on_a_tenth = bench.race(
        pack(tree, "bundle"),
        f"set -o pipefail; tar c -C {tree} . | lz4 > {out}/tree.tar.lz4",
        f"find {links} -type f -print0 | xargs --null --max-procs={bench.cores()}"
        f" --max-args={FILES_PER_COMPRESSOR} lz4 -q -f -m",
        pack(tenth, "tenth"), prepare=empty_output)
    yield Ratio("Pack a bundle", "tar and lz4", ours, by_tar, target=0.7)
    yield Ratio("Pack a bundle", "lz4 on all cores", ours, by_lz4, target=2)
    yield Ratio("Pack a bundle", "a tenth of it", ours, on_a_tenth, target=10.5)
    remove(links)

    updates = [[bench.tool("replace_entries"), bench.scratch / f"{count}.ZORRsc", str(count)]
               for count in (100_000, 10_000)]
    for update in updates:
        bench.time(update, repeats=1)  # Creates the entries that the timed runs replace.
    yield Ratio("Replace 100,000 bundle entries", "10,000", *bench.race(*updates), target=12)

    # Secable entries wait for the end of the pack, but not in memory.
    large = bench.scratch / "large"
    large.mkdir()
    (large / "first.bin").write_bytes(os.urandom(100 * MEGABYTE))
    for number in range(1, 25):
        os.link(large / "first.bin", large / f"{number}.bin")  # Each is read as a file of its own.
    marker = bench.scratch / "marker.xml"
    marker.write_text("<a><b><filter relativepath='' secable='bin'/></b></a>")

    def pack(flags):
        program = bench.program("ZORSysRscCmd")
        return [program, flags, "--from-dir", large, "--to-file", out / "large"]

    marked, unmarked = bench.race(pack("-pf") + ["--marker-file", marker], pack("-pf"),
                                  prepare=empty_output)
    yield Ratio("Pack 25 secable files of 100 MB", "unmarked", marked, unmarked, target=1.3,
                of_memory=True)
    # The output of compression takes memory beside each entry, under the same bound.
    compressed, plain = bench.race(pack("-pfc"), pack("-pf"), prepare=empty_output)
    yield Ratio("Pack 25 files of 100 MB compressed", "uncompressed", compressed, plain,
                target=1.3, of_memory=True)
