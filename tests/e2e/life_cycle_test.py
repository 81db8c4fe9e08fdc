"""One installation through its whole life, with the real programs on media as they ship.

The media carry their installer, two volumes, a bundle, configuration files, a schema and a further
media that the first installation launches. After each step the whole tree is compared with the one
that the media's sources and the rules of the configuration files give.
"""

import dataclasses
import hashlib
import os
import re
import stat
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

from harness import MEDIA, OWN_FOLDERS, InstallerTest, contents, describe
from schema_test import FIXTURES, make_query_tool

SERVER, TOOLS = r"CODE\test\Server", r"CODE\test\Tools"
PASSWORD = "s3cret-word"
FIRST_PORT, SECOND_PORT = "47310", "47311"
BUNDLE = "linux/Resources.ZORRsc"
FAMILIES = "linux/reffiles/KTSFamilies"

BLOCK = bytes(range(256))

# Files of each product by level: the content, and the mode unless it is 644. Each level of the
# server brings a hot fix of its schema family.
FILES = {
    SERVER: {
        "1.0": {"bin/pellum": ("server 1.0", 0o755), "share/readme": "same",
                "share/dropped": ("gone at 1.1", 0o640), "lib/block": (BLOCK * 1200, 0o444)},
        "1.1": {"bin/pellum": ("server 1.1", 0o750), "share/readme": "same",
                "share/added/deep": "new at 1.1", "lib/block": (BLOCK * 1300, 0o444),
                f"{FAMILIES}/Core_HF.xml": '<HF version="1"><L num="1"><S name="fix1"/></L></HF>'},
        "1.2": {"bin/pellum": ("server 1.2", 0o750), "share/readme": "same",
                "share/added/deep": "changed at 1.2", "lib/block": (BLOCK * 1300, 0o444),
                f"{FAMILIES}/Core_HF.xml": '<HF version="1"><L num="1"><S name="fix1"/></L>'
                                           '<L num="2"><S name="fix2"/></L></HF>'},
    },
    TOOLS: {"1.0": {"pellum-tool": ("tool 1.0", 0o755)},
            "1.1": {"pellum-tool": ("tool 1.1", 0o755), "help": "help"},
            "1.2": {"pellum-tool": ("tool 1.1", 0o755), "help": "more help"}},
}
for level in FILES[SERVER].values():
    level[f"{FAMILIES}/Core.xml"] = (
        '<KTSFamilyGA><V name="1"><Install><S name="core.kts"/></Install></V></KTSFamilyGA>')
    level.update({f"{FAMILIES}/kts/{name}.kts": f"note {name};" for name in (
        "core", "fix1-upgrade", "fix1-downgrade", "fix2-upgrade", "fix2-downgrade")})
    level[f"{FAMILIES}/kts/CheckKTSFamilyVersion.tcl"] = (
        FIXTURES / "CheckKTSFamilyVersion.tcl").read_text()

# Entries of the server's bundle by level.
ENTRIES = {"1.0": {"same": "same", "code/changed": "1.0", "dropped": "1.0"},
           "1.1": {"same": "same", "code/changed": "1.1", "added": "1.1"},
           "1.2": {"same": "same", "code/changed": "1.2", "added": "1.1"}}

MAIN = MEDIA.replace(
    "osds=", 'rootLevel="1" marketingVersion="R1" VersionShortName="V{level}" osds=')

