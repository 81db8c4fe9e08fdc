// What a marker file says about a file that it admits.
#pragma once

enum BundleFileFlag : unsigned {
  kFileIncluded = 0x01,  // Its extension is in the filter's "included" list.
  kFileSecable = 0x10,
  kFileLib = 0x40,
};
