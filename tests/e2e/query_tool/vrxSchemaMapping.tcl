#!tcl
# Writes the mapping file: Base is always installed, and Reports needs Extra.

set text "\[SchemaNames\]\nOrder=Base,Extra,Reports\n"
foreach {schema display forced needs conversions} {
  Base    No  Yes None       None
  Extra   Yes No  None       None
  Reports Yes No  Extra,Base reports.cnv
} {
  append text "\[$schema\]\nDisplay=$display\nForceInstall=$forced\nPreRequisiteSchema=$needs\n"
  append text "FileName=SchemaManifest_$schema.xml\nConversions=$conversions\n"
}
Spit [kts get env ZT_INI_FILE] $text