FEATURES = r"""<Features>
  <Feature name="CODE\test\root.media">
    <Variables>
      <Path name="TARGET_PATH" type="dir"/>
      <Port name="ServerPort" value="{first_port}" reconfigurable="true"/>
      <SelectProduct><Item name="CODE\test\Server" value="true"/><Item name="CODE\test\Tools"/>
      </SelectProduct>
      <Text name="PATH_PH_ServerKts" value="{folder}/tool" fixed="true"/>
      <Text name="PATH_PH_Server" value="{folder}/tool" fixed="true"/>
      <Text name="Path_CustomSchemaDir" value="{folder}/tool" fixed="true"/>
      <Text name="Text_SuperUserName" value="creator" fixed="true"/>
      <Password name="Text_SuperUserPwd"/>
    </Variables>
    <I name="CODE\test\Server" condition="SelectProduct.CODE\test\Server"/>
    <I name="CODE\test\Tools" condition="SelectProduct.CODE\test\Tools"/>
    <Actions>
      <LaunchMediaAction id="AddOn" relativePath="add-on" noInstaller="true" description="Add-on"
                         args="--silentMode --var TARGET_PATH={folder}/add-on"/>
    </Actions>
  </Feature>
  <Feature name="CODE\test\Server" description="Test server">
    <Actions>
      <FileAction volume="2" whenAdditional="normal" whenUpgrade="normal">
        <Files from="server"/><Files from="entries" to="linux" bundle="true"/>
      </FileAction>
      <IniFileWriteAction id="Port" shFile="^e(TARGET_PATH)/etc/server.ini" shMode="ini"
          section="server" key="port" value="^e(ServerPort)" whenUpgrade="normal"
          whenReconfig="normal"/>
      <JavaPropertiesFileWriteAction id="Level" file="^e(TARGET_PATH)/etc/server.properties"
          key="server.level" value="{level}" whenUpgrade="normal"/>
      <TxtFileWriteAction id="Greeting" file="^e(TARGET_PATH)/etc/motd" append="false"
          whenUpgrade="normal" whenReconfig="normal">
        <AddLine value="Pellum {level} listens on ^e(ServerPort)"/>
      </TxtFileWriteAction>
      <TomEESetenvFileWriteAction id="Home" file="^e(TARGET_PATH)/bin/setenv.sh" section="pellum"
          key="PELLUM_HOME" value="^e(TARGET_PATH)" whenUpgrade="normal"/>
      <DeleteFileAction id="Unsay" whenFirstInstall="never" whenDelete="normal" type="file"
          path="^e(TARGET_PATH)/etc/motd"/>
      <ZtGenerateScriptFromFamilies id="gen" whenUpgrade="normal"
                                    tclFilename="{folder}/schema/install.tcl"/>
      <ZtDeclareFamily id="Core" name="Core" targetId="gen"/>
      <ZtExecuteKts id="Schema" whenUpgrade="normal" output="{folder}/schema/install">
        <ktssetenv key="SUPER_USER_NAME" value="^e(Text_SuperUserName)" typeEnv="kts"/>
        <ktssetenv key="SUPER_USER_PWD" value="^E(Text_SuperUserPwd)" typeEnv="env"/>
        <run file="{folder}/schema/install.tcl"/>
        <ReturnCode neq="0" type="error"/>
      </ZtExecuteKts>
    </Actions>
  </Feature>
  <Feature name="CODE\test\Tools" description="Test tools">
    <Actions>
      <FileAction whenAdditional="normal" whenUpgrade="normal">
        <Files from="tools" to="tools"/>
      </FileAction>
    </Actions>
  </Feature>
</Features>"""

# The main media's description, under another name.
ADD_ON = (MEDIA.replace(r"CODE\test\media", r"CODE\test\add-on")
          .replace("root.media", "add-on.media").replace('id="test"', 'id="add-on"')
          .format(level="1.0", attributes="").replace("Test 1.0", "Add-on 1.0"))

ADD_ON_FEATURES = r"""<Features>
  <Feature name="CODE\test\add-on.media">
    <Variables>
      <Path name="TARGET_PATH" type="dir"/>
      <SelectProduct><Item name="CODE\test\AddOn" value="true"/></SelectProduct>
      <SetComponent name="CODE\test\AddOn" value="true" fixed="true"/>
    </Variables>
    <I name="CODE\test\AddOn"/>
  </Feature>
  <Feature name="CODE\test\AddOn" description="Add-on">
    <Actions><FileAction><Files from="files"/></FileAction></Actions>
  </Feature>
</Features>"""
ADD_ON_FILES = {"lib/add-on.so": ("add-on", 0o755)}

WRITTEN, KEPT = "written by this step", "kept from the step before"
NANOSECONDS_PER_SECOND = 10**9
CHECKED = "The check found no errors"
COMMITTED = "The installed level is committed"
ROLLED_BACK = "The installation was rolled back"
CANNOT_ROLL_BACK = "The installed level is committed and cannot be rolled back."


def setenv_block(value):
    """A block of the setenv script, as a new one stands: between blank lines."""
    return (f"\n## Korvane - DO NOT MODIFY - pellum - BEGIN ##\nPELLUM_HOME=\"{value}\"\n"
            "export PELLUM_HOME\n## Korvane - DO NOT MODIFY - pellum - END   ##\n\n")


