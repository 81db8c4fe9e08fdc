"""Whole silent installations and upgrades: against the system's tools, and as they grow."""

import contextlib
import os
import shutil
import sqlite3
import subprocess
import zipfile

from harness import MEGABYTE, ROOT, Memory, Ratio, remove

FLOOR = ROOT / "benchmarks/inflate_on_all_cores.py"

PACKAGES = ["unzip"]

FILES_PER_FOLDER = 50
PRODUCT = r"CODE\bench\Product"

MEDIA = r"""<Media rootFeature="CODE\bench\root.media" type="CODE" instMode="standalone_upgrade"
       maxInstPathLen="100" maxPathLength="1000">
  <ProductInfos spLevel="{level}" gaLevel="1" osds="linux" versionLongName="Bench {level}"/>
  <InstallationType id="bench"/>
  <Steps><Step>TARGET_PATH</Step><Any/></Steps>
</Media>"""

FEATURES = r"""<Features>
  <Feature name="CODE\bench\root.media">
    <Variables>
      <Path name="TARGET_PATH" type="dir"/>
      <SelectProduct><Item name="{product}" value="true"/></SelectProduct>
      <SetComponent name="{product}" value="true" fixed="true"/>
    </Variables>
    <I name="{product}"/>
  </Feature>
  <Feature name="{product}">{includes}</Feature>
  {features}
</Features>"""

FEATURE = """<Feature name="{name}">
  <Actions><FileAction><Files from="{source}" to="{to}"/></FileAction></Actions>
</Feature>"""


def link_into(source, folder):
    """`folder` gets the tree of `source` as hard links, or as a copy across file systems."""
    try:
        shutil.copytree(source, folder, symlinks=True, copy_function=os.link)
    except (OSError, shutil.Error):
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(source, folder, symlinks=True)


def make_media(folder, level, sources):
    """A media with a feature for each of `sources`, which maps a destination to a folder."""
    names = [rf"CODE\bench\part{number}" for number in range(len(sources))]
    description = folder.with_name(folder.name + "-source")
    description.mkdir()
    # A media takes its files from inside its source only.
    for name, source in zip(names, sources.values()):
        link_into(source, description / name.rsplit("\\", 1)[-1])
    (description / "media.xml").write_text(MEDIA.format(level=level))
    (description / "meta.TOCxml").write_text(FEATURES.format(
        product=PRODUCT, includes="".join(f'<I name="{name}"/>' for name in names),
        features="".join(FEATURE.format(name=name, source=name.rsplit("\\", 1)[-1], to=to)
                         for name, to in zip(names, sources))))
    subprocess.run([ROOT / "scripts/make-media", description, folder], check=True)
    return folder / "1"


def make_small_files(tree, count, level):
    """Every file differs from level to level, so that an upgrade saves and replaces them all."""
    for number in range(count):
        file = tree / f"module{number // FILES_PER_FOLDER}" / f"resource{number}.properties"
        file.parent.mkdir(parents=True, exist_ok=True)
        file.write_text(f"level={level}\nnumber={number}\n" * 30)
    return tree


def drop_index(media):
    with contextlib.closing(sqlite3.connect(media / "media.db")) as database:
        database.execute("DROP INDEX FilesByFeature")


def make_package(bench, tree):
    package = bench.scratch / "tree.deb"
    staging = bench.scratch / "package"
    (staging / "DEBIAN").mkdir(parents=True)
    (staging / "DEBIAN/control").write_text(
        "Package: tree\nVersion: 1\nArchitecture: all\nMaintainer: nobody\nDescription: A tree\n")
    subprocess.run(["cp", "-al", tree, staging / "opt"], check=True)
    subprocess.run(["dpkg-deb", "-Zgzip", "-z6", "--build", staging, package],
                   stdout=subprocess.DEVNULL, check=True)
    return package


def prepare_dpkg_root(root):
    for folder in "info", "updates":
        (root / "var/lib/dpkg" / folder).mkdir(parents=True)
    (root / "var/lib/dpkg/status").touch()


def dpkg(root, *arguments):
    return ["dpkg", f"--root={root}", "--log=/dev/null", "--force-not-root,bad-path", *arguments]


class Installer:
    def __init__(self, bench):
        self.bench = bench
        self.target = bench.scratch / "target"
        self.env = {"TEMP": str(bench.scratch)}

    def command(self, media):
        return [self.bench.program("consetup"), "-CDpath", media, "--silentMode",
                "--var", f"TARGET_PATH={self.target}"]

    def reset(self, installed=None):
        remove(self.target)
        if installed:
            subprocess.run(self.command(installed), env=os.environ | self.env,
                           stdout=subprocess.DEVNULL, check=True)

    def time(self, media, tree, over=None, repeats=None):
        """Times the installation of `media`, and makes sure that it has put `tree` in place."""
        timing = self.bench.time(self.command(media), lambda: self.reset(over), self.env, repeats)
        subprocess.run(["diff", "-rq", tree, self.target / "opt"], check=True)
        return timing


def against_peers(bench, installer):
    tree = bench.real_tree()
    media = make_media(bench.scratch / "real", "1.0", {"opt": tree})
    installer.time(media, tree, repeats=1)

    package, root = make_package(bench, tree), bench.scratch / "root"
    archive = bench.scratch / "tree.zip"
    subprocess.run(["python3", "-m", "zipfile", "-c", archive, tree], check=True)

    def prepare():
        remove(installer.target, root)
        prepare_dpkg_root(root)

    ours, by_dpkg, by_unzip, by_cp = bench.race(
        installer.command(media),
        dpkg(root, "-i", package),
        ["unzip", "-q", archive, "-d", root],
        ["cp", "-a", tree, root / "opt"], prepare=prepare, env=installer.env)
    yield Ratio("Install a real tree", "dpkg -i", ours, by_dpkg, target=0.6)
    yield Ratio("Install a real tree", "unzip", ours, by_unzip, target=0.5)
    yield Ratio("Install a real tree", "cp -a", ours, by_cp, target=1)
    remove(root, media.parent)


