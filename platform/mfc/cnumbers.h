// Stands in for the C run-time's number conversions (strtod, atof) as a
// Windows program has them: always in the C locale, so that "1.5" reads as
// one and a half whatever locale the process or a library has switched to.
#pragma once

// strtod in the C locale (end may be null).
double AfxStrToDouble(const char* text, char** end);
// atof in the C locale; 0 for a null text.
double AfxAtoF(const char* text);
