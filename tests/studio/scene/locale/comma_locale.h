// A comma-decimal locale for tests: "de_DE.UTF-8" from the system, or built
// with localedef into a temporary folder that LOCPATH then names.
#pragma once

#include <string>

// The locale's name when it can be used (LOCPATH set where it was built);
// empty when neither the system nor localedef provides one.
std::string PrepareCommaLocale();
