// The registry through which modules hear of the start, the state changes and the end of the
// process. Any thread may call it, also from static constructors and from dispatched functions.
// Results are 0 or -1.
#pragma once

using ZORSysLifeCyclePriorFlag = unsigned short;

// From here upwards, priorities mark the system's own registrations. They come before the ordinary
// ones, in ascending order; the ordinary ones follow in the order in which they were made.
inline constexpr ZORSysLifeCyclePriorFlag kFirstPrivatePriority = 0xA000;
inline constexpr ZORSysLifeCyclePriorFlag kApplicationContextPriority = 0xA003;
inline constexpr ZORSysLifeCyclePriorFlag kLanguageSupportPriority = 0xA00A;

// One registration. It stays valid for the life of the process.
struct ZORSysLifeCycleStruct {
  ZORSysLifeCyclePriorFlag priority;
  void (*initialize)(void* argument);  // Cleared once called.
  void (*change_state)(int state);     // Finalisation calls it with 0 and clears it.
  void (*system_call)(int call);
};

extern "C" {

// Only `initialize` is required. It is called at once when initialisation is already past.
ZORSysLifeCycleStruct* ZORSysLifeCycleGlobalFactoryInternal(const char* name,
                                                            void (*initialize)(void*),
                                                            void (*change_state)(int),
                                                            void (*system_call)(int),
                                                            ZORSysLifeCyclePriorFlag priority);
int ZORSysLifeCycleGlobalFactoryPrivate(ZORSysLifeCyclePriorFlag priority,
                                        void (*initialize)(void*), void (*change_state)(int),
                                        void (*system_call)(int));
int ZORSysLifeCycleGlobalFactory(void (*initialize)(void*), void (*change_state)(int),
                                 void (*system_call)(int));

// Finalises one registration now; -1 when there is nothing left to call.
int ZORSysLifeCycleGlobalFactoryInternalCheck(ZORSysLifeCycleStruct* registration);

// Once per process.
int ZORSysLifeCycleDispatchInitializationEx(void* argument);
int ZORSysLifeCycleDispatchInitialization();
void ZORSysLifeCycleDispatchStateChange(int state);
void ZORSysLifeCycleDispatchSystemCall(int call);
// The loaded libraries first, then all others in the reverse order of their initialisation.
void ZORSysLifeCycleDispatchFinalization();

// Loads "lib<name>.so". Unless it is in the process already, this works only between initialisation
// and finalisation. The ordinary registrations that the library makes while it loads get neither
// state changes nor system calls.
int ZORSysLifeCycleDynamicLoad(const char* name, void** handle);
void* ZORSysLifeCycleDynamicGetFunction(void* handle, const char* symbol);
// Finalises the library's registrations, closes it and clears the handle. A library that was not
// loaded here is left alone, with result 0.
int ZORSysLifeCycleDynamicUnload(void** handle);
}
