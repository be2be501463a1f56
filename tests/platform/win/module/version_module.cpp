// A shared library with a version record of its own, as the engine library has.
#include "platform/win/version.h"

ZORV_VERSION_RECORD("Zorv Player", "Version record test library", "test_version_module", "libtest_version_module.so")

extern "C" const void* TestVersionModuleAddress() { return reinterpret_cast<const void*>(&TestVersionModuleAddress); }
