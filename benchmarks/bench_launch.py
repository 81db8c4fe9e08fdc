"""What the run loop itself costs: many short launches, and many actions that never become due."""

import subprocess

from bench_install import FEATURES, MEDIA, PRODUCT, Installer
from harness import ROOT, Ratio

LAUNCHES = 200
PROGRAM = "/bin/true"


def make_media(folder, action, count):
    """A media with `count` actions; `action` has a place for its number."""
    source = folder.with_name(folder.name + "-source")
    source.mkdir()
    actions = "".join(action.format(number) for number in range(count))
    (source / "media.xml").write_text(MEDIA.format(level="1.0"))
    (source / "meta.TOCxml").write_text(
        FEATURES.format(product=PRODUCT, includes=f"<Actions>{actions}</Actions>", features=""))
    subprocess.run([ROOT / "scripts/make-media", source, folder], check=True)
    return folder / "1"


def measure(bench):
    installer = Installer(bench)
    launch = f'<LaunchAppAction id="run{{}}" exe="{PROGRAM}" wait="true" forceOSBitMode="64"/>'
    ours, shell = bench.race(
        installer.command(make_media(bench.scratch / "launches", launch, LAUNCHES)),
        f"for _ in {{1..{LAUNCHES}}}; do {PROGRAM}; done",
        prepare=installer.reset, env=installer.env)
    yield Ratio(f"Launch {LAUNCHES} programs", "a shell loop", ours, shell, target=10)

    idle = (f'<CreateDirAction id="idle{{}}" name="never" whenFirstInstall="atTheEnd" '
            f'condition="!SelectProduct.{PRODUCT}"/>')
    many, few = bench.race(
        *(installer.command(make_media(bench.scratch / f"idle{count}", idle, count))
          for count in (5000, 500)), prepare=installer.reset, env=installer.env)
    yield Ratio("Pass over 5,000 conditional actions", "500", many, few, target=12)
