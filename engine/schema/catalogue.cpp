#include "engine/actions/catalogue.h"

std::span<const ActionClass> SchemaActionClasses() { return {}; }
