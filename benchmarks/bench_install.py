"""Whole silent installations and upgrades: against the system's tools, and as they grow."""

import contextlib
import os
import sqlite3
import subprocess

from harness import MEGABYTE, ROOT, Memory, Ratio, remove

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


def make_media(folder, level, sources):
    """A media with a feature for each of `sources`, which maps a destination to a folder."""
    names = [rf"CODE\bench\part{number}" for number in range(len(sources))]
    description = folder.with_name(folder.name + "-source")
    description.mkdir()
    (description / "media.xml").write_text(MEDIA.format(level=level))
    (description / "meta.TOCxml").write_text(FEATURES.format(
        product=PRODUCT, includes="".join(f'<I name="{name}"/>' for name in names),
        features="".join(FEATURE.format(name=name, source=source, to=to)
                         for name, (to, source) in zip(names, sources.items()))))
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

    ours, by_dpkg, by_unzip = bench.race(
        installer.command(media),
        dpkg(root, "-i", package),
        ["unzip", "-q", archive, "-d", root], prepare=prepare, env=installer.env)
    yield Ratio("Install a real tree", "dpkg -i", ours, by_dpkg, target=0.6)
    yield Ratio("Install a real tree", "unzip", ours, by_unzip, target=0.5)
    remove(root, media.parent)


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
    for part in against_peers, as_files_grow, huge_file:
        yield from part(bench, installer)
