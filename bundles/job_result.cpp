#include "bundles/job_result.h"

#include "platform/bundles/entry_path.h"

ZORSysRscResult::ZORSysRscResult(HRESULT code, std::string_view path)
    : code_{code}, text_{RemoveUNCHeader(path)}, failure_{ZORSysFailureBehind(code)} {}

ZORSysRscResult::ZORSysRscResult(HRESULT code, std::string_view folder, std::string_view name)
    : code_{code}, text_{EntryPath::JoinPath(folder, name)}, failure_{ZORSysFailureBehind(code)} {}
