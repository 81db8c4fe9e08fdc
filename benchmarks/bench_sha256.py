"""SHA-256 of many files, and of one that is far larger than the memory it may take."""

import subprocess

from harness import MEGABYTE, Memory, Ratio


def measure(bench):
    names = bench.scratch / "names"
    names.write_bytes(subprocess.check_output(["find", bench.real_tree(), "-type", "f", "-print0"]))
    commands = [["xargs", "--null", f"--arg-file={names}", program]
                for program in (bench.tool("hash_files"), "sha256sum")]
    our_digests, peer_digests = map(subprocess.check_output, commands)
    if our_digests != peer_digests:
        raise RuntimeError("our digests differ from those of sha256sum")
    ours, peer = bench.race(*commands)
    yield Ratio("Hash a tree", "sha256sum", ours, peer, target=0.6)

    sparse = bench.scratch / "sparse"
    with sparse.open("wb") as file:
        file.truncate(1000 * MEGABYTE)
    ours = bench.time([bench.tool("hash_files"), sparse], repeats=1)
    yield Memory("Hash a file of 1 GB", ours, target_megabytes=10)
