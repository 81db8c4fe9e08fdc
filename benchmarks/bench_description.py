"""How the cost of a run grows with the media's description."""

import subprocess

from bench_install import FEATURES, MEDIA, PRODUCT, Installer
from harness import ROOT, Ratio

ACTIONS_PER_FEATURE = 5


def make_media(folder, count):
    source = folder.with_name(folder.name + "-source")
    source.mkdir()
    names = [rf"CODE\bench\part{number}" for number in range(count)]
    actions = "".join(f'<CreateDirAction id="make{number}" name="folder{number}"/>'
                      for number in range(ACTIONS_PER_FEATURE))
    (source / "media.xml").write_text(MEDIA.format(level="1.0"))
    (source / "meta.TOCxml").write_text(FEATURES.format(
        product=PRODUCT, includes="".join(f'<I name="{name}"/>' for name in names),
        features="".join(f'<Feature name="{name}"><Actions>{actions}</Actions></Feature>'
                         for name in names)))
    subprocess.run([ROOT / "scripts/make-media", source, folder], check=True)
    return folder / "1"


def measure(bench):
    installer = Installer(bench)
    large, small = bench.race(
        *(installer.command(make_media(bench.scratch / f"features{count}", count))
          for count in (2000, 200)), prepare=installer.reset, env=installer.env)
    yield Ratio("Install 2,000 features with 10,000 actions", "200 with 1,000", large, small,
                target=12)
