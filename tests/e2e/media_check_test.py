"""scripts/make-media names, with its line, what the installer would refuse or pass over."""

import contextlib
import hashlib
import os
import shutil
import sqlite3
import stat
import struct
import subprocess
import unittest
import zipfile
from pathlib import Path

from harness import BUILD, FEATURES, MEDIA, ROOT, TIMEOUT, InstallerTest, write_files
from hostile_media_test import query
from local_users_test import LocalUserTest


class MediaCheckTest(InstallerTest):
    def make(self, name, media=None, features=None, files=None, sources=None):
        """Runs make-media on a source; returns its result and the folder of the media."""
        source, output = self.source(name), self.folder / f"media-{name}"
        write_files(source / "files", files or {"readme": "text"})
        write_files(source, {"media.xml": media or MEDIA.format(level="1.0", attributes=""),
                             "meta.TOCxml": features or FEATURES.format(variables="", actions=""),
                             **(sources or {})})
        result = subprocess.run([ROOT / "scripts/make-media", source, output], text=True,
                                capture_output=True, env={**os.environ, "PELLUM_BUILD_DIR": BUILD},
                                timeout=60, check=False)
        return result, output

    def test_each_slip_is_named_with_its_line_and_no_media_is_made(self):
        def action(xml):
            return FEATURES.format(variables="", actions=xml)

        def files(attributes):
            return action("").replace('<Files from="files"/>', f'<Files from="files" {attributes}/>')

        def variables(xml):
            return FEATURES.format(variables=xml, actions="")

        def include(attributes):
            return FEATURES.replace('<IncludeFeature name="CODE\\test\\Server"/>',
                                    f'<IncludeFeature name="CODE\\test\\Server"\n {attributes}/>')

        def twice(declaration):
            return FEATURES.replace('<Files from="files"/>', f'<Files from="files"/>\n{declaration}')

        def launch(attributes, children=""):
            return action(f'<LaunchAppAction id="l" exe="/bin/true" {attributes}>{children}'
                          "</LaunchAppAction>")

        slips = [
            (FEATURES.replace("<IncludeFeature", "<IncludeFeture"), "<IncludeFeture",
             "<IncludeFeture> is not read by the installer"),
            (action('<DeleteFileAction id="d" whenFirstInstal="normal" type="file" path="x"/>'),
             "whenFirstInstal", "the attribute whenFirstInstal of <DeleteFileAction> is not read"),
            (action('<DeleteFileAction id="d" whenUpgrade="Normal" type="file" path="x"/>'),
             'whenUpgrade="Normal"', 'whenUpgrade="Normal" of <DeleteFileAction> is no value that the'
             " installer knows"),
            (action('<DeleteFileAction id="d" whenDelete="normal"\n path="x"/>'),
             "<DeleteFileAction", "<DeleteFileAction> needs the attribute type"),
            (action('<CopyDirAction id="c" dest="conf"/>'), "<CopyDirAction",
             "<CopyDirAction> needs the attribute source"),
            (action('<CopyDirAction id="c" source="/opt/conf"/>'), "<CopyDirAction",
             "<CopyDirAction> needs the attribute dest"),
            (action('<LaunchAppAction id="l" exe="/bin/true" wait="true"/>'), "<LaunchAppAction",
             "<LaunchAppAction> needs the attribute forceOSBitMode"),
            (action('<LaunchAppAction id="l" exe="/bin/true" forceOSBitMode="64">\n'
                    '<setEnv key="A" value="b"/></LaunchAppAction>'), "<setEnv",
             "<setEnv> in <LaunchAppAction> is not read by the installer"),
            (action('<TxtFileWriteAction id="t" file="a.txt">\n'
                    '<AddLine value="^e(RedisPrt)"/></TxtFileWriteAction>'), "RedisPrt",
             'value="^e(RedisPrt)" of <AddLine> reads the variable RedisPrt, which no feature'
             " declares"),
            (FEATURES.replace('<Files from="files"/>', '<Files form="files"/>'), "form=",
             "<Files> needs the attribute from"),
            (FEATURES.replace("<Variables>", '<Variables>\n<Text name="A" vlaue="x"/>'), "vlaue",
             "the attribute vlaue of <Text> is not read by the installer"),
            (FEATURES.replace("<Variables>", '<Variables>\n<Txt name="A"/>'), "<Txt",
             "the installer refuses the feature: <Txt> in <Variables> of feature"
             " CODE\\test\\root.media is no element that the installer knows"),
            (FEATURES.replace("<FileAction ", '<FileAction volume="2x" '), "volume=",
             'volume="2x" of <FileAction> is no value that the installer knows'),
            (FEATURES.replace("<FileAction ", '<FileAction volume="100000" '), "volume=",
             'volume="100000" of <FileAction> in CODE\\test\\Server lies beyond the volumes that'
             " the media fills: no feature lies on volume 2"),
            # Slips that make every installation or uninstallation fail.
            (variables('<Text name="A"/>\n<Password name="A"/>'), "<Password",
             "<Password> declares the variable A again, which line 7 of feature"
             " CODE\\test\\root.media declares: the installer refuses every installation"),
            (variables('<Password name="A" pattern="(["/>'), "pattern",
             'pattern="([" of <Password> is no value that the installer knows: the pattern does not'
             " compile: "),
            # The library's own words would name a ")" that is not there.
            (variables('<Password name="A" pattern="[a-z"/>'), "pattern",
             'pattern="[a-z" of <Password> is no value that the installer knows: the pattern does'
             ' not compile: the "[" at offset 0 opens a set of characters that no "]" closes'),
            (variables('<Password name="A" pattern="x[[:alpha:]"/>'), "pattern",
             'pattern="x[[:alpha:]" of <Password> is no value that the installer knows: the pattern'
             ' does not compile: the "[" at offset 1 opens a set of characters that no "]" closes'),
            (variables('<Port name="A" min="70000"/>'), "70000",
             'min="70000" of <Port> is no value that the installer knows'),
            (variables('<Text name="A"\n max="4" min="8"/>'), 'min="8"',
             'min="8" of <Text> is no value that the installer knows: it is above the maximum, 4,'),
            (variables('<Port name="A" min="50000" max="40000"/>'), "50000",
             'min="50000" of <Port> is no value that the installer knows: it is above the maximum,'
             " 40000,"),
            (FEATURES.replace('<SetComponent name="CODE\\test\\Server"',
                              '<SetComponent name="CODE\\test\\Sever"'), "Sever",
             'name="CODE\\test\\Sever" of <SetComponent> names the product CODE\\test\\Sever, which'
             " no feature of meta.TOCxml is"),
            (action('<DeleteFileAction id="d" type="file" path="x" testWithOriginalMedia="no"/>'),
             "testWith", 'testWithOriginalMedia="no" of <DeleteFileAction> is no value that the'),
            (action('<ZtDeclareCmds name="c" targetId="x"\n rank="abc"/>'), 'rank="abc"',
             'the installer refuses the feature: Element ZtDeclareCmds: the attribute rank="abc" is'
             " not a whole number"),
            (action('<DeleteFileAction id="d" type="file" path="x"\n path="y"/>'), 'path="y"',
             "the attribute path of <DeleteFileAction> is given twice"),
            # The group reads the items of an AddInGroup.
            (variables('<CheckBoxes name="Boxes" canSubscribe="true"/>\n'
                       '<AddInGroup name="Boxes"><Item name="b" vlaue="true"/></AddInGroup>'),
             "vlaue", "the attribute vlaue of <Item> is not read by the installer"),
            (variables('<RadioButtons name="Size" canSubscribe="true"/>\n'
                       '<AddInGroup name="Size"><Item name="b" value="false"/></AddInGroup>'),
             'value="false"', "the attribute value of <Item> is not read by the installer"),
            (variables('<AddInGroup name="Boxes">\n<Item name="b"/></AddInGroup>'), "AddInGroup",
             'name="Boxes" of <AddInGroup> names the variable Boxes, which no feature declares'),
            (variables('<CheckBoxes name="Boxes"/>\n<AddInGroup name="Boxes"><Item name="b"/>'
                       "</AddInGroup>"), "<AddInGroup", 'name="Boxes" of <AddInGroup> adds items to'
             ' Boxes, which takes none: its declaration lacks canSubscribe="true"'),
            (FEATURES.replace("Features>", "Feature>"), "<Feature>",
             "the installer refuses the media: Incorrect meta.TOCxml root element: Feature"),
            (FEATURES.replace('type="dir"/>', 'type="dir" check="exists"/>'), "exists",
             'check="exists" of <Path> is no value that the installer knows'),
            (action('<IniFileWriteAction id="i" shFile="a.ini" value="1"/>'), "<IniFileWriteAction",
             "<IniFileWriteAction> needs the attribute key"),
            (files('to="InstallData/x"'), "InstallData",
             'to="InstallData/x" of <Files> leads into the installer\'s own folder'),
            (variables('<Text name="A"/>').replace('<Files from="files"/>',
                                                   '<Files from="files" target="A"/>'), 'target="A"',
             'target="A" of <Files> names the variable A, which is no <Path>'),
            (action('<ShowVariableAction id="s" name=""/>'), "<ShowVariableAction",
             'name="" of <ShowVariableAction> needs a value'),
            (launch('forceOSBitMode="64" outputVar=""'), "outputVar",
             'outputVar="" of <LaunchAppAction> names no variable'),
            (action('<DeleteFileAction id="d" type="dir" path="^e(TARGET_PATH)/"/>'), "<Delete",
             'path="^e(TARGET_PATH)/" of <DeleteFileAction> is refused by the installer: An action'
             " may not change ^e(TARGET_PATH)/: it is the installation folder."),
            (action('<DeleteFileAction id="d" type="dir" path="InstallData"/>'), "<Delete",
             'path="InstallData" of <DeleteFileAction> is refused by the installer'),
            # Words that the installer would take for its default without a word.
            (action('<IniFileWriteAction id="i" shFile="a.ini" shMode="INI" key="k"/>'), "INI",
             'shMode="INI" of <IniFileWriteAction> is no value that the installer knows'),
            (action('<IniFileWriteAction id="i" shFile="a.ini" key="k" where="apend"/>'), "apend",
             'where="apend" of <IniFileWriteAction> is no value that the installer knows'),
            (FEATURES.replace('type="dir"', 'type="directory"'), "directory",
             'type="directory" of <Path> is no value that the installer knows'),
            (variables('<Port name="A" value="99999"/>'), "99999",
             'value="99999" of <Port> is no value that the installer knows'),
            # A fixed value is never checked when the installer runs.
            (variables('<Port name="A"/>\n<SetPort name="A" value="99999" fixed="true"/>'), "99999",
             'value="99999" of <SetPort> is no value that the installer knows: the Port A refuses it:'
             " its ports are the numbers from 1024 to 65535"),
            (variables('<Port name="A"/>\n<SetPort name="A" value="80" fixed="true"/>'), '"80"',
             'value="80" of <SetPort> is no value that the installer knows: the Port A refuses it:'
             " its ports are the numbers from 1024 to 65535"),
            (variables('<Text name="A" pattern="[a-z]+"/>\n<SetText name="A" value="ABC"'
                       ' fixed="true"/>'), "ABC",
             'value="ABC" of <SetText> is no value that the installer knows: the Text A refuses it:'
             " it does not match the pattern [a-z]+"),
            (variables('<Email name="A"/>\n<SetEmail name="A" value="nobody" fixed="true"/>'),
             "nobody", 'value="nobody" of <SetEmail> is no value that the installer knows: the'
             " Email A refuses it: it is no e-mail address"),
            (variables('<Path name="A" type="dir" noSpace="true"/>\n<SetPath name="A" value="/a b"'
                       ' fixed="true"/>'), "/a b",
             'value="/a b" of <SetPath> is no value that the installer knows: the Path A refuses it:'
             ' it holds a space, which noSpace="true" refuses'),
            (variables('<Text name="A" max="4"/>\n<SetText name="A" value="abcde"/>'), "abcde",
             'value="abcde" of <SetText> is no value that the installer knows: the Text A refuses it:'
             " its length, 5, is above the maximum, 4"),
            (variables('<Text name="A" min="2" value="a"/>'), 'value="a"',
             'value="a" of <Text> is no value that the installer knows: its length, 1, is below the'
             " minimum, 2"),
            (launch('forceOSBitMode="64"', '<setenv key="" value="b"/>'), 'key=""',
             'key="" of <setenv> needs a value'),
            (FEATURES.replace('<Item name="CODE\\test\\Server" value="true"/>',
                              '<Item name="CODE\\test\\Server" value="true" prereqType="basic"/>'),
             "basic", 'prereqType="basic" of <Item> is no value that the installer knows'),
            (action('<IniFileWriteAction id="i" shFile="a.ini" key="k" value="^m(spLevl)"/>'),
             "spLevl", 'value="^m(spLevl)" of <IniFileWriteAction> reads ^m(spLevl), which'
             " <ProductInfos> of media.xml does not give"),
            (include('condition="SelectProduct.CODE\\test\\Sever"'), "Sever",
             'condition="SelectProduct.CODE\\test\\Sever" of <IncludeFeature> reads the item'
             " CODE\\test\\Sever of SelectProduct, which the group does not hold"),
            (action('<TxtFileWriteAction id="t" file="InstallData/x.log"/>'), "InstallData",
             'file="InstallData/x.log" of <TxtFileWriteAction> is refused by the installer: An'
             " action may not change InstallData/x.log: it lies in the installer's own folder"),
            # What the author wrote, in the author's terms.
            (include('condition="FIXED:TARGET_PATH AND"'), " AND",
             'condition="FIXED:TARGET_PATH AND" of <IncludeFeature> has AND with no condition after'
             " it"),
            (variables('<Port value="4000"/>'), "<Port",
             "<Port> declares a variable without a name"),
            (action('<FileAction><Files from="files" to="b"/></FileAction>'), 'to="b"',
             "<FileAction> is a second one of feature CODE\\test\\Server"),
            (FEATURES.replace("<Actions>", "<Actions><x <y/>"), "<x",
             "no well-formed XML: "),
            # A refusal of the feature that comes from one of its actions is the action's.
            (action('<DeleteFileAction id="d" type="file" path="x"/>\n<PopupAction msg="hello"\n'
                    ' condition="((("/>'), "<PopupAction",
             "the installer refuses the feature: In PopupAction (action 3 of feature"
             ' CODE\\test\\Server): Failed to parse expression: "(((".'),
            (action('<PopupAction id="P"/>'), "<PopupAction", "<PopupAction> needs a <ReturnCode>"
             " child"),
            (FEATURES.replace("<Actions>", "<PrerequisiteEither>\n<Feature nmae=\"CODE\\test\\Lib\"/>"
                              "</PrerequisiteEither><Actions>"), "nmae",
             "<Feature> in <PrerequisiteEither> names no feature"),
            (launch('forceOSBitMode="64" output="../x.txt"'), "../x.txt",
             'output="../x.txt" of <LaunchAppAction> leads out of the target folder'),
            # Where the files go and come from.
            (files('to="../x"'), "../x", 'to="../x" of <Files> leads out of the target folder'),
            (files('to="a/../../x"'), "../x", 'to="a/../../x" of <Files> leads out of the target'),
            (files('to="/opt/x"'), "/opt/x", 'to="/opt/x" of <Files> leads out of the target folder'),
            (files('to="./a/../InstBkp"'), "InstBkp",
             'to="./a/../InstBkp" of <Files> leads into the installer\'s own folder (InstBkp)'),
            (files('to="a/../b"'), "a/../b", 'to="a/../b" of <Files> holds "..", which the installer'
             ' refuses in the names of files: write to="b"'),
            (FEATURES.replace('from="files"', 'from=""'), 'from=""',
             'from="" of <Files> needs a value'),
            (FEATURES.replace('from="files"', 'from="../outside"'), "outside",
             'from="../outside" of <Files> leads out of the media\'s source'),
            (FEATURES.replace('from="files"', 'from="/etc/hostname"'), "hostname",
             'from="/etc/hostname" of <Files> leads out of the media\'s source'),
            (FEATURES.replace('from="files"', 'from="fils"'), "fils",
             'from="fils" of <Files> names nothing in the media\'s source'),
            (files('target="DATA_PATH"'), "DATA_PATH",
             'target="DATA_PATH" of <Files> names the variable DATA_PATH, which no feature declares'),
            (action('<CreateDirAction id="c" targetDir="DATA_PATH" name="logs"/>'), "DATA_PATH",
             'targetDir="DATA_PATH" of <CreateDirAction> names the variable DATA_PATH, which no'
             " feature declares"),
            (launch('forceOSBitMode="64" wait="true" outputVar="Version"'), "Version",
             'outputVar="Version" of <LaunchAppAction> names the variable Version, which no'),
            (action('<CopyDirAction id="c" source="conf" dest="../x"/>'), 'dest="../x"',
             'dest="../x" of <CopyDirAction> leads out of the target folder'),
            (action('<CopyDirAction id="c" source="a/../../etc" dest="x"/>'), "etc",
             'source="a/../../etc" of <CopyDirAction> leads out of the target folder'),
            (action('<CopyDirAction id="c" source="/opt/conf"\n dest="^e(TARGET_PATH)/InstBkp"/>'),
             "InstBkp", 'dest="^e(TARGET_PATH)/InstBkp" of <CopyDirAction> is refused by the'
             " installer: An action may not change ^e(TARGET_PATH)/InstBkp: it is the installer's"
             " own folder InstBkp."),
            (action('<CopyDirAction id="c" source="^e(CONF_DIR)" dest="conf"/>'), "CONF_DIR",
             'source="^e(CONF_DIR)" of <CopyDirAction> reads the variable CONF_DIR, which no'
             " feature declares"),
            (action('<DeleteFileAction id="d" type="dir" name="/var/log/old"/>'), "/var/log",
             'name="/var/log/old" of <DeleteFileAction> is absolute, but the installer takes it'
             " below the folder of TARGET_PATH: give it relative to that folder"),
            (action('<DeleteFileAction id="d" type="dir" targetDir="TARGET_PATH"\n'
                    ' name="logs/../../old"/>'), "../old",
             'name="logs/../../old" of <DeleteFileAction> leads out of the folder of TARGET_PATH'),
            (action('<DeleteFileAction id="d" type="dir" name="InstBkp"/>'), "InstBkp",
             'name="InstBkp" of <DeleteFileAction> is refused by the installer: An action may not'
             " change InstBkp: it is the installer's own folder InstBkp."),
            (action('<CreateDirAction id="c" name="InstallData/x"/>'), "InstallData",
             'name="InstallData/x" of <CreateDirAction> is refused by the installer: An action may'
             " not change InstallData/x: it lies in the installer's own folder InstallData."),
            (action('<DeleteFileAction id="d" type="dir" targetDir="LOGS" name="old"/>'), "LOGS",
             'targetDir="LOGS" of <DeleteFileAction> names the variable LOGS, which no feature'
             " declares"),
            # Values that the installer reads only when the action runs.
            (files('bundle="True"'), "True", 'bundle="True" of <Files> is no value that the'),
            (action('<DeleteFileAction id="d" whenDelete="normal" type="directory" path="x"/>'),
             "directory", 'type="directory" of <DeleteFileAction> is no value that the installer'),
            (launch('forceOSBitMode="46"'), "46",
             'forceOSBitMode="46" of <LaunchAppAction> is no value that the installer knows'),
            (launch('forceOSBitMode="64" wait="yes"'), "yes",
             'wait="yes" of <LaunchAppAction> is no value that the installer knows'),
            (action('<LaunchAppAction id="l" forceOSBitMode="64"/>'), "<LaunchAppAction",
             "<LaunchAppAction> needs the attribute exe"),
            (action('<TxtFileWriteAction id="t" append="true"/>'), "<TxtFileWriteAction",
             "<TxtFileWriteAction> needs the attribute file"),
            (action('<TxtFileWriteAction id="t" file="a.txt" append="no"/>'), "append",
             'append="no" of <TxtFileWriteAction> is no value that the installer knows'),
            (include('earlyInstall="yes"'), "yes", 'earlyInstall="yes" of <IncludeFeature> is no value that the installer knows'),
            (FEATURES.replace("<Variables>", '<Variables>\n<Text name="A" volatile="always"/>'),
             "always", 'volatile="always" of <Text> is no value that the installer knows'),
            # Whole numbers, which the installer reads as far as they go.
            (action('<DeleteFileAction id="d" type="file" path="x" whenDelete="atTheEnd2x"/>'),
             "2x", 'whenDelete="atTheEnd2x" of <DeleteFileAction> is no value that the installer'),
            (action('<DeleteFileAction id="d" type="file" path="x" duration="20x"/>'), "20x",
             'duration="20x" of <DeleteFileAction> is no value that the installer knows'),
            (action('<DeleteFileAction id="d" type="file" path="x" diskSpace="-5"/>'), "-5",
             'diskSpace="-5" of <DeleteFileAction> is no value that the installer knows'),
            (FEATURES.replace("<Variables>", '<Variables>\n<Text name="A" max="20x"/>'), "20x",
             'max="20x" of <Text> is no value that the installer knows'),
            # The children of actions, and theirs.
            (launch('forceOSBitMode="64"', '<setenv kye="A" value="b"/>'), "kye",
             "the attribute kye of <setenv> is not read by the installer"),
            (launch('forceOSBitMode="64"', '<ReturnCode neq="0">\n<Itme action="retry"/>'
                    "</ReturnCode>"), "<Itme", "<Itme> in <ReturnCode> is not read by the installer"),
            (launch('forceOSBitMode="64"', '<ReturnCode neq="0" type="eror"/>'), "eror",
             'type="eror" of <ReturnCode> is no value that the installer knows'),
            (action('<TxtFileWriteAction id="t" file="a.txt">\n<AddLine vlaue="x"/>'
                    "</TxtFileWriteAction>"), "vlaue",
             "the attribute vlaue of <AddLine> is not read by the installer"),
            # Conditions read variables by their bare names.
            (action('<DeleteFileAction id="d" type="file" path="x"\n condition="Optoins.Manual"/>'),
             "Optoins", 'condition="Optoins.Manual" of <DeleteFileAction> reads the variable Optoins,'
             " which no feature declares"),
            (FEATURES.replace('<IncludeFeature name="CODE\\test\\Server"/>',
                              '<IncludeFeature name="CODE\\test\\Server" condition="FIXED:PORT"/>'),
             "PORT", 'condition="FIXED:PORT" of <IncludeFeature> reads the variable PORT'),
            # The file list as the installer checks it, and the names that its file action takes;
            # with the files of the folder "files".
            (twice('<Files from="files/readme"/>'), "files/readme",
             '<Files from="files/readme"> delivers files/readme as readme of TARGET_PATH, which'
             ' <Files from="files"> at line 13 delivers as readme as well: the installer refuses'
             " every installation"),
            # Whatever feature lists it, and whether or not an installation chooses that one.
            (FEATURES.replace("</Features>", '<Feature name="CODE\\test\\Extra"><Actions>\n'
                              '<FileAction><Files from="files" to="."/></FileAction>'
                              "</Actions></Feature></Features>"), 'to="."',
             '<Files from="files" to="."> delivers files/readme as readme of TARGET_PATH, which'
             ' <Files from="files"> at line 13 delivers as readme as well'),
            (twice('<Files from="files/readme" to="readme"/>'), "files/readme",
             '<Files from="files/readme" to="readme"> delivers files/readme as readme/readme of'
             ' TARGET_PATH, which needs a folder where <Files from="files"> at line 13 delivers the'
             " file readme"),
            # What an action needs to do anything at all, or fails every run without.
            (action('<CheckFileAction id="k" type="file" check="exist"/>'), "<CheckFileAction",
             "<CheckFileAction> needs the attribute path"),
            (action('<CreateDirAction id="c" failIfExists="true"/>'), "<CreateDirAction",
             "<CreateDirAction> names no path, so it fails every run: give it path, or name below"
             " the folder of targetDir (TARGET_PATH without it)"),
            (action('<DeleteFileAction id="d" type="dir" targetDir="TARGET_PATH"/>'), "<Delete",
             "<DeleteFileAction> names no path, so it fails every run"),
            (action('<LaunchMediaAction id="m" description="Client"/>'), "<LaunchMediaAction",
             "<LaunchMediaAction> needs the attribute relativePath"),
            (action('<LaunchMediaAction id="m" relativePath="client" volume="2"/>'), 'volume="2"',
             'volume="2" of <LaunchMediaAction> names a volume that the media does not have: it'
             " has 1"),
            (FEATURES.format(variables='<Text name="A"/>', actions=(
                '<AddVariableInGroupAction id="g" inputFile="items.txt"\n group="A"/>')), 'group="A"',
             'group="A" of <AddVariableInGroupAction> names the variable A, which is no group'),
            (launch('forceOSBitMode="64"', '<ReturnCode eq="0" type="error"/>\n'
                    '<ReturnCode type="error"/>'), '<ReturnCode type="error"/>',
             '<ReturnCode> holds for every exit, as it has no condition (eq, neq, sup, inf, stdout'
             " or stderr), and its type is an error's, so <LaunchAppAction> fails every run"),
            (FEATURES.replace('<IncludeFeature name="CODE\\test\\Server"/>',
                              '<IncludeFeature name="CODE\\test\\Server"/>\n'
                              '<IncludeFeature name="CODE\\test\\Sever"/>'), "Sever",
             'name="CODE\\test\\Sever" of <IncludeFeature> names the feature CODE\\test\\Sever,'
             " which meta.TOCxml does not have: every installation that reaches"
             " CODE\\test\\root.media fails"),
            # Under a condition that every installation fixes true.
            (FEATURES.format(variables='<Boolean name="B"/>\n<SetBoolean name="B" value="true"'
                             ' fixed="true"/>', actions="").replace(
                '<IncludeFeature name="CODE\\test\\Server"/>',
                '<IncludeFeature name="CODE\\test\\Server"/>\n'
                '<IncludeFeature name="CODE\\test\\Extra" condition="B"/>'), "Extra",
             'name="CODE\\test\\Extra" of <IncludeFeature> names the feature CODE\\test\\Extra,'
             " which meta.TOCxml does not have: every installation that reaches"
             " CODE\\test\\root.media fails"),
            (FEATURES.replace("</Features>", '<Feature description="again"\n'
                              ' name="CODE\\test\\Server"/></Features>'), 'description="again"',
             "<Feature> CODE\\test\\Server is given again, which line 11 gives: the installer reads"
             " only the first"),
            # Declared twice where every installation includes both.
            (FEATURES.format(variables='<Text name="A"/>', actions="").replace(
                "<Actions>", '<Variables><Text name="A"/></Variables>\n<Actions>'),
             '<Variables><Text name="A"/></Variables>', '<Text> declares the variable A again, which'
             " line 7 of feature CODE\\test\\root.media declares: the installer refuses every"
             " installation"),
            (FEATURES.replace("</SelectProduct>", '</SelectProduct>\n<SelectProduct><Item'
                              ' name="CODE\\test\\Server" value="false"/></SelectProduct>', 1),
             'value="false"', "<SelectProduct> declares the variable SelectProduct again, which"
             " line 5 of feature CODE\\test\\root.media declares: the installer refuses every"
             " installation"),
            (action('<JavaPropertiesFileWriteAction id="j" file="a.properties" value="v"/>'),
             "<JavaPropertiesFileWriteAction",
             "<JavaPropertiesFileWriteAction> needs the attribute key"),
            (action('<CreateDirAction id="d" path="a"/>\n<CreateDirAction id="d" path="b"/>'),
             'path="b"', 'id="d" of <CreateDirAction> is given again, which line 14 gives in feature'
             " CODE\\test\\Server: the installer would take the two for one action in what later"
             " runs find done and in a preset of the id"),
            (action('<ReconfigVariableAction id="r" name="TARGET_PATH"/>'),
             "<ReconfigVariableAction", "<ReconfigVariableAction> needs the attribute whenReconfig,"
             " as it runs in a reconfiguration only"),
            (action('<TomEESetenvFileWriteAction id="t" file="setenv.sh" section="s" value="v"/>'),
             "<TomEESetenvFileWriteAction", "<TomEESetenvFileWriteAction> needs the attribute key"),
            # Values that the installer takes for its default.
            (FEATURES.format(variables='<Text name="A"/>', actions=(
                '<ReadVariableFromFileAction id="r" file="a.txt" name="A" setType="Fixed"/>')),
             "Fixed", 'setType="Fixed" of <ReadVariableFromFileAction> is no value that the'
             " installer knows"),
            # Fixed values, which no panel checks.
            (variables('<Numeric name="N" max="10"/>\n<SetNumeric name="N" value="12" fixed="true"/>'),
             'value="12"', 'value="12" of <SetNumeric> is no value that the installer knows: the'
             " Numeric N refuses it: it is above the maximum, 10"),
            (variables('<Numeric name="N" value="ten"/>'), "ten",
             'value="ten" of <Numeric> is no value that the installer knows: it is no whole number'),
            # Without showing the password.
            (variables('<Password name="P" min="8"/>\n<SetPassword name="P" value="short"'
                       ' fixed="true"/>'), "short",
             'value="******" of <SetPassword> is no value that the installer knows: the Password P'
             " refuses it: its length, 5, is below the minimum, 8"),
            (variables('<Text name="A" min="1"/>\n<SetText name="A" value="" fixed="true"/>'),
             "<SetText", 'value="" of <SetText> is no value that the installer knows: the Text A'
             " refuses it: its length, 0, is below the minimum, 1"),
            (FEATURES, "<Files", '<Files from="files"> delivers files/InstallData/notes as'
             " InstallData/notes of TARGET_PATH, which lies in the installer's own folder"
             " InstallData", {"InstallData/notes": "x"}),
            (FEATURES, "<Files", '<Files from="files"> delivers files/linux/Resources.ZORRsc as'
             " linux/Resources.ZORRsc of TARGET_PATH, where the installer keeps the resource"
             " bundle", {"linux/Resources.ZORRsc": "x"}),
            (FEATURES, "<Files", '<Files from="files"> delivers files/linux/~Resources.ZORRsc.new/x'
             " as linux/~Resources.ZORRsc.new/x of TARGET_PATH, in linux/~Resources.ZORRsc.new, where"
             " the installer writes the resource bundle", {"linux/~Resources.ZORRsc.new/x": "x"}),
            # The bundle below TARGET_PATH takes the entries of every target.
            (FEATURES.format(variables='<Path name="DATA_PATH" type="dir"/>', actions="").replace(
                '<Files from="files"/>', '<Files from="files" bundle="true"/>\n<Files from="files"'
                ' to="." target="DATA_PATH" bundle="true"/>'), 'target="DATA_PATH"',
             '<Files from="files" to="."> delivers files/linux/x as linux/x of DATA_PATH, which'
             ' <Files from="files"> at line 13 delivers as linux/x of TARGET_PATH: both are the'
             " entry x of the resource bundle", {"linux/x": "x"}),
            # An edit writes its working copy beside its file, and would remove one of the media.
            (action('<ReplaceInLinesOfFileAction id="r" file="etc/cron" replaced="b"'
                    ' replacing="B"/>'), "<Files", '<Files from="files"> delivers'
             " files/etc/cron_TmpRIL as etc/cron_TmpRIL of TARGET_PATH, where"
             " <ReplaceInLinesOfFileAction> at line 14 writes its working copy of etc/cron",
             {"etc/cron": "b", "etc/cron_TmpRIL": "x"}),
            (action('<IniFileWriteAction id="i" shFile="^e(DATA_PATH)/app.ini" shMode="ini"'
                    ' section="s" key="k" value="v"/>').replace(
                 "{variables}", "").replace("<Variables>", '<Variables><Path name="DATA_PATH"'
                                            ' type="dir"/>').replace(
                 '<Files from="files"/>', '<Files from="files" target="DATA_PATH"/>'), "<Files",
             '<Files from="files"> delivers files/.app.ini_TmpIniW.tmp as .app.ini_TmpIniW.tmp of'
             " DATA_PATH, where <IniFileWriteAction> at line 14 writes its working copy of app.ini",
             {".app.ini_TmpIniW.tmp": "x"}),
        ]
        for number, (features, marker, message, *files) in enumerate(slips):
            with self.subTest(message):
                result, output = self.make(f"slip{number}", features=features,
                                           files={"readme": "text", **(files[0] if files else {})})
                self.assertEqual(result.returncode, 1, result.stderr)
                line = next(number for number, text in enumerate(features.splitlines(), 1)
                            if marker in text)
                message = f"meta.TOCxml:{line}: {message}"
                self.assertIn(message, result.stderr)
                # One slip, one finding; a misspelt attribute that is needed is one not read as
                # well, and so is a feature that no include reaches then.
                others = [text for text in result.stderr.splitlines()[:-1] if message not in text]
                self.assertLessEqual(len(others), 1, result.stderr)
                self.assertTrue(all("needs the attribute" in text or "is not read by" in text or
                                    "is included by no feature" in text
                                    for text in others), result.stderr)
                self.assertNotIn("Traceback", result.stderr)
                self.assertFalse(output.exists())

    def test_a_message_key_whose_dialog_finds_no_text_is_named_at_its_line(self):
        catalog = "overlay/installer/catalogs/KVS.msg"
        text = "Running.Text=It runs: {1}\n"
        cases = [  # msgCatalog, msgKey, catalog text, exit code, line or None, finding
            ("KVS", "Runing", text, 1, "msgKey", '<ReturnCode> msgKey="Runing" names no text for '
             "its dialog, which shows no message of its own then: the catalog KVS holds none of "
             "Runing.GUI.Text, Runing.TUI.Text or Runing.Text"),
            ("KVS", "Running", "Running=It runs\n", 1, "msgKey",
             f"({catalog} has the key Running alone, which no dialog reads)"),
            ("KVS", "Running", text + "Running.Title\n", 1, None,
             f"{catalog}:2: the line is neither a comment (#) nor KEY=TEXT"),
            ("KVS", "Running", text + "Running.Text=Again\n", 1, None,
             f"{catalog}:2: the key Running.Text is given again, which line 1 gives: the installer"
             " reads only the first"),
            ("KVS", "Running", None, 1, "msgKey", f"(the media has no {catalog})"),
            # The installer's own catalog is shared: a key may only name a preset there.
            ("ZORInsControler", "Again", None, 0, "msgKey", "warning: <ReturnCode> msgKey=\"Again\""),
            # An action's own dialogs fall back to the installer's texts.
            ("KVS", "Running", text, 0, "Setp", 'warning: <LaunchAppAction> msgKey="Setp" names no '
             "text: the catalog KVS holds none of Setp or Setp.*"),
            ("KVS", "Running", text, 0, None, None),
        ]
        for number, (catalog_name, key, texts, code, marker, finding) in enumerate(cases):
            with self.subTest(key=key, texts=texts):
                features = FEATURES.format(variables="", actions=(
                    f'<LaunchAppAction id="Kvs" exe="/bin/true" forceOSBitMode="64" '
                    f'msgCatalog="{catalog_name}">\n<ReturnCode eq="1" type="warning"\n'
                    f' msgKey="{key}"/></LaunchAppAction>\n'
                    f'<LaunchAppAction id="Setup" exe="/bin/true" forceOSBitMode="64" '
                    f'msgCatalog="{catalog_name}"\n'
                    f' msgKey="{"Setp" if marker == "Setp" else key}"/>'))
                result, output = self.make(f"message{number}", features=features,
                                           sources={catalog: texts} if texts else None)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertEqual(output.exists(), code == 0)
                if marker:
                    line = next(number for number, line in enumerate(features.splitlines(), 1)
                                if marker in line)
                    self.assertIn(f"meta.TOCxml:{line}: ", result.stderr)
                if finding:
                    self.assertIn(finding, result.stderr)
                else:
                    self.assertNotIn("msgKey", result.stderr)

    def test_media_xml_is_checked_as_the_installer_reads_it(self):
        media = MEDIA.format(level="1.0", attributes="")
        refused = "the installer refuses the media: "
        length = 'maxPathLength="1000"'
        for number, (written, given, message) in enumerate([
                (length, "", "media.xml:1: " + refused + "Missing attribute maxPathLength"),
                (length, 'maxPathLength="abc"', "media.xml:2: " + refused + "The attribute"
                 ' maxPathLength of Media is no whole number: "abc"'),
                (length, 'maxPathLength="20x"', 'media.xml:2: maxPathLength="20x" of <Media> is no'
                 " value"),
                (length, 'maxPathLength="-5"', 'media.xml:2: maxPathLength="-5" of <Media> is no'
                 " value"),
                (length, length + ' hideProgresBar="true"',
                 "media.xml:2: the attribute hideProgresBar of <Media> is not read"),
                (length, length + ' displayFinish="no"',
                 'media.xml:2: displayFinish="no" of <Media> is no value that the installer knows'),
                ('type="CODE"', 'type="COD"', 'media.xml:1: type="COD" of <Media> is no value'),
                # Refusals of the whole description name the line that they come from.
                ("root.media", "rot.media", "media.xml:1: " + refused + "Root feature"),
                ('instMode="standalone_upgrade"', 'instMode="upgrades"',
                 "media.xml:2: " + refused + "The media cannot be installed: the instMode"),
                ('spLevel="1.0"', 'spLevel="one"',
                 "media.xml:3: " + refused + "The media cannot be installed: media.xml gives no"
                 " level"),
                ('reinstall="continue"', 'reinstall="continue" removeUselessFiles="no"',
                 'media.xml:4: removeUselessFiles="no" of <InstallationType> is no value that the'),
                ('reinstall="continue"', 'reinstal="continue"',
                 "media.xml:4: the attribute reinstal of <InstallationType> is not read"),
                ("<ProductInfos", "<ProductInfo", "media.xml:3: <ProductInfo> is not read"),
                ("<ProductInfos spLevel", "<ProductInfos spLvl", "media.xml:3: the attribute spLvl"
                 " of <ProductInfos> is no level: the installer reads the level from spLevel"),
                ('reinstall="continue"', 'reinstall="yes"',
                 'media.xml:4: reinstall="yes" of <InstallationType> is no value that the installer knows'),
                ("<Step>TARGET_PATH</Step>", "<Stepz>TARGET_PATH</Stepz>",
                 "media.xml:5: <Stepz> in <Steps> is no <Step>, but the installer takes it for one"),
                ('osds="linux"', 'osds="../up"', "media.xml:3: " + refused + "The media cannot be"
                 ' installed: the osds "../up" of media.xml is no plain folder name'),
                ("<InstallationType", '<ProductInfos versionLongName="Other"/>\n  <InstallationType',
                 "media.xml:4: <ProductInfos> is a second one, beside that of line 3, and the"
                 " installer takes its facts only where the first does not give them"),
                ("<Step>TARGET_PATH", "<Step>TARGT_PATH",
                 "media.xml:5: <Step> names the variable TARGT_PATH, which no feature declares"),
        ]):
            with self.subTest(given):
                result, output = self.make(f"media{number}", media=media.replace(written, given))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertNotIn("Traceback", result.stderr)
                self.assertFalse(output.exists())

    def test_what_no_media_can_hold_is_named_and_nothing_is_written(self):
        media = MEDIA.format(level="1.0", attributes="").encode()
        broken = media.replace(b'versionLongName="Test', b'versionLongName="T\xabst')
        offset = broken.index(b"\xab")
        for number, (check, names, content, message) in enumerate([
                ([], [b"\xff\xfe"], media,
                 "files/\\xff\\xfe: its name is no UTF-8 text (byte 0xff at offset 0 of the name)"),
                ([], [b"etc/a\\b"], media, "files/etc/a\\b: its name holds a backslash, which the"
                 " installer reads as a folder separator: it would install as etc/a/b"),
                ([], [], broken, f"media.xml:3: the byte 0xab at offset {offset} is no UTF-8 text"),
                # The tool's own reading, for a media made without the check.
                (["--no-check"], [], broken, f"media.xml:3: the byte 0xab at offset {offset}"),
                (["--no-check"], [], media.replace(b' type="CODE"', b' type="CODE" type="AM"'),
                 "media.xml:1: no well-formed XML: duplicate attribute (column"),
        ]):
            with self.subTest(message):
                source, output = self.source(f"names{number}"), self.folder / f"out{number}"
                write_files(source / "files", {"readme": "text"})
                write_files(source, {"media.xml": content,
                                     "meta.TOCxml": FEATURES.format(variables="", actions="")})
                for name in names:
                    write_files(source / "files", {os.fsdecode(name): "text"})
                # What stands in OUTPUT already stays as it was.
                write_files(output, {"notes.txt": "kept"})
                result = subprocess.run(
                    [ROOT / "scripts/make-media", *check, source, output], capture_output=True,
                    env={**os.environ, "PELLUM_BUILD_DIR": BUILD}, timeout=60, check=False)
                stderr = result.stderr.decode(errors="backslashreplace")
                self.assertEqual(result.returncode, 1, stderr)
                self.assertIn(message, stderr)
                self.assertNotIn("Traceback", stderr)
                self.assertEqual(os.listdir(output), ["notes.txt"])
                # Nor is the working folder left beside it.
                self.assertEqual([name for name in os.listdir(self.folder) if name[0] == "."], [])

    def test_a_bundle_entry_at_a_name_that_the_bundle_keeps_is_refused(self):
        features = FEATURES.format(variables="", actions="").replace(
            '<Files from="files"/>', '<Files from="files" to="linux" bundle="true"/>')
        result, output = self.make("lists", features=features,
                                   files={"?#a": "a", "d/?#b": "b", "Resources.ZORRsc": "c",
                                          "~Resources.ZORRsc.new": "d", "d/Resources.ZORRsc": "e"})
        self.assertEqual(result.returncode, 1, result.stderr)
        left_out = ("the resource bundle leaves out an entry at its top that is named as the bundle"
                    " or its working file: rename it")
        self.assertCountEqual(result.stderr.splitlines(), [
            f'make-media: {self.source("lists")}/files/?#a: its name begins with "?#", which the '
            "resource bundle keeps for the list of a folder's entries: rename it",
            f'make-media: {self.source("lists")}/files/Resources.ZORRsc: {left_out}',
            f'make-media: {self.source("lists")}/files/~Resources.ZORRsc.new: {left_out}'])
        self.assertFalse(output.exists())

    def test_a_file_that_other_users_may_change_is_refused_by_name_and_mode(self):
        source = self.source("modes")
        write_files(source / "files", {"bin/tool": "binary", "bin/group": "binary",
                                       "etc/conf": "text", "bin/plain": "binary",
                                       "etc/closed": "text"})
        for name, mode in [("bin/tool", 0o4777), ("bin/group", 0o2775), ("etc/conf", 0o666),
                           ("bin/plain", 0o6755), ("etc/closed", 0o044)]:
            (source / "files" / name).chmod(mode)
        result, output = self.make("modes")
        self.assertEqual(result.returncode, 1, result.stderr)
        for name, mode, what in [("bin/tool", "4777", "other users may change this set-id file"),
                                 ("bin/group", "2775", "other users may change this set-id file"),
                                 ("etc/conf", "0666", "every user may change it"),
                                 ("etc/closed", "0044", "its owner may not read it")]:
            self.assertIn(f"make-media: {source / 'files' / name} has the mode {mode}: {what}",
                          result.stderr)
        self.assertNotIn("bin/plain", result.stderr)
        self.assertFalse(output.exists())

    def test_an_output_inside_the_source_is_refused(self):
        source = self.source("inside")
        write_files(source / "files", {"readme": "text"})
        write_files(source, {"media.xml": MEDIA.format(level="1.0", attributes=""),
                             "meta.TOCxml": FEATURES.format(variables="", actions="")})
        for output in [source / "files/media", source]:
            with self.subTest(output):
                result = subprocess.run(
                    [ROOT / "scripts/make-media", source, output], text=True, capture_output=True,
                    env={**os.environ, "PELLUM_BUILD_DIR": BUILD}, timeout=60, check=False)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f"make-media: {output} lies inside the source {source}",
                              result.stderr)
                self.assertFalse((source / "files/media").exists())
                self.assertFalse((source / "1").exists())

    def test_a_media_that_fails_half_way_leaves_nothing(self):
        broken = self.folder / "broken-build"
        write_files(broken, {"cmake_install.cmake": 'message(FATAL_ERROR "broken")\n'})
        source = self.source("half")
        write_files(source / "files", {"readme": "text"})
        write_files(source, {"media.xml": MEDIA.format(level="1.0", attributes=""),
                             "meta.TOCxml": FEATURES.format(variables="", actions="")})
        for output in [self.folder / "new/deep/media", self.folder / "present"]:
            with self.subTest(output):
                if output.name == "present":
                    write_files(output, {"notes.txt": "kept"})
                before = sorted(os.listdir(self.folder))
                # The installer's files come last; a build folder that cannot install fails there.
                result = subprocess.run(
                    [ROOT / "scripts/make-media", "--installer", broken, source,
                     output], text=True, capture_output=True,
                    env={**os.environ, "PELLUM_BUILD_DIR": BUILD}, timeout=60, check=False)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("make-media: cannot put the installer of", result.stderr)
                self.assertEqual(sorted(os.listdir(self.folder)), before)
                if output.name == "present":
                    self.assertEqual(os.listdir(output), ["notes.txt"])

    def test_an_installer_that_cannot_go_on_the_media_is_named_before_anything_is_written(self):
        source = self.source("with-installer")
        write_files(source / "files", {"readme": "text"})
        write_files(source, {"media.xml": MEDIA.format(level="1.0", attributes=""),
                             "meta.TOCxml": FEATURES.format(variables="", actions="")})
        # A build folder of another user's, into which cmake --install writes its manifest.
        foreign = self.folder / "foreign-build"
        write_files(foreign, {"cmake_install.cmake": ""})
        # Root's run goes as nobody, who is given the scratch folder with its modes.
        foreign.chmod(0o555)
        self.addCleanup(foreign.chmod, 0o755)
        # By case: the folder given, and what the refusal says.
        cases = {
            "build folder she may not write": (foreign, "cmake --install writes "
                                               "install_manifest.txt into that build folder, "
                                               "which you may not write"),
            "no build folder": (self.folder / "nothing", "it is no build folder"),
        }
        make_media = self.folder / "make-media"
        make_media.write_bytes((ROOT / "scripts/make-media").read_bytes())
        make_media.chmod(0o755)
        for name, (given, refusal) in cases.items():
            with self.subTest(name):
                output = self.folder / f"media-{name.replace(' ', '-')}"
                result = self.execute([make_media, "--no-check", "--installer", given, source,
                                       output], code=None)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(f"make-media: cannot put the installer of {given} on the media:"
                              f" {refusal}", " ".join(result.stdout.split()))
                self.assertFalse(output.exists())

    def test_what_the_installer_takes_otherwise_than_meant_is_made_with_a_warning(self):
        features = FEATURES.format(variables="""
            <RadioButtons name="Size" canSubscribe="true"><Item name="S"/><Itme name="M"/>
              <MsgParm name="x"/></RadioButtons>
            <AddInGroup name="Size"><RadioButon name="L"/><Choice name="XL"/></AddInGroup>
            <SetComponent name="CODE\\test\\Server" value="true" instMode="Upgrade"/>""",
                                   actions='<DeleteFileAction id="d" type="file" path="x"'
                                   ' actPathDoesNotExist="notAnErorr"/>').replace(
                                   "<Actions>", """<PrerequisiteEither>
              <Featur name="CODE\\test\\root.media"/>
              <Feature name="CODE\\other\\Library"/></PrerequisiteEither><Actions>""").replace(
                                   "</Features>", '<Feature name="CODE\\test\\Spare"/></Features>')
        result, output = self.make("taken", features=features)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = features.splitlines()

        def line(marker):
            return next(number for number, text in enumerate(lines, 1) if marker in text)

        taken = "is taken for an item, as the installer takes every child of it for one: is"
        prefix = f"make-media: {self.source('taken')}/"
        self.assertEqual([text.removeprefix(prefix) for text in result.stderr.splitlines()], [
            f"meta.TOCxml:{line('Itme')}: warning: <Itme> in <RadioButtons> {taken} <Item> meant?",
            f"meta.TOCxml:{line('MsgParm')}: warning: <MsgParm> in <RadioButtons> {taken} "
            "<MsgParam> meant?",
            f"meta.TOCxml:{line('RadioButon')}: warning: <RadioButon> in <AddInGroup> {taken} "
            "<RadioButton> meant?",
            f"meta.TOCxml:{line('instMode')}: warning: instMode=\"Upgrade\" of <SetComponent> is "
            'no mode that the installer knows ("standalone" or "upgrade"), so it sets the product '
            "in every mode",
            f"meta.TOCxml:{line('Featur ')}: warning: <Featur> in <PrerequisiteEither> is taken for"
            " a feature, as the installer takes every child of it for one: is <Feature> meant?",
            f"meta.TOCxml:{line('Library')}: warning: name=\"CODE\\other\\Library\" of <Feature> in"
            " <PrerequisiteEither> names the feature CODE\\other\\Library, which meta.TOCxml does"
            " not have: it is met only where another media has installed that feature",
            f"meta.TOCxml:{line('notAnErorr')}: warning: actPathDoesNotExist=\"notAnErorr\" of"
            " <DeleteFileAction> offers no answer, as the installer knows no word of it: is"
            ' "notAnError" meant?',
            f"meta.TOCxml:{line('Spare')}: warning: <Feature> CODE\\test\\Spare is included by no"
            " feature, so no installation installs it"])
        self.assertTrue((output / "1/media.db").is_file())

    def test_settings_and_additions_name_a_variable_and_declare_none(self):
        features = FEATURES.format(variables="""
            <CheckBoxes name="Boxes" canSubscribe="true"/>
            <AddInGroup name="Boxes"><Item name="a" value="true" fixed="true"/></AddInGroup>
            <SetComponent name="CODE\\test\\Server" value="false" instMode="upgrade"/>
            <Panel><Text name="A"/></Panel>""", actions="")
        result, output = self.make("settings", features=features)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertTrue((output / "1/media.db").is_file())
        # A panel's variables are declarations like any.
        result, _ = self.make("panels", features=features.replace(
            '<Panel><Text name="A"/></Panel>', '<Panel><Text name="A"/></Panel><Text name="A"/>'))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("<Text> declares the variable A again", result.stderr)

    def test_a_variable_of_two_features_is_made_with_a_warning(self):
        features = FEATURES.format(variables='<Text name="A"/>', actions="").replace(
            "<Actions>", '<Variables><Text name="A"/></Variables>\n<Actions>').replace(
            '<IncludeFeature name="CODE\\test\\Server"/>', '<IncludeFeature'
            ' name="CODE\\test\\Server" condition="SelectProduct.CODE\\test\\Server"/>')
        result, output = self.make("twice", features=features)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("meta.TOCxml:12: warning: <Text> declares the variable A again, which line 7 of"
                      " feature CODE\\test\\root.media declares: the installer refuses every"
                      " installation that includes both features", result.stderr)
        self.assertTrue((output / "1/media.db").is_file())

    def test_what_the_installer_takes_as_it_is_passes(self):
        # A fixed value is read as the installer reads a number; a path that is not there is no
        # error where the action is told so.
        features = FEATURES.format(variables="""
            <Numeric name="N"/><SetNumeric name="N" value="+5" fixed="true"/>
            <Port name="P" min="1"/><SetPort name="P" value=" 80" fixed="true"/>""",
                                   actions='<DeleteFileAction id="d" type="file"'
                                   ' actPathDoesNotExist="notAnError"/>')
        result, output = self.make("as-it-is", features=features)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertTrue((output / "1/media.db").is_file())

    def test_folder_actions_within_their_folders_pass(self):
        actions = """
            <CopyDirAction id="c1" source="/opt/conf" dest="^e(TARGET_PATH)"/>
            <CopyDirAction id="c2" source="conf/." dest="." />
            <CopyDirAction id="c3" source="^e(TARGET_PATH)/readme" dest="/srv/site/readme" type="file"/>
            <CreateDirAction id="m1" path="^e(TARGET_PATH)"/>
            <CreateDirAction id="m2" name="InstallData-old/logs"/>
            <DeleteFileAction id="d1" type="dir" name="old/lib"/>
            <DeleteFileAction id="d2" type="dir" targetDir="DATA"/>
            <DeleteFileAction id="d3" type="file" path="/var/tmp/old.pid" name="/ignored"/>"""
        result, _ = self.make("folders", features=FEATURES.format(
            variables='<Path name="DATA" type="dir" value="/srv/data"/>', actions=actions))
        self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_the_file_list_of_a_finished_media_is_checked_against_its_archives(self):
        result, made = self.make("finished", files={"readme": "text", "bin/tool": ("tool", 0o755)})
        self.assertEqual(result.returncode, 0, result.stderr)
        text, tool = (hashlib.sha256(content).hexdigest() for content in (b"text", b"tool"))
        archive = Path("1/CAFS/CODE/test/Server.zip")

        def rows(statement):
            return lambda media: query(statement)(media / "1")

        def stored(entries):
            def write(media):
                with zipfile.ZipFile(media / archive, "w") as rewritten:
                    for name, content in entries.items():
                        rewritten.writestr(name, content)
            return write

        # By case: what is changed on the finished media, and what the check names.
        cases = [
            (rows("UPDATE Files SET size = 5 WHERE dest = 'readme'"),
             '"readme" of CODE\\test\\Server: media.db gives the size 5, its entry in'
             " CAFS/CODE/test/Server.zip holds 4 bytes"),
            (rows(f"UPDATE Files SET hash = '{'0' * 64}' WHERE dest = 'readme'"),
             f'"readme" of CODE\\test\\Server: CAFS/CODE/test/Server.zip holds no entry {"0" * 64}',
             f"the entry {text} of CAFS/CODE/test/Server.zip is named by no row of media.db"),
            (stored({text: "text", tool: "TAMPERED"}),
             f"the entry {tool} of CAFS/CODE/test/Server.zip holds content whose SHA-256 is"
             f" {hashlib.sha256(b'TAMPERED').hexdigest()}"),
            (stored({text: "text", tool: "tool", "extra": "x"}),
             "the entry extra of CAFS/CODE/test/Server.zip is named by no row of media.db"),
            (lambda media: (media / archive).unlink(),
             "media.db lists 2 files of CODE\\test\\Server, whose archive"
             " CAFS/CODE/test/Server.zip lies on no volume of the media"),
            (lambda media: ((media / archive).unlink(), os.mkfifo(media / archive)),
             "media.db lists 2 files of CODE\\test\\Server, whose archive"
             " CAFS/CODE/test/Server.zip is no file"),
            (rows("UPDATE Files SET mode = 4777 WHERE dest = 'bin/tool'"),
             'media.db:0: the installer refuses the media: The file list {}/media.db cannot be used:'
             ' the mode 4777 of "bin/tool" (featureid 2) lets other users change a set-id file'),
            (rows("UPDATE Files SET mode = 0 WHERE dest = 'bin/tool'"),
             'the mode 0 of "bin/tool" (featureid 2) gives its owner no read'),
            (rows("UPDATE Files SET featureid = 1 WHERE dest = 'bin/tool'"),
             'media.db lists "bin/tool" for the featureId 1 of CODE\\test\\root.media, which has no FileAction'),
            (rows("UPDATE Files SET dest = '../tool' WHERE dest = 'bin/tool'"),
             '"../tool" leaves its folder'),
            (rows("UPDATE Features SET featureid = 7 WHERE featureid = 2"),
             'media.db gives CODE\\test\\Server the featureId 7, meta.TOCxml "2"'),
        ]
        checker = [BUILD / "bin/mediacheck"]
        self.assertEqual(subprocess.run(checker + [made / "1"], capture_output=True, text=True,
                                        timeout=TIMEOUT, check=False).returncode, 0)
        for number, (change, *findings) in enumerate(cases):
            with self.subTest(findings[0]):
                media = self.folder / f"changed{number}"
                shutil.copytree(made, media)
                change(media)
                result = subprocess.run(checker + [media / "1"], capture_output=True, text=True,
                                        timeout=TIMEOUT, check=False)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                for finding in findings:
                    self.assertIn(finding.format(media / "1"), result.stdout)

    def test_a_file_closed_to_others_is_made_with_a_warning_and_keeps_its_mode(self):
        result, output = self.make("closed", files={"readme": "text", "key": ("secret", 0o600),
                                                    "conf": ("site", 0o640)})
        self.assertEqual(result.returncode, 0, result.stderr)
        line = next(number for number, text in enumerate(FEATURES.splitlines(), 1)
                    if "<Files" in text)
        self.assertEqual(result.stderr.splitlines(), [
            f"make-media: {self.source('closed')}/meta.TOCxml:{line}: warning: <Files"
            f' from="files"> packs files/{name}, of the mode {mode}, which others may not read,'
            " into an archive that every reader of the media may read; the installed file keeps"
            " its mode" for name, mode in (("conf", "0640"), ("key", "0600"))])
        with contextlib.closing(sqlite3.connect(output / "1/media.db")) as database:
            self.assertEqual(database.execute("SELECT dest, mode FROM Files ORDER BY dest").fetchall(),
                             [("conf", 640), ("key", 600), ("readme", 644)])

    def test_a_folder_that_holds_no_file_is_made_with_a_warning(self):
        for folder in "files/logs", "files/var/cache/x", "files/var/run":
            (self.source("empty") / folder).mkdir(parents=True)
        result, output = self.make("empty", files={"readme": "text", "var/lib/state": "s"})
        self.assertEqual(result.returncode, 0, result.stderr)
        line = next(number for number, text in enumerate(FEATURES.splitlines(), 1)
                    if "<Files" in text)
        self.assertEqual(result.stderr.splitlines(), [
            f"make-media: {self.source('empty')}/meta.TOCxml:{line}: warning: <Files"
            f' from="files"> leaves out the folder files/{folder}, which holds no file: the media'
            " carries only files and the folders on the way to them, so the installation lacks"
            " it; have a CreateDirAction make it" for folder in ("logs", "var/cache", "var/run")])
        self.assertTrue((output / "1/media.db").is_file())

    def test_a_pin_point_level_is_made_with_a_warning(self):
        result, output = self.make("pin", media=MEDIA.format(level="1.0.1", attributes=""))
        self.assertEqual(result.returncode, 0, result.stderr)
        # At the line of the level.
        self.assertIn("media.xml:3: warning: the level 1.0.1 is a pin-point level", result.stderr)
        self.assertTrue((output / "1/media.db").is_file())

    def test_links_in_the_source_are_refused_each_by_name(self):
        source = self.source("links")
        write_files(source / "files", {"bin/tool": "binary", "lib/libx.so.1": "library"})
        links = {"bin/tool-link": "tool", "lib/libx.so": "libx.so.1", "share": "lib",
                 "dangling": "nowhere"}
        for name, target in links.items():
            os.symlink(target, source / "files" / name)
        result, output = self.make("links")
        self.assertEqual(result.returncode, 1, result.stderr)
        for name, target in links.items():
            self.assertIn(f"{source / 'files' / name} is a link to {target}", result.stderr)
        self.assertTrue(all(line.startswith("make-media: ") for line in result.stderr.splitlines()),
                        result.stderr)
        self.assertFalse(output.exists())

    def test_a_description_is_read_through_no_link(self):
        source = self.source("linked-description")
        write_files(self.folder / "elsewhere", {"media.xml": MEDIA.format(level="1.0",
                                                                         attributes="")})
        write_files(source / "files", {"readme": "text"})
        write_files(source, {"meta.TOCxml": FEATURES.format(variables="", actions="")})
        os.symlink(self.folder / "elsewhere/media.xml", source / "media.xml")
        result = subprocess.run([ROOT / "scripts/make-media", "--no-check", source,
                                 self.folder / "out"], text=True, capture_output=True,
                                timeout=60, check=False)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(f"make-media: {source / 'media.xml'} is a link", result.stderr)
        self.assertFalse((self.folder / "out").exists())

    def test_a_from_that_leads_out_through_a_linked_folder_is_refused(self):
        source, outside = self.source("through"), self.folder / "outside"
        write_files(outside, {"secret": "text"})
        source.mkdir(parents=True)
        os.symlink(outside, source / "linked", target_is_directory=True)
        features = FEATURES.replace('from="files"', 'from="linked/secret"')
        result, output = self.make("through", features=features)
        self.assertEqual(result.returncode, 1, result.stderr)
        line = next(number for number, text in enumerate(features.splitlines(), 1)
                    if "linked/secret" in text)
        self.assertIn(f'meta.TOCxml:{line}: from="linked/secret" of <Files> leads out of the media\'s'
                      f" source {source} through a link", result.stderr)
        self.assertFalse(output.exists())

    def test_a_link_of_the_overlay_stays_a_link_when_it_leads_inside_it(self):
        source = self.source("overlay")
        write_files(source / "overlay/installer/eula", {"en.txt": "licence"})
        os.symlink("en.txt", source / "overlay/installer/eula/default.txt")
        result, output = self.make("overlay")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.readlink(output / "1/installer/eula/default.txt"), "en.txt")

        os.symlink("/etc/passwd", source / "overlay/installer/outside")
        result, output = self.make("overlay")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(f"{source / 'overlay/installer/outside'} is a link to /etc/passwd",
                      result.stderr)


