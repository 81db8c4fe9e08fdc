"""What the engine itself costs: as the description grows, and for each program it launches."""

import subprocess

from bench_install import FEATURES, MEDIA, PRODUCT, Installer
from harness import ROOT, Ratio, remove

ACTIONS_PER_FEATURE = 5
LAUNCHES = 200

WRITE = """<TxtFileWriteAction id="write{number}" file="^e(TARGET_PATH)/written">
  <AddLine value="{number}"/>
</TxtFileWriteAction>"""
LAUNCH = '<LaunchAppAction id="launch{number}" exe="/bin/true" wait="true" forceOSBitMode="64"/>'


def make_media(folder, features, action, actions_per_feature):
    names = [rf"CODE\bench\part{number}" for number in range(features)]
    actions = "".join(action.format(number=number) for number in range(actions_per_feature))
    source = folder / "source"
    source.mkdir(parents=True)
    (source / "media.xml").write_text(MEDIA.format(level="1.0"))
    (source / "meta.TOCxml").write_text(FEATURES.format(
        product=PRODUCT, includes="".join(f'<I name="{name}"/>' for name in names),
        features="".join(f'<Feature name="{name}"><Actions>{actions}</Actions></Feature>'
                         for name in names)))
    subprocess.run([ROOT / "scripts/make-media", source, folder], check=True)
    return folder / "1"


def measure(bench):
    installer = Installer(bench)

    def race(*commands):
        return bench.race(*commands, prepare=lambda: remove(installer.target), env=installer.env)

    large, small = race(*(
        installer.command(make_media(bench.scratch / str(count), count, WRITE, ACTIONS_PER_FEATURE))
        for count in (2000, 200)))
    yield Ratio("Install 2,000 features with 10,000 actions", "a tenth of it", large, small, 12)

    ours, loop = race(installer.command(make_media(bench.scratch / "launches", 1, LAUNCH, LAUNCHES)),
                      f"for i in {{1..{LAUNCHES}}}; do /bin/true; done")
    yield Ratio(f"Install with {LAUNCHES} launches", "shell loop", ours, loop, 10)