class Levels:
    """Two levels of a tree as media, and what the floor of the upgrade from one to the other needs:
    an archive of the files that it writes and the list of those that it removes."""

    def __init__(self, bench, tree):
        self.tree = tree
        self.upgraded, written, removed = bench.upgraded_tree(tree)
        folder = bench.scratch / tree.name
        folder.mkdir()
        self.old = make_media(folder / "1.0", "1.0", {"opt": tree})
        self.new = make_media(folder / "1.1", "1.1", {"opt": self.upgraded})
        self.archive, self.removed = folder / "written.zip", folder / "removed"
        with zipfile.ZipFile(self.archive, "w", zipfile.ZIP_DEFLATED) as archive:
            for name in written:
                archive.write(self.upgraded / name, name)
        self.removed.write_text("".join(f"{name}\n" for name in removed))
        self.floor_target, self.aside = folder / "floor", folder / "aside"

    def floor(self):
        return ["python3", FLOOR, self.archive, self.floor_target / "opt", "--aside", self.aside,
                "--remove", self.removed]

    def reset_floor(self):
        remove(self.floor_target, self.aside)
        self.floor_target.mkdir()
        subprocess.run(["cp", "-a", self.tree, self.floor_target / "opt"], check=True)

    def check(self, installer):
        """Makes sure that the upgrade and its floor both write the upgraded tree."""
        installer.reset(self.old)
        self.reset_floor()
        for arguments in installer.command(self.new), self.floor():
            subprocess.run(arguments, env=os.environ | installer.env, stdout=subprocess.DEVNULL,
                           check=True)
        # The floor leaves the folders that it empties.
        subprocess.run(["find", self.floor_target, "-type", "d", "-empty", "-delete"], check=True)
        for folder in installer.target, self.floor_target:
            subprocess.run(["diff", "-rq", self.upgraded, folder / "opt"], check=True)


def installer_for(bench, tree):
    installer = Installer(bench)
    installer.target = bench.scratch / f"{tree.name}-target"
    return installer


def upgrades(bench, _):
    """Upgrades of the real tree and of a tenth of it, raced with the floor of the real one."""
    real, tenth = (Levels(bench, tree) for tree in (bench.real_tree(), bench.tenth_tree()))
    real_installer, tenth_installer = (installer_for(bench, levels.tree) for levels in (real, tenth))

    def prepare():
        real_installer.reset(real.old)
        tenth_installer.reset(tenth.old)
        real.reset_floor()

    ours, floor, on_a_tenth = bench.race(
        real_installer.command(real.new), real.floor(), tenth_installer.command(tenth.new),
        prepare=prepare, env=real_installer.env)
    real.check(real_installer)
    yield Ratio("Upgrade a real tree", "its files written on all cores", ours, floor, target=2)
    yield Ratio("Upgrade a real tree", "a tenth of it", ours, on_a_tenth, target=10.5)
    remove(real_installer.target, tenth_installer.target)


def as_the_tree_grows(bench, installer):
    real, tenth = bench.real_tree(), bench.tenth_tree()
    media = [make_media(bench.scratch / f"grown-{tree.name}", "1.0", {"opt": tree})
             for tree in (real, tenth)]
    ours, on_a_tenth = bench.race(*(installer.command(volume) for volume in media),
                                  prepare=installer.reset, env=installer.env)
    yield Ratio("Install a real tree", "a tenth of it", ours, on_a_tenth, target=10.5)
    remove(*(volume.parent for volume in media))


def as_files_grow(bench, installer):
    levels = "1.0", "1.1"
    timings = {}
    for count in 10_000, 100_000:
        trees = [make_small_files(bench.scratch / f"{count}-{level}-files", count, level)
                 for level in levels]
        old, new = (make_media(bench.scratch / f"{count}-{level}", level,
                               {f"opt/{folder.name}": folder for folder in tree.iterdir()})
                    for level, tree in zip(levels, trees))
        for index in "with", "without":
            if index == "without":
                drop_index(old)
                drop_index(new)
            timings[f"Install 100,000 files {index} an index", count] = installer.time(
                old, trees[0])
            timings[f"Upgrade 100,000 files {index} an index", count] = installer.time(
                new, trees[1], over=old)
    for what, count in timings:
        if count == 100_000:
            yield Ratio(what, "10,000", timings[what, count], timings[what, 10_000], target=12)

    # With all files in one feature, the volume's whole directory is in memory at once.
    old, new = (make_media(bench.scratch / f"whole-{level}", level, {"opt": tree})
                for level, tree in zip(levels, trees))
    drop_index(old)
    drop_index(new)
    yield Memory("Upgrade 100,000 files of one feature",
                 installer.time(new, trees[1], over=old, repeats=1), target_megabytes=150)


def huge_file(bench, installer):
    tree = bench.scratch / "huge"
    tree.mkdir()
    with (tree / "file").open("wb") as file:
        file.truncate(5000 * MEGABYTE)
    media = make_media(bench.scratch / "huge-media", "1.0", {"opt": tree})
    yield Memory("Install a file of 5 GB", installer.time(media, tree, repeats=1),
                 target_megabytes=30)


def measure(bench):
    installer = Installer(bench)
    for part in against_peers, as_the_tree_grows, upgrades, as_files_grow, huge_file:
        yield from part(bench, installer)
