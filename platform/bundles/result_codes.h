// The failure codes of resource bundles, beside the general ones of system/result.h.
#pragma once

#include "system/result.h"

// The folder already holds an entry of that name.
inline constexpr HRESULT kBundleEntryExists = MakeResult(0x8FEE0080);

// The file does not belong in the bundle. No error for a caller that adds a whole tree.
inline constexpr HRESULT kBundleFileExcluded = MakeResult(0x8FEE016B);

// An entry of the bundle being updated has stored data that does not match its checksum.
inline constexpr HRESULT kBundleEntryDamaged = MakeResult(0x8FEE0DA0);

inline constexpr HRESULT kBundleSourceNotAFolder = MakeResult(0x8FEE0267);
inline constexpr HRESULT kBundleVersionTooNew = MakeResult(0x8FEE0643);
