"""Checking an installation against the system's tool, and rolling back as the files grow."""

import subprocess

from bench_install import (Installer, dpkg, make_media, make_package, make_small_files,
                           prepare_dpkg_root)
from harness import Ratio, remove


def command(installer, operation, silent=True):
    return [installer.bench.program("consetup"), "--mgt", installer.target,
            "--var", f"Radio_ZORSoftwareMgtCheck.{operation}=true", *["--silentMode"] * silent]


def run(installer, arguments):
    return subprocess.run(arguments, env=installer.env, capture_output=True, text=True,
                          input="\n", check=True).stdout


def check(bench, installer):
    tree = bench.real_tree()
    media = make_media(bench.scratch / "real", "1.0", {"opt": tree})
    installer.reset(media)
    # A check that finds damage also ends with 0, and only the result panel tells.
    if "found no errors" not in run(installer, command(installer, "Check1", silent=False)):
        raise RuntimeError("a fresh installation does not pass its check")

    package, root = make_package(bench, tree), bench.scratch / "root"
    prepare_dpkg_root(root)
    subprocess.run(dpkg(root, "-i", package), stdout=subprocess.DEVNULL, check=True)
    ours, peer = bench.race(command(installer, "Check1"), dpkg(root, "--verify", "tree"),
                            env=installer.env)
    yield Ratio("Check a real tree", "dpkg --verify", ours, peer, target=1)
    remove(root, media.parent)


def time_rollback(bench, installer, count):
    trees = {level: make_small_files(bench.scratch / f"{count}-{level}-files", count, level)
             for level in ("1.0", "1.1")}
    old, new = (make_media(bench.scratch / f"{count}-{level}", level, {"opt": tree})
                for level, tree in trees.items())

    def upgrade():
        installer.reset(old)
        run(installer, installer.command(new))

    timing = bench.time(command(installer, "Rollback"), upgrade, installer.env)
    subprocess.run(["diff", "-rq", trees["1.0"], installer.target / "opt"], check=True)
    return timing


def measure(bench):
    installer = Installer(bench)
    yield from check(bench, installer)
    few, many = (time_rollback(bench, installer, count) for count in (5_000, 50_000))
    yield Ratio("Roll back 50,000 files", "5,000", many, few, target=12)
