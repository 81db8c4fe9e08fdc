"""Each example in the help of make-media makes a media that installs what the help says."""

import re
import subprocess
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import PurePosixPath

import harness
from harness import ROOT, InstallerTest, contents
from two_levels import BUNDLE, bundle_entries

OS_FOLDER = "linux_x86"
OWN_FILE_ACTION = ('<FileAction whenAdditional="normal" whenUpgrade="normal">'
                   '<Files from="files"/></FileAction>')


def help_examples():
    text = subprocess.run([ROOT / "scripts/make-media", "--help"], capture_output=True, text=True,
                          check=True).stdout
    return re.findall(r"^ +<FileAction.*?</FileAction>$", text, re.MULTILINE | re.DOTALL)


class MediaHelpTest(InstallerTest):
    def test_every_example_installs_what_it_says(self):
        examples = help_examples()
        self.assertTrue(examples)
        for number, example in enumerate(examples):
            with self.subTest(example=example):
                self.check_example(str(number), example)

    def check_example(self, name, example):
        action = ElementTree.fromstring(example)
        declarations = action.findall("Files")
        targets = {files.get("target", "TARGET_PATH") for files in declarations}
        folders = {target: self.folder / f"{name}-{target}" for target in targets}
        folders["TARGET_PATH"] = self.target = self.folder / f"{name}-TARGET_PATH"

        sources, installed, entries = {}, {folder: {} for folder in folders.values()}, {}
        for files in declarations:
            for relative in ("one", "sub/two"):
                content = f"{files.get('from')} {relative}".encode()
                sources[f"{files.get('from')}/{relative}"] = content
                dest = PurePosixPath(files.get("to", "")) / relative
                if files.get("bundle") == "true" and dest.parts[0] == OS_FOLDER:
                    entries[str(dest.relative_to(OS_FOLDER))] = content
                else:
                    installed[folders[files.get("target", "TARGET_PATH")]][str(dest)] = content

        variables = "".join(f'<Path name="{target}" type="dir"/>' for target in targets
                            if target != "TARGET_PATH")
        features = harness.FEATURES.replace(OWN_FILE_ACTION, example)
        media = self.make_media(
            name=name, files={}, sources=sources,
            media=harness.MEDIA.format(level="1.0", attributes="").replace(
                'osds="linux"', f'osds="{OS_FOLDER}"'),
            features=features.format(variables=variables, actions=""))
        volumes = {"ZORAdmInstVolumesCount": action.get("volume", "1")}
        self.install(media, *(f"{target}={folder}" for target, folder in folders.items()),
                     environment=volumes)

        bundle = self.target / OS_FOLDER / BUNDLE
        self.assertEqual(bundle_entries(bundle.parent) if bundle.exists() else {}, entries)
        for folder, expected in installed.items():
            found = {path: content for path, content in contents(folder).items()
                     if path != str(bundle.relative_to(self.target))}
            self.assertEqual(found, expected, folder)


if __name__ == "__main__":
    unittest.main()
