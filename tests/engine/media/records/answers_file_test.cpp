#include "engine/media/records/answers_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/core/exception.h"
#include "engine/media/description/media.h"
#include "tests/support/files.h"

namespace test {
namespace {

TEST(AnswersFile, AFailedWriteGivesTheSystemsReason) {
  const TempDir dir;
  const std::string path = dir / "gone/UserIntentions_CODE.xml";
  const ZORInsMedia media;
  try {
    WriteAnswersFile(media, path);
    FAIL() << "The answers were written into a folder that is not there.";
  } catch (const ZORInsError::Exception& error) {
    EXPECT_STREQ(error.what(),
                 ("Cannot write into " + path + " (open " +
                  dir / "gone/.UserIntentions_CODE.xml.tmp: No such file or directory)")
                     .c_str());
  }
}

}  // namespace
}  // namespace test
