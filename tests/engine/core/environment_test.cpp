#include "engine/core/environment.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace {

TEST(WorkerCount, IsEightUnlessGivenAndNeverMoreThanTheProcessors) {
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  const struct {
    const char* value;
    unsigned count;
  } cases[] = {{"", 8},  {"1", 1},  {"3", 3},  {"1000", processors},
               {"0", 8}, {"-2", 8}, {"4x", 8}, {" 4", 8}};
  for (const auto& [value, count] : cases) {
    setenv(kWorkerCountVariable, value, 1);
    EXPECT_EQ(GetWorkerCount(), std::min(count, processors)) << '"' << value << '"';
  }
}

}  // namespace
