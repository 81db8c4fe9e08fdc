#!tcl
# Installs version 1 of a module, unless the database has an "outcome" record.

set module [file tail [kts get env ZTAPPBUILD]]
set outcome [lindex [concat {*}[Records outcome] Success] 0]
ReportGroup $module {First Second} $outcome
if {$outcome eq "Success"} {Change module $module 1}
