// Sets up the process the same way in every program: the first call of each
// main.
//
// Numbers are printed and parsed in the C locale whatever the user's locale,
// so printf, strtod, atof, iostreams and std::to_chars always use '.' and no
// digit grouping: every category is "C" (std::locale::global(classic) and
// setlocale(LC_ALL, "C")), except that LC_CTYPE is "C.UTF-8" where the C
// library has it, so that multibyte conversions read text as UTF-8 and single
// bytes are classified as in the C locale. A library that sets the locale
// from the environment later (Qt's application object does) must be followed
// by ZorvInitProcess again, or at least setlocale(LC_NUMERIC, "C").
#pragma once

void ZorvInitProcess();
