"""Packing a resource bundle, and how the cost of an update grows."""

import os

from harness import MEGABYTE, Ratio, remove

PACKAGES = ["lz4"]


def measure(bench):
    tree, out = bench.real_tree(), bench.scratch / "out"

    def empty_output():
        remove(out)
        out.mkdir()

    ours, peer = bench.race(
        [bench.program("ZORSysRscCmd"), "-pc", "--from-dir", tree, "--to-file", out / "bundle"],
        f"set -o pipefail; tar c -C {tree} . | lz4 > {out}/tree.tar.lz4", prepare=empty_output)
    yield Ratio("Pack a bundle", "tar and lz4", ours, peer, target=0.7)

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