def shown(content):
    """A content as a difference shows it best: short ones as they are, long ones by digest."""
    return content if len(content) <= 64 else "sha256 " + hashlib.sha256(content).hexdigest()


def configuration(level, port, target):
    """What the configuration actions of `level` write, by file."""
    return {"etc/server.ini": f"[server]\nport={port}\n",
            "etc/server.properties": f"server.level={level}\n",
            "etc/motd": f"Pellum {level} listens on {port}\n",
            "bin/setenv.sh": setenv_block(target)}


CONFIGURATION_FILES = set(configuration("", "", ""))


@dataclasses.dataclass(frozen=True)
class State:
    """What the installation should hold after a step."""
    level: str
    products: tuple
    port: str
    configured: str  # The level whose configuration actions ran last.
    levels: tuple  # Those that a rollback can return to, and the current one; oldest first.
    backups: tuple = ()
    committed: str | None = None


class LifeCycleTest(InstallerTest):
    def setUp(self):
        super().setUp()
        self.add_on = self.folder / "add-on"
        self.tool = make_query_tool(self.folder, PASSWORD)
        (self.folder / "schema").mkdir()
        umask = os.umask(0)
        os.umask(umask)
        self.created_mode = 0o666 & ~umask
        self.stamp = self.folder / "stamp"

    def make_level(self, level):
        sources = {f"{folder}/{name}": description
                   for product, folder in ((SERVER, "server"), (TOOLS, "tools"))
                   for name, description in FILES[product][level].items()}
        sources |= {f"entries/{name}": text for name, text in ENTRIES[level].items()}
        media = self.make_media(
            level, files={}, installer=True,
            media=MAIN.format(level=level, attributes=""),
            features=FEATURES.format(level=level, folder=self.folder, first_port=FIRST_PORT),
            sources=sources)
        if level == "1.0":
            add_on = self.make_media(name="add-on", files=ADD_ON_FILES, media=ADD_ON,
                                     features=ADD_ON_FEATURES, launcher=True)
            add_on.rename(media / "add-on")
        return media

    # Running the programs as an administrator does: through the launcher on the media.

    def launch(self, media, *arguments, code=0, typed=None):
        self.stamp.touch()
        return self.execute([media / "conlaunch.sh", *arguments], code=code, typed=typed).stdout

    def install(self, media, *answers, options=(), code=0):
        """A silent run; passwords are never recorded, so each run is given them."""
        given = (f"TARGET_PATH={self.target}", f"Text_SuperUserPwd={PASSWORD}", *answers)
        return self.launch(media, "--silentMode", *options,
                           *(word for answer in given for word in ("--var", answer)), code=code)

    def manage(self, media, operation, *answers, code=0):
        """Through the panels, as an administrator at the console does."""
        given = (f"Radio_ZORSoftwareMgtCheck.{operation}=true", *answers)
        return self.launch(media, "--mgt", self.target,
                           *(word for answer in given for word in ("--var", answer)),
                           typed="\n", code=code)

    # What the tree and the records hold, and what they should.

    def tree(self):
        """Content, mode and time of each file of both installations, and the bundle's entries."""
        files = {}
        for root in self.target, self.add_on:
            for path in root.rglob("*"):
                name = str(path.relative_to(self.folder))
                if path.relative_to(root).parts[0] in OWN_FOLDERS or not path.is_file():
                    continue
                if path.name == "Resources.ZORRsc":
                    files |= {f"{name}:{entry}": (shown(content),)
                              for entry, content in self.bundle_entries(path).items()}
                    continue
                status = path.stat()
                files[name] = (shown(path.read_bytes()), stat.S_IMODE(status.st_mode),
                               status.st_mtime_ns)
        return files

    def bundle_entries(self, bundle):
        with tempfile.TemporaryDirectory() as scratch:
            os.chmod(scratch, 0o777)
            self.execute([self.installer / "bin/ZORSysRscCmd", "-u", "--from-file", bundle,
                          "--to-dir", f"{scratch}/out"])
            return contents(Path(scratch, "out"))

    def expected_tree(self, state, written):
        """From the media's sources, and the configuration files' rules.

        A configuration file's time is WRITTEN for those in `written`, else KEPT.
        """
        def sources(folder, prefix):
            return {prefix + name: (shown(content), stat.S_IMODE(mode), time * NANOSECONDS_PER_SECOND)
                    for name, (content, mode, time) in describe(folder).items()}

        level = self.source(state.level)
        tree = sources(self.source("add-on") / "files", "add-on/") | sources(level / "server",
                                                                             "target/")
        if TOOLS in state.products:
            tree |= sources(level / "tools", "target/tools/")
        tree |= {f"target/{BUNDLE}:{name}": (shown(content),)
                 for name, content in contents(level / "entries").items()}
        configured = configuration(state.configured, state.port, self.target)
        tree |= {f"target/{name}": (shown(text.encode()), self.created_mode,
                                    WRITTEN if name in written else KEPT)
                 for name, text in configured.items()}
        return tree

    def records(self):
        """The records that an administrator goes by, as a state without port and configuration."""
        data = self.target / "InstallData"
        installed = ElementTree.parse(data / "Installed.cmp").getroot()
        # The root feature's own actions are recorded as a component of their own.
        products = {component.get("name"): component.get("version")
                    for component in installed.iter("Component")
                    if not component.get("name").startswith("DIRECT#")}
        return State(
            level=max(products.values()), products=tuple(sorted(products)), port=None,
            configured=None,
            levels=tuple(sorted(path.name.removeprefix("InstallData.")
                                for path in data.glob("InstallData.*")
                                if ElementTree.parse(path).getroot().get("complete") == "true")),
            backups=tuple(sorted(path.name for path in (self.target / "InstBkp").glob("*"))),
            committed=installed.get("committed"))

    def assert_state(self, step, state, written=(), previous=None):
        """Compares the tree and the records with `state`, and returns the tree for the next step.

        `previous` is the tree before the step.
        """
        actual = self.tree()
        expected = self.expected_tree(state, written)
        for name, entry in expected.items():
            if name in actual and entry[-1] in (WRITTEN, KEPT):
                *rest, time = actual[name]
                if entry[-1] == WRITTEN and time >= self.stamp.stat().st_mtime_ns:
                    actual[name] = (*rest, WRITTEN)
                elif entry[-1] == KEPT and previous and previous.get(name, ())[-1:] == (time,):
                    actual[name] = (*rest, KEPT)
        self.assertEqual(actual, expected, step)
        self.assertFalse((self.target / "InstallData/incomplete").exists(), step)
        self.assertEqual(self.records(), dataclasses.replace(state, port=None, configured=None),
                         step)
        return self.tree()

    def families(self):
        return [tuple(line.split("\t")[1:]) for line in (self.tool / "db").read_text().splitlines()
                if line.startswith("family\t")]

    def test_one_installation_from_its_first_run_to_its_removal(self):
        media = {level: self.make_level(level) for level in ("1.0", "1.1", "1.2")}

        self.install(media["1.0"], f"ServerPort={FIRST_PORT}", rf"SelectProduct.{SERVER}=true",
                     rf"SelectProduct.{TOOLS}=false")
        state = State("1.0", (SERVER,), FIRST_PORT, "1.0", ("1.0",))
        tree = self.assert_state("first installation", state, CONFIGURATION_FILES)
        self.assertEqual(self.families(), [("Core", "1")])

        self.install(media["1.0"], rf"SelectProduct.{SERVER}=true", rf"SelectProduct.{TOOLS}=true")
        state = dataclasses.replace(state, products=(SERVER, TOOLS))
        tree = self.assert_state("product added", state, (), tree)

        self.install(media["1.0"], f"ServerPort={SECOND_PORT}", options=["--reconfig"])
        state = dataclasses.replace(state, port=SECOND_PORT)
        tree = self.assert_state("reconfigured", state, {"etc/server.ini", "etc/motd"}, tree)
        before_upgrades = self.tree()

        self.install(media["1.1"])
        state = dataclasses.replace(state, level="1.1", configured="1.1", levels=("1.0", "1.1"),
                                    backups=("1.0",))
        tree = self.assert_state("upgraded to 1.1", state, CONFIGURATION_FILES, tree)
        self.assertEqual(self.families(), [("Core", "1"), ("Core", "1.1")])

        self.install(media["1.2"])
        state = dataclasses.replace(state, level="1.2", configured="1.2",
                                    levels=("1.0", "1.1", "1.2"), backups=("1.0", "1.1"))
        tree = self.assert_state("upgraded to 1.2", state, CONFIGURATION_FILES, tree)
        self.assertEqual(self.families(), [("Core", "1"), ("Core", "1.1"), ("Core", "1.2")])

        listed = self.manage(media["1.2"], "List")
        for text in "Test server", "Test tools", "1.2", str(self.target):
            self.assertIn(text, listed)
        tree = self.assert_state("listed", state, (), tree)

        self.assertIn(CHECKED, self.manage(media["1.2"], "Check1"))
        damaged = self.target / "bin/pellum"
        damaged.chmod(0o750 | stat.S_IWUSR)
        times = damaged.stat()
        damaged.write_bytes(b"server 1.X")
        os.utime(damaged, ns=(times.st_atime_ns, times.st_mtime_ns))
        checked = " ".join(self.manage(media["1.2"], "Check1", code=1).split())
        self.assertEqual(re.findall(r'File "[^"]*"[^.]*\.', checked),
                         [f'File "{damaged}" has been modified after the installation.'])

        # A rollback returns to the level of the last commit, or of the first installation.
        # It runs that level's upgrade actions again, so without their passwords it changes nothing.
        damaged_tree = self.tree()
        refused = " ".join(self.manage(media["1.2"], "Rollback", code=1).split())
        self.assertIn("a --varlist file: Text_SuperUserPwd", refused)
        self.assertEqual(self.tree(), damaged_tree)
        self.assertEqual(self.records(), dataclasses.replace(state, port=None, configured=None))
        rolled_back = self.manage(media["1.2"], "Rollback", f"Text_SuperUserPwd={PASSWORD}")
        self.assertIn(ROLLED_BACK, rolled_back)
        state = dataclasses.replace(state, level="1.0", configured="1.0", levels=("1.0",),
                                    backups=())
        # The configuration files come back as 1.0 left them, and the actions that the rollback
        # runs again leave them so.
        # The backups keep times to the second.
        saved = {name: (*entry[:-1], entry[-1] // NANOSECONDS_PER_SECOND * NANOSECONDS_PER_SECOND)
                 for name, entry in before_upgrades.items() if name[len("target/"):] in
                 CONFIGURATION_FILES}
        tree = self.assert_state("rolled back", state, (), saved)

        self.install(media["1.2"])
        state = dataclasses.replace(state, level="1.2", configured="1.2", levels=("1.0", "1.2"),
                                    backups=("1.0",))
        tree = self.assert_state("upgraded to 1.2 again", state, CONFIGURATION_FILES, tree)

        self.assertIn(COMMITTED, self.manage(media["1.2"], "Commit"))
        state = dataclasses.replace(state, levels=("1.2",), backups=(), committed="1.2")
        tree = self.assert_state("committed", state, (), tree)
        self.assertFalse((self.target / "InstBkp").exists())

        self.assertIn(CANNOT_ROLL_BACK, self.manage(media["1.2"], "Rollback", code=1))
        tree = self.assert_state("rollback refused", state, (), tree)

        # What the configuration actions wrote goes with the installation, unless the administrator
        # changed it since: through every level, the rollback and the commit, the records tell.
        edited = self.target / "etc/server.ini"
        edited.write_text(edited.read_text() + "# the administrator's\n")
        removal = " ".join(self.launch(media["1.2"], "--uninst", self.target, typed="2\n").split())
        self.assertIn("1 file that an action of the installation wrote stays, as the "
                      f"administrator's, who changed it since: {edited}.", removal)
        self.assertNotIn("stays, as the administrator's:", removal)
        found = self.tree()
        self.assertTrue(found.pop("target/etc/server.ini")[0].endswith(b"# the administrator's\n"))
        self.assertEqual(found, {name: entry for name, entry in tree.items()
                                 if name.startswith("add-on/")})
        self.assertEqual(os.listdir(self.target / "InstallData"), ["log"])
        self.assertIn("nothing to manage", self.manage(media["1.2"], "List", code=3))
        # Neither the rollback nor the repeated upgrade touched the schema.
        self.assertEqual(self.families(), [("Core", "1"), ("Core", "1.1"), ("Core", "1.2")])


if __name__ == "__main__":
    unittest.main()
