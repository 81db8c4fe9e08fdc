"""What every benchmark shares.

A benchmark is a module `bench_<topic>.py` beside this file with a function `measure(bench)` that
yields rows, and optionally a list `PACKAGES` of the Debian packages that its peers need:

    def measure(bench):
        tree = bench.real_tree()
        ours, peer = bench.race([bench.tool("hash_files"), tree], f"sha256sum {tree}/*")
        yield Ratio("Hash a tree", "sha256sum", ours, peer, target=0.6)

Speeds are only ever reported as ratios of two times taken in the same run.
"""

import dataclasses
import os
import shutil
import statistics
import subprocess
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
MEGABYTE = 1_000_000


@dataclasses.dataclass(order=True)
class Timing:
    seconds: float
    peak_bytes: int


@dataclasses.dataclass
class Ratio:
    """Our time over a peer's, or our peak memory over its; the peer may be our own run on a
    smaller input."""

    what: str
    against: str
    ours: Timing
    peer: Timing
    target: float
    of_memory: bool = False

    def met(self):
        return self._share() <= self.target

    def cells(self):
        peer = (f"{self.peer.peak_bytes / MEGABYTE:.0f} MB" if self.of_memory
                else f"{self.peer.seconds:.2f} s")
        target = f"{self.target:g} (memory)" if self.of_memory else f"{self.target:g}"
        return [self.what, f"{self.ours.seconds:.2f} s", f"{self.against}: {peer}",
                f"{self._share():.2f}", target, f"{self.ours.peak_bytes / MEGABYTE:.0f} MB"]

    def _share(self):
        if self.of_memory:
            return self.ours.peak_bytes / self.peer.peak_bytes
        return self.ours.seconds / self.peer.seconds


@dataclasses.dataclass
class Memory:
    """A ceiling on our peak memory."""

    what: str
    ours: Timing
    target_megabytes: int

    def met(self):
        return self.ours.peak_bytes <= self.target_megabytes * MEGABYTE

    def cells(self):
        return [self.what, f"{self.ours.seconds:.2f} s", "", "", f"{self.target_megabytes} MB",
                f"{self.ours.peak_bytes / MEGABYTE:.0f} MB"]


class Bench:
    """The built programs, a scratch folder on tmpfs, and the stopwatch."""

    def __init__(self, build, scratch, shared, repeats):
        self.build = build
        self.scratch = scratch  # Emptied after each benchmark module.
        self._shared = shared
        self._repeats = repeats

    def program(self, name):
        return self.build / "bin" / name

    def tool(self, name):
        """A program declared with pellum_benchmark_tool."""
        return self.build / "bench-bin" / name

    def time(self, command, prepare=None, env=None, repeats=None):
        """The median of several runs of `command`: an argument list, or a line for the shell.

        `prepare` is called before each run, outside the time. A failing command raises.
        """
        runs = range(repeats or self._repeats)
        return statistics.median_low(self._run_once(command, prepare, env) for _ in runs)

    def race(self, *commands, prepare=None, env=None):
        """Like `time` for several commands, run in turns so that all meet the same machine."""
        rounds = [[self._run_once(command, prepare, env) for command in commands]
                  for _ in range(self._repeats)]
        return [statistics.median_low(timings) for timings in zip(*rounds)]

    def real_tree(self):
        """A read-only tree of about 28,000 real files and 570 MB, copied from this system."""
        tree = self._shared / "tree"
        if not tree.exists():
            _copy_system_files(tree, least_files=28_000, least_bytes=570 * MEGABYTE)
        return tree

    def tenth_tree(self):
        """Every tenth file of the real tree, whose runs the real tree's are measured against.

        A tree ten times the real one would need more memory than a tmpfs here can spare.
        """
        tree, real = self._shared / "tenth", self.real_tree()
        if not tree.exists():
            for path in sorted(path for path in real.rglob("*") if path.is_file())[::10]:
                copy = tree / path.relative_to(real)
                copy.parent.mkdir(parents=True, exist_ok=True)
                os.link(path, copy)
        return tree

    def upgraded_tree(self, tree):
        """The next level of `tree`: a third of its files changed, a tenth removed, a twentieth
        added. Gives it with the names of the files that the upgrade writes and that it removes."""
        upgraded = self._shared / f"{tree.name}-upgraded"
        files = sorted(path.relative_to(tree) for path in tree.rglob("*") if path.is_file())
        changed, removed, added = files[0::3], files[1::10], files[2::20]
        if not upgraded.exists():
            subprocess.run(["cp", "-al", tree, upgraded], check=True)
            for name in changed:
                (upgraded / name).unlink()
                (upgraded / name).write_bytes((tree / name).read_bytes() + b"upgraded")
            for name in removed:
                (upgraded / name).unlink(missing_ok=True)
            # The upgrade removes the folders that it empties.
            subprocess.run(["find", upgraded, "-type", "d", "-empty", "-delete"], check=True)
            for name in added:
                new = upgraded / name.with_name(f"added-{name.name}")
                new.write_bytes(b"added" + (tree / name).read_bytes())
        removed = set(removed)
        written = [name for name in changed if name not in removed]
        written += [name.with_name(f"added-{name.name}") for name in added]
        return upgraded, sorted(written), sorted(removed)

    @staticmethod
    def cores():
        return os.cpu_count() or 1

    def _run_once(self, command, prepare, env):
        if prepare:
            prepare()
        arguments = ["bash", "-c", command] if isinstance(command, str) else command
        # A child of this process would inherit its peak memory; a child of time(1) starts small.
        peak_file = self._shared / "peak"
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "--format=%M", f"--output={peak_file}", *arguments],
                       env=os.environ | (env or {}), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, check=True)
        seconds = time.perf_counter() - start
        return Timing(seconds, int(peak_file.read_text()) * 1024)


def remove(*folders):
    for folder in folders:
        shutil.rmtree(folder, ignore_errors=True)


def _copy_system_files(tree, least_files, least_bytes):
    """Takes headers until there are enough files, then binaries until there are enough bytes."""
    files = size = 0
    sources = [("/usr/include", lambda: files >= least_files * 0.9),
               ("/usr/lib", lambda: files >= least_files and size >= least_bytes)]
    for source, enough in sources:
        for path in _plain_files(source):
            if enough():
                break
            length = path.stat().st_size
            if length > 40 * MEGABYTE or (size >= least_bytes and length > MEGABYTE // 10):
                continue
            copy = tree / path.relative_to("/usr")
            copy.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(path, copy)
            files += 1
            size += length
    if files < least_files or size < least_bytes:
        raise RuntimeError(f"this system offers only {files} files of {size} bytes")


def _plain_files(top):
    for folder, subfolders, names in os.walk(top):
        subfolders.sort()
        for path in (Path(folder, name) for name in sorted(names)):
            if path.is_file() and not path.is_symlink() and os.access(path, os.R_OK):
                yield path
