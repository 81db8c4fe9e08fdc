#include "system/sync/life_cycle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "system/sync/library_manager.h"
#include "tests/support/process.h"

namespace {

// The short name of the fixture library, which is on no search path. With "lib" in front it is a
// path from the build folder, so this makes that folder current.
const char* FixtureName() {
  EXPECT_EQ(chdir(test::BuildDir().c_str()), 0);
  return "/../test-bin/liblifecyclefixture";
}

std::string events;

void Report(const char* event, int value) { events += event + (':' + std::to_string(value)) + ' '; }
auto* reporter = &Report;

std::string TakeEvents() { return std::exchange(events, {}); }

template <int kId>
ZORSysLifeCycleStruct* Register(ZORSysLifeCyclePriorFlag priority) {
  return ZORSysLifeCycleGlobalFactoryInternal(
      nullptr, [](void* argument) { Report(argument == &reporter ? "init" : "bad-argument", kId); },
      [](int state) { Report(state == 0 ? "final" : "state", kId); },
      [](int) { Report("call", kId); }, priority);
}

int CallAnswer(void* function) { return function ? reinterpret_cast<int (*)()>(function)() : -1; }

TEST(LifeCycle, RunsPrivateRegistrationsByPriorityAndFinalisesInReverse) {
  Register<4>(7);
  Register<2>(0xA009);
  Register<5>(0);
  Register<1>(0xA004);
  Register<3>(0xA009);
  EXPECT_EQ(ZORSysLifeCycleGlobalFactory(nullptr, nullptr, nullptr), -1);

  EXPECT_EQ(ZORSysLifeCycleDispatchInitializationEx(&reporter), 0);
  EXPECT_EQ(ZORSysLifeCycleDispatchInitialization(), -1);
  EXPECT_EQ(TakeEvents(), "init:1 init:2 init:3 init:4 init:5 ");

  ZORSysLifeCycleStruct* late = Register<6>(0);
  EXPECT_EQ(ZORSysLifeCycleGlobalFactoryInternalCheck(late), 0);
  EXPECT_EQ(ZORSysLifeCycleGlobalFactoryInternalCheck(late), -1);
  EXPECT_EQ(TakeEvents(), "init:6 final:6 ");

  ZORSysLifeCycleDispatchStateChange(8);
  EXPECT_EQ(TakeEvents(), "state:1 state:2 state:3 state:4 state:5 ");
  ZORSysLifeCycleDispatchFinalization();
  ZORSysLifeCycleDispatchFinalization();
  EXPECT_EQ(TakeEvents(), "final:5 final:4 final:3 final:2 final:1 ");
}

TEST(LifeCycle, InitialisesWhatRegistersDuringInitialisation) {
  const auto register_more = [](void*) {
    Register<3>(0);
    Register<1>(0xA001);
  };
  ZORSysLifeCycleGlobalFactoryPrivate(0xA005, register_more, nullptr, nullptr);
  Register<2>(0xA006);
  ZORSysLifeCycleDispatchInitializationEx(&reporter);
  EXPECT_EQ(TakeEvents(), "init:1 init:2 init:3 ");
}

TEST(LifeCycle, KeepsTheRegistrationsOfALibraryApartAndFinalisesThemOnUnload) {
  void* handle = nullptr;
  EXPECT_EQ(ZORSysLifeCycleDynamicLoad(FixtureName(), &handle), -1);
  ZORSysLifeCycleDispatchInitializationEx(&reporter);
  EXPECT_EQ(ZORSysLifeCycleDynamicLoad("sysnet", nullptr), -1);
  EXPECT_EQ(ZORSysLifeCycleDynamicLoad("no-such-library", &handle), -1);
  Register<1>(0);

  ASSERT_EQ(ZORSysLifeCycleDynamicLoad(FixtureName(), &handle), 0);
  EXPECT_EQ(CallAnswer(ZORSysLifeCycleDynamicGetFunction(handle, "FixtureAnswer")), 42);
  ZORSysLifeCycleDispatchStateChange(1);
  ZORSysLifeCycleDispatchSystemCall(3);
  EXPECT_EQ(TakeEvents(), "init:1 library-init:0 state:1 call:1 ");

  EXPECT_EQ(ZORSysLifeCycleDynamicUnload(&handle), 0);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(TakeEvents(), "library-state:0 ");

  void* foreign = nullptr;
  ASSERT_EQ(ZORSysLifeCycleDynamicLoad("sysnet", &foreign), 0);
  EXPECT_EQ(ZORSysLifeCycleDynamicUnload(&foreign), 0);
  EXPECT_NE(foreign, nullptr);

  ASSERT_EQ(ZORSysLifeCycleDynamicLoad(FixtureName(), &handle), 0);
  ZORSysLifeCycleDispatchFinalization();
  EXPECT_EQ(TakeEvents(), "library-init:0 library-state:0 final:1 ");
}

TEST(LibraryManager, FindsFunctionsByShortLibraryName) {
  using Manager = VEKThrLibraryManager;
  for (const char* round : {"first", "cached"}) {
    SCOPED_TRACE(round);
    EXPECT_EQ(CallAnswer(Manager::GetFunctionAddress(FixtureName(), "FixtureAnswer")), 42);
    EXPECT_EQ(Manager::GetFunctionAddress(FixtureName(), "Missing"), nullptr);
    // A null handle would search the whole process.
    EXPECT_EQ(Manager::GetFunctionAddress("no-such-library", "FixtureAnswer"), nullptr);
    EXPECT_EQ(Manager::GetFunctionAddress(FixtureName(), nullptr),
              Manager::LoadLibrary(FixtureName()));
  }
}

}  // namespace
