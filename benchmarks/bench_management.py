"""Checking and rolling back an installation: against the system's tools, their floors, and as the
files grow."""

import subprocess

from bench_install import (FLOOR, Installer, Levels, dpkg, installer_for, make_media,
                           make_package, make_small_files, prepare_dpkg_root)
from harness import Ratio, remove

# Enough names for each sha256sum that the cores share the work evenly.
NAMES_PER_HASHER = 256


def command(installer, operation, silent=True):
    return [installer.bench.program("consetup"), "--mgt", installer.target,
            "--var", f"Radio_ZORSoftwareMgtCheck.{operation}=true", *["--silentMode"] * silent]


def run(installer, arguments):
    return subprocess.run(arguments, env=installer.env, capture_output=True, text=True,
                          input="\n", check=True).stdout


def check(bench, installer):
    tree, tenth = bench.real_tree(), bench.tenth_tree()
    media = make_media(bench.scratch / "real", "1.0", {"opt": tree})
    installer.reset(media)
    # A check that finds damage also ends with 0, and only the result panel tells.
    if "found no errors" not in run(installer, command(installer, "Check1", silent=False)):
        raise RuntimeError("a fresh installation does not pass its check")
    tenth_installer = installer_for(bench, tenth)
    tenth_media = make_media(bench.scratch / "tenth", "1.0", {"opt": tenth})
    tenth_installer.reset(tenth_media)

    package, root = make_package(bench, tree), bench.scratch / "root"
    prepare_dpkg_root(root)
    subprocess.run(dpkg(root, "-i", package), stdout=subprocess.DEVNULL, check=True)
    names = bench.scratch / "names"
    names.write_bytes(subprocess.check_output(["find", tree, "-type", "f", "-print0"]))
    ours, by_dpkg, by_sha256sum, on_a_tenth = bench.race(
        command(installer, "Check1"), dpkg(root, "--verify", "tree"),
        ["xargs", "--null", f"--arg-file={names}", f"--max-procs={bench.cores()}",
         f"--max-args={NAMES_PER_HASHER}", "sha256sum"],
        command(tenth_installer, "Check1"), env=installer.env)
    yield Ratio("Check a real tree", "dpkg --verify", ours, by_dpkg, target=1)
    yield Ratio("Check a real tree", "sha256sum on all cores", ours, by_sha256sum, target=0.5)
    yield Ratio("Check a real tree", "a tenth of it", ours, on_a_tenth, target=10.5)
    remove(root, media.parent, tenth_media.parent, installer.target, tenth_installer.target)


def backup_archive(target):
    archives = list((target / "InstBkp").rglob("*.zip"))
    if len(archives) != 1:
        raise RuntimeError(f"the upgrade saved its files in {archives}, not in one archive")
    return archives[0]


def rollbacks(bench, _):
    """Rollbacks of the real tree and of a tenth of it, raced with the floor of the real one."""
    real, tenth = (Levels(bench, tree) for tree in (bench.real_tree(), bench.tenth_tree()))
    installers = [installer_for(bench, levels.tree) for levels in (real, tenth)]

    def upgrade():
        for levels, installer in zip((real, tenth), installers):
            installer.reset(levels.old)
            run(installer, installer.command(levels.new))

    upgrade()
    archive, restored = bench.scratch / "backup.zip", bench.scratch / "restored"
    subprocess.run(["cp", backup_archive(installers[0].target), archive], check=True)

    def prepare():
        upgrade()
        remove(restored)

    ours, floor, on_a_tenth = bench.race(
        command(installers[0], "Rollback"), ["python3", FLOOR, archive, restored],
        command(installers[1], "Rollback"), prepare=prepare, env=installers[0].env)
    upgrade()
    run(installers[0], command(installers[0], "Rollback"))
    subprocess.run(["diff", "-rq", real.tree, installers[0].target / "opt"], check=True)
    yield Ratio("Roll back a real tree", "its backup inflated on all cores", ours, floor, target=2)
    yield Ratio("Roll back a real tree", "a tenth of it", ours, on_a_tenth, target=10.5)
    remove(*(installer.target for installer in installers))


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
    yield from rollbacks(bench, installer)
    few, many = (time_rollback(bench, installer, count) for count in (5_000, 50_000))
    yield Ratio("Roll back 50,000 files", "5,000", many, few, target=12)
