#!tcl
# Compares the database with a module of version 1. Its "missing" and "conflict" records make it
# incompatible.

set module [kts get env ZT_APPLICATION]
set version [dict get [dict merge [list $module 0] [Versions module]] $module]
set missing [concat {*}[Records missing]]
set conflicts [concat {*}[Records conflict]]

Spit [kts get env ZT_APP_INFO_PATH]/CommonCompatibilityCheck.status "\[RESULT\]
COMPATIBILTIY_CHECK=[expr {"$missing$conflicts" eq "" ? "TRUE" : "FALSE"}]
VERSION_CHECK=[lindex {SMALLER SAME LARGER} [expr {min($version, 2)}]]_DB_VERSION
SUPPORTED_BASE_VERSIONS=[expr {$missing eq "" ? "NONE" : [join $missing |]}]
INCOMPATIBLE_APPLICATIONS=[expr {$conflicts eq "" ? "NONE" : [join $conflicts |]}]
DB_VERSION=$version
"
