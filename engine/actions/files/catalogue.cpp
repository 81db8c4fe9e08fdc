#include "engine/actions/catalogue.h"

std::span<const ActionClass> FileActionClasses() { return {}; }
