// The converters' trace hook: takes a printf-style format and its arguments
// (reader failures with "\nError %08lx\n\n") and writes nothing.
#pragma once

inline void ConvTrace(const char*, ...) {}
