// What a failure code means, in words for the person who ran the tool.
#pragma once

#include <string>

#include "system/result.h"

std::string CauseOf(HRESULT result);
