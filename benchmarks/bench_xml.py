"""Reading a large media description."""

from harness import MEGABYTE, Ratio

PACKAGES = ["libxml2-utils"]

FEATURE = """\
  <!-- Feature {n} -->
  <Feature name="Feature{n}" type="optional" condition="$(Port{n}) &gt; 1024 &amp;&amp; $(Server)">
    <IncludeFeature name="Shared{n}"/>
    <Variables>
      <Path name="Folder{n}" default="/opt/pellum/feature{n}" msgCatalog="Install"/>
      <Port name="Port{n}" default="8080" reconfigurable="true">
        <MsgParam>Port of the service &quot;{n}&quot;</MsgParam>
      </Port>
    </Variables>
    <Actions>
      <FileAction id="Files{n}" order="10"/>
      <IniAction id="Settings{n}" order="20" file="$(Folder{n})/settings.ini">
        <Key section="server" name="port">$(Port{n})</Key>
      </IniAction>
    </Actions>
  </Feature>
"""


def measure(bench):
    description = bench.scratch / "meta.TOCxml"
    with description.open("w") as file:
        file.write('<?xml version="1.0" encoding="UTF-8"?>\n<Features>\n')
        size = n = 0
        while size < 10 * MEGABYTE:
            n += 1
            size += file.write(FEATURE.format(n=n))
        file.write("</Features>\n")
    ours, peer = bench.race([bench.tool("read_xml"), description],
                            ["xmllint", "--noout", description])
    yield Ratio("Read a 10 MB media description", "xmllint --noout", ours, peer, target=1)
