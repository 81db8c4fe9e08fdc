#include "system/paths/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// A code that one error number alone turns into gives that number back; one that several share,
// or the catch-all code, gives none.
TEST(SystemErrors, GiveBackTheOneNumberThatACodeStandsFor) {
  for (const int error : {ENOENT, EACCES, ENOSPC, EROFS, ENAMETOOLONG}) {
    EXPECT_EQ(ZORSysErrorOfResult(ZORSysErrorToResult(error)), error) << error;
  }
  for (const int error : {EIO, EDQUOT, EXDEV}) {
    EXPECT_EQ(ZORSysErrorOfResult(ZORSysErrorToResult(error)), std::nullopt) << error;
  }
  // In the storage facility a full disk and a full file table share a code.
  EXPECT_EQ(ZORSysErrorOfResult(ZORSysErrorToResult(ENOSPC, kFacilityStorage)), std::nullopt);
  EXPECT_EQ(ZORSysErrorOfResult(ZORSysErrorToResult(EROFS, kFacilityStorage)), EROFS);
  EXPECT_EQ(ZORSysErrorOfResult(kOk), std::nullopt);
}

}  // namespace