if __name__ == "__main__":
    unittest.main()


# Swaps her file for her link to `secret` and back, as fast as she can, until the deadline.
FLIPPER = """
import os, sys, time
file, secret, deadline = sys.argv[1], sys.argv[2], time.monotonic() + float(sys.argv[3])
plain, link = file + ".plain", file + ".link"
print("flipping", flush=True)
while time.monotonic() < deadline:
    with open(plain, "w") as written:
        written.write("public\\n")
    os.symlink(secret, link)
    os.rename(link, file)
    os.rename(plain, file)
"""

# The same with her folder, which she moves away for her link to `secret` and back.
FOLDER_FLIPPER = """
import os, sys, time
folder, secret, deadline = sys.argv[1], sys.argv[2], time.monotonic() + float(sys.argv[3])
plain = folder + ".plain"
print("flipping", flush=True)
while time.monotonic() < deadline:
    os.rename(folder, plain)
    os.symlink(secret, folder)
    os.unlink(folder)
    os.rename(plain, folder)
"""


class MediaAsRootTest(LocalUserTest):
    """Root makes a media from a source that she may change, or into a folder on her way."""

    def setUp(self):
        super().setUp()
        self.skip_where_the_kernel_refuses_links()
        self.secret = self.folder / "root-only/secret"
        write_files(self.secret.parent, {"secret": "TOPSECRET\n"})
        self.secret.chmod(0o600)
        self.secret.parent.chmod(0o700)

    def make_as_root(self, source, output, *options, build=BUILD, umask=-1):
        return subprocess.run([ROOT / "scripts/make-media", *options, source, output], text=True,
                              capture_output=True, timeout=TIMEOUT, check=False, umask=umask,
                              env={"PATH": os.defpath, "PELLUM_BUILD_DIR": build})

    def roots_source(self, name, files=None):
        source = self.source(name)
        write_files(source / "files", files or {"readme": "text"})
        write_files(source, {"media.xml": MEDIA.format(level="1.0", attributes=""),
                             "meta.TOCxml": FEATURES.format(variables="", actions="")})
        return source

    def assertRefusedAsUntrusted(self, result, refusal, entry, why):
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(f'make-media: {refusal}"{entry}" {why}, so another user could steer root'
                      " through it. Set ZORAdmInstAllowUntrustedFiles=1", result.stderr)

    def test_no_file_of_hers_is_read_through_a_link_that_she_puts_in_its_place(self):
        source = self.source("hers")
        write_files(source / "files", {f"f{number:03}": "public\n" for number in range(200)})
        write_files(source / "overlay", {"notes.txt": "public\n"})
        write_files(source, {"media.xml": MEDIA.format(level="1.0", attributes=""),
                             "meta.TOCxml": FEATURES.format(variables="", actions="")})
        subprocess.run(["chown", "-R", f"{self.uid}:{self.uid}", source], check=True)
        flippers = [subprocess.Popen(["python3", "-c", flipper, source / name, secret,
                                      str(TIMEOUT)], user=self.uid, group=self.uid,
                                     extra_groups=[], stdout=subprocess.PIPE, text=True)
                    for flipper, name, secret in [
                        (FLIPPER, "files/f010", self.secret), (FLIPPER, "files/f100", self.secret),
                        (FLIPPER, "files/f190", self.secret),
                        (FOLDER_FLIPPER, "overlay", self.secret.parent)]]
        for flipper in flippers:
            self.addCleanup(flipper.stdout.close)
            self.addCleanup(flipper.wait, TIMEOUT)
            self.addCleanup(flipper.kill)
            self.assertEqual(flipper.stdout.readline().strip(), "flipping")
        made = 0
        for attempt in range(24):
            output = self.folder / f"media{attempt}"
            result = self.make_as_root(source, output)
            if result.returncode == 0:
                made += 1
                with zipfile.ZipFile(output / "1/CAFS/CODE/test/Server.zip") as archive:
                    self.assertFalse(any(b"TOPSECRET" in archive.read(entry)
                                         for entry in archive.namelist()), attempt)
                self.assertFalse(any(b"TOPSECRET" in path.read_bytes()
                                     for path in (output / "1").rglob("*") if path.is_file()),
                                 attempt)
            else:
                # Or her entries came and went while root listed the folder, or her overlay was a
                # link, which root follows only where nobody else can change the way.
                self.assertRegex(result.stderr, "is a link to|changed while the media was made|"
                                 "does not exist|belongs to the user")
                self.assertNotIn("Traceback", result.stderr)

    def test_a_hard_link_in_a_folder_that_she_may_write_is_not_packed(self):
        """Where fs.protected_hardlinks is 0 she may link root's file there herself."""
        source = self.source("drop")
        write_files(source / "files/drop", {"public": "text"})
        write_files(source, {"media.xml": MEDIA.format(level="1.0", attributes=""),
                             "meta.TOCxml": FEATURES.format(variables="", actions="")})
        os.link(self.secret, source / "files/drop/linked")
        (source / "files/drop").chmod(0o777)
        result = self.make_as_root(source, self.folder / "media")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(f"make-media: {source}/files/drop/linked is a hard link in a folder that"
                      " another user may change", result.stderr)
        # In root's own folder a hard link is a file like any other.
        (source / "files/drop").chmod(0o755)
        self.assertEqual(self.make_as_root(source, self.folder / "media").returncode, 0)

    def test_the_media_is_written_only_where_nobody_else_can_change_the_way(self):
        source = self.source("roots")
        write_files(source / "files", {"readme": "text"})
        write_files(source, {"media.xml": MEDIA.format(level="1.0", attributes=""),
                             "meta.TOCxml": FEATURES.format(variables="", actions="")})
        hers = self.attacker_folder("hers")
        self.as_attacker("ln", "-s", self.secret.parent, self.shared / "out")
        opened = self.folder / "opened"
        opened.mkdir()
        # As setfacl -m u:her:rwx: the mode shows the list's mask in the group bits.
        entries = [(0x01, 7, 0), (0x02, 7, self.uid), (0x04, 5, 0), (0x10, 7, 0), (0x20, 5, 0)]
        os.setxattr(opened, "system.posix_acl_access", struct.pack("<I", 2) + b"".join(
            struct.pack("<HHI", *entry) for entry in entries))
        for output, entry, why in [
                (self.shared / "out/media", self.shared / "out", f"belongs to the user {self.name} ({self.uid})"),
                (hers / "media", hers, f"belongs to the user {self.name} ({self.uid})"),
                (opened / "new/media", opened, "may be changed by other users (its access list"
                 f" lets the user {self.name} ({self.uid}) write it)")]:
            with self.subTest(output=output):
                result = self.make_as_root(source, output)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f'make-media: "{entry}" {why}, so another user could steer root'
                              " through it. Set ZORAdmInstAllowUntrustedFiles=1", result.stderr)
        self.assertEqual(os.listdir(self.secret.parent), ["secret"])
        self.assertEqual(os.listdir(hers), [])
        self.assertEqual(os.listdir(opened), [])
        # Root's sticky folder is fine: she cannot move what root makes there.
        self.assertEqual(self.make_as_root(source, self.shared / "media").returncode, 0)

    def test_a_media_made_under_an_open_umask_is_closed_to_others(self):
        output = self.folder / "new/media"
        result = self.make_as_root(self.roots_source("open"), output, umask=0)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([path for path in [output.parent, output, *output.rglob("*")]
                          if os.lstat(path).st_mode & 0o022], [])

    def test_an_overlay_is_copied_through_no_link_that_she_could_change(self):
        pub = self.secret.parent / "pub"
        write_files(pub, {"key": "TOPSECRET\n"})  # Readable by all, in root's closed folder.
        # By case: a source whose overlay/ is a link to it, and the entry that is refused.
        hers, opened = self.roots_source("her-link"), self.roots_source("opened")
        (hers / "overlay").symlink_to(pub)
        os.chown(hers / "overlay", self.uid, self.uid, follow_symlinks=False)
        (opened / "overlay").symlink_to(pub)
        opened.chmod(0o777)
        for source, entry, why in [
                (hers, hers / "overlay", f"belongs to the user {self.name} ({self.uid})"),
                (opened, opened, "may be changed by other users")]:
            with self.subTest(source.name):
                output = self.folder / f"media-{source.name}"
                self.assertRefusedAsUntrusted(self.make_as_root(source, output), "", entry, why)
                self.assertFalse(output.exists())
        # An administrator's own link, where only root can change the way, is followed.
        roots = self.roots_source("roots-link")
        (roots / "overlay").symlink_to(pub)
        result = self.make_as_root(roots, self.folder / "media-roots")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual((self.folder / "media-roots/1/key").read_text(), "TOPSECRET\n")

    def test_a_build_folder_that_she_could_change_runs_nothing_as_root(self):
        source = self.roots_source("built")
        ran = self.folder / "ran"  # What her programs would leave, run as root.
        ran.mkdir()

        def build(folder):
            write_files(folder, {"cmake_install.cmake": f'file(WRITE "{ran}/cmake_install" "")\n',
                                 "bin/mediacheck": (f"#!/bin/sh\ntouch {ran}/mediacheck\n", 0o755)})
            return folder

        hers = build(self.attacker_folder("her-build"))
        write_files(hers / "lib", {"libsetupbase.so": ""})
        subprocess.run(["chown", "-R", f"{self.uid}:{self.uid}", hers], check=True)
        her_program = build(self.folder / "her-program")
        os.chown(her_program / "bin/mediacheck", self.uid, self.uid)
        opened = build(self.folder / "opened")
        (opened / "bin").chmod(0o777)

        def linked(name, entry, target):
            """Root's build folder whose `entry` is root's link to `target`."""
            folder = build(self.folder / name)
            (folder / entry).unlink(missing_ok=True)
            (folder / entry).parent.mkdir(exist_ok=True)
            (folder / entry).symlink_to(target)
            return folder

        to_checker = linked("to-her-checker", "bin/mediacheck", hers / "bin/mediacheck")
        to_library = linked("to-her-library", "lib/libsetupbase.so", hers / "lib/libsetupbase.so")
        to_folder = linked("to-her-folder", "lib", hers / "lib")
        to_script = linked("to-her-script", "cmake_install.cmake", hers / "cmake_install.cmake")
        # Root's link that lands within its folder, today, by way of her link, which she may turn.
        back = f"../../{hers.name}/l/../../out-and-in/lib/x"
        out_and_in = linked("out-and-in", "lib/libX.so", back)
        os.symlink(out_and_in / "lib", hers / "l")
        os.chown(hers / "l", self.uid, self.uid, follow_symlinks=False)
        owned = f"belongs to the user {self.name} ({self.uid})"
        out = "is a link that leads out of the build folder (to {})"

        def installing(folder, entry, why):
            return (["--installer", folder], BUILD,
                    f"cannot put the installer of {folder} on the media: ", folder / entry, why)

        # By case: the options, the build folder of the checker, the refusal, the entry named, why.
        checking = "cannot check the media with {}/bin/mediacheck: "
        cases = {
            "her build folder": installing(hers, "", owned),
            "her program in root's": installing(her_program, "bin/mediacheck", owned),
            "a folder she may write in root's": installing(opened, "bin",
                                                           "may be changed by other users"),
            "her checker": ([], hers, checking.format(hers), hers, owned),
            "root's link to her checker": ([], to_checker, checking.format(to_checker),
                                           to_checker / "bin/mediacheck",
                                           out.format(hers / "bin/mediacheck")),
            "root's link to her library": installing(to_library, "lib/libsetupbase.so",
                                                     out.format(hers / "lib/libsetupbase.so")),
            "root's link to her folder": installing(to_folder, "lib", out.format(hers / "lib")),
            "root's link to her script": installing(to_script, "cmake_install.cmake",
                                                    out.format(hers / "cmake_install.cmake")),
            "root's link back in through hers": installing(out_and_in, "lib/libX.so",
                                                           out.format(back)),
        }
        for name, (options, checker, refusal, entry, why) in cases.items():
            with self.subTest(name):
                output = self.folder / f"media-{name.replace(' ', '-')}"
                result = self.make_as_root(source, output, *options, build=checker)
                self.assertRefusedAsUntrusted(result, refusal, entry, why)
                self.assertEqual(os.listdir(ran), [])
                self.assertFalse(output.exists())
        # Root's own build folder is run, with links that lead within it as CMake's do, one by the
        # whole way from the root folder.
        roots = build(self.folder / "roots-build")
        write_files(roots / "lib", {"libX.so.1": ""})
        (roots / "lib/libX.so").symlink_to("libX.so.1")
        (roots / "tools").symlink_to(roots / "bin")
        (roots / "lib/checker").symlink_to("../tools/./mediacheck")
        result = self.make_as_root(source, self.folder / "media", "--installer", roots)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(ran)), ["cmake_install", "mediacheck"])

    def test_the_check_reads_no_description_through_her_link_and_only_a_file(self):
        # By case: a source with a link where the check reads, and what the check says of it.
        cases = []
        for target in self.secret, Path("/dev/zero"):
            source = self.source(f"her-{target.name}")
            write_files(source, {"meta.TOCxml": FEATURES.format(variables="", actions="")})
            os.symlink(target, source / "media.xml")
            subprocess.run(["chown", "-hR", f"{self.uid}:{self.uid}", source], check=True)
            cases.append((source, f'"{source}/media.xml" is a link of the user {self.name}'
                                  f" ({self.uid}), so another user could steer root through it"))
        catalog = self.roots_source("her-catalog") / "overlay/installer/catalogs/KVS.msg"
        catalog.parent.mkdir(parents=True)
        os.symlink(self.secret, catalog)
        subprocess.run(["chown", "-hR", f"{self.uid}:{self.uid}", catalog.parents[2]], check=True)
        cases.append((catalog.parents[3], f'"{catalog}" is a link of the user {self.name}'
                                          f" ({self.uid}), so another user could steer root"))
        roots = self.roots_source("roots-zero")
        (roots / "media.xml").unlink()
        os.symlink("/dev/zero", roots / "media.xml")
        cases.append((roots, f"cannot read {roots}/media.xml: no file"))
        for source, refusal in cases:
            with self.subTest(source.name):
                result = self.make_as_root(source, self.folder / f"media-{source.name}")
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f"mediacheck: {refusal}", result.stderr)
                self.assertIn("make-media: the descriptions could not be checked", result.stderr)
                self.assertNotIn("TOPSECRET", result.stdout + result.stderr)

    def test_her_file_keeps_no_set_id_bit_on_roots_media(self):
        files = {"hers": ("her program", 0o4755), "roots": ("root's program", 0o4755)}
        source = self.roots_source("set-id", files)
        write_files(source / "overlay/stub", files)
        for folder in source / "files", source / "overlay/stub":
            os.chown(folder / "hers", self.uid, self.uid)
            os.chmod(folder / "hers", (folder / "roots").stat().st_mode)  # chown drops the bits.
        output = self.folder / "media"
        result = self.make_as_root(source, output)
        self.assertEqual(result.returncode, 0, result.stderr)
        with contextlib.closing(sqlite3.connect(output / "1/media.db")) as database:
            self.assertEqual(dict(database.execute("SELECT dest, mode FROM Files")),
                             {"hers": 755, "roots": 4755})
        with zipfile.ZipFile(output / "1/CAFS/CODE/test/Server.zip") as archive:
            modes = {stat.S_IMODE(entry.external_attr >> 16) for entry in archive.infolist()}
        self.assertEqual(modes, {0o755, 0o4755})
        self.assertEqual(stat.S_IMODE((output / "1/stub/hers").stat().st_mode), 0o755)
        self.assertEqual(stat.S_IMODE((output / "1/stub/roots").stat().st_mode), 0o4755)
