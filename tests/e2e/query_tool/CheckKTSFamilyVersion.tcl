#!tcl
# The head of the family script. The installer fills and closes the block at its end.

proc GetEnvVarValue {name} {
  set variable [dict get {SUPER_USER_NAME SuperUserCreator SUPER_USER_PWD SuperUserPwd} $name]
  if {[catch {kts get env $name} value]} {set value $::env($name)}
  set ::$variable $value
}

proc CheckKTSFamilyVersion {family version} {
  expr {[dict get [dict merge [list $family 0] [Versions family]] $family] ne $version}
}

if 1 {
