#include "bundles/job_result.h"

#include "platform/bundles/entry_path.h"

ZORSysRscResult::ZORSysRscResult(HRESULT code, std::string_view path)
    : code_{code}, text_{RemoveUNCHeader(path)} {}

ZORSysRscResult::ZORSysRscResult(HRESULT code, std::string_view folder, std::string_view name)
    : code_{code}, text_{EntryPath::JoinPath(folder, name)} {}
