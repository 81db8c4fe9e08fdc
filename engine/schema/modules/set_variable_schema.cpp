#include "engine/schema/modules/set_variable_schema.h"

#include "engine/schema/modules/module_files.h"

ResultCode ZORInsActionZtSetVariableSchema::DoExecute() {
  const std::string variable = GetAttribute("variableName");
  const std::string file = ZORInsIO::Path::CleanPath(ExpandAttribute("file").value);
  try {
    AddItemsToGroupVariable(variable, kts::ReadFlaggedSchemas(file, "Display"));
    return Success();
  } catch (const kts::ModuleError& error) {
    return Fail(error.what());
  } catch (const VariableNotFound&) {
    return Fail("Group variable " + variable + " could not be found.");
  } catch (const VariableWrongDataType&) {
    return Fail("Variable " + variable + " is not a group.");
  }
}
