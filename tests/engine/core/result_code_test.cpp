#include "engine/core/result_code.h"

#include <gtest/gtest.h>

#include "engine/core/exception.h"

namespace {

TEST(ResultCode, PacksModuleNumberAndSeverity) {
  const ResultCode code = ResultModule{90}.Error(5);
  EXPECT_EQ(code, 0x1680052u);
  EXPECT_EQ(ZORInsError::ToIdentifier(code), "005a.0005");
  EXPECT_FALSE(IsSuccess(ResultModule{90}.Warning()));
  EXPECT_TRUE(IsSuccess(ResultModule{90}.Success(3)));
}

TEST(ResultCode, CarriesALibraryStatusInItsUpperHalf) {
  const auto status = static_cast<std::int32_t>(0x8FEE016B);
  const ResultCode code = ResultModule{48}.Wrap(status);
  EXPECT_EQ(code, 0x8FEE016B'00C0000Au);
  EXPECT_EQ(StatusOf(code), status);
  EXPECT_EQ(ModuleOf(code), 48u);
  EXPECT_EQ(ResultModule{48}.Wrap(1), 0x1'00C00008u);
}

TEST(NullPointerException, KeepsTheWholeSiteOnlyInItsMessage) {
  const ZORInsError::NullPointerException error{ResultModule{80}, 20000};
  EXPECT_STREQ(error.what(), "NULL pointer exception [0050.20000]");
  EXPECT_EQ(error.GetCode(), 0x140e203u);
}

TEST(ToHexa, PadsOrCutsToTheWidth) {
  EXPECT_EQ(ZORInsError::ToHexa(0x3c, 8), "0000003c");
  EXPECT_EQ(ZORInsError::ToHexa(0x12345, 4), "2345");
}

TEST(ToStatusHexa, WritesAllThirtyTwoBitsOfANegativeStatus) {
  EXPECT_EQ(ZORInsError::ToStatusHexa(static_cast<std::int32_t>(0x80040005u)), "80040005");
  EXPECT_EQ(ZORInsError::ToStatusHexa(5), "00000005");
}

}  // namespace
