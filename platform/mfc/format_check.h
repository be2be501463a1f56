// The compiler's check of the printf-style members of CString: the format
// text is parsed while compiling and every conversion is compared with the
// argument given for it, as the compiler's own format check does for
// printf. A mismatch, a missing or an extra argument, or a format that is not
// a constant fails the build. The same parser answers at run time for
// formats that come from string tables.
#pragma once

#include <cstddef>
#include <type_traits>

namespace zorv_mfc_detail {

// What one argument of a printf-style call is, after the promotions of a
// variadic call.
enum class FormatArgKind : unsigned char {
  Int,         // int and what promotes to it (char, short, bool, unscoped enums)
  Long,        // long and unsigned long (also size_t, ptrdiff_t, int64_t)
  LongLong,    // long long and unsigned long long
  Double,      // double and float
  LongDouble,  // long double
  Text,        // a pointer to characters
  Pointer,     // any other object pointer
  Other,       // anything printf cannot take
};

template <typename T>
consteval FormatArgKind FormatKindOf() {
  using U = std::remove_cv_t<std::remove_reference_t<T>>;
  if constexpr (std::is_enum_v<U>) {
    if constexpr (std::is_convertible_v<U, std::underlying_type_t<U>>)  // unscoped only
      return FormatKindOf<std::underlying_type_t<U>>();
    else
      return FormatArgKind::Other;
  } else if constexpr (std::is_same_v<U, bool> || std::is_same_v<U, char> || std::is_same_v<U, signed char> ||
                       std::is_same_v<U, unsigned char> || std::is_same_v<U, short> ||
                       std::is_same_v<U, unsigned short> || std::is_same_v<U, int> ||
                       std::is_same_v<U, unsigned int> || std::is_same_v<U, char8_t> ||
                       std::is_same_v<U, char16_t> || std::is_same_v<U, wchar_t>) {
    return FormatArgKind::Int;
  } else if constexpr (std::is_same_v<U, long> || std::is_same_v<U, unsigned long>) {
    return FormatArgKind::Long;
  } else if constexpr (std::is_same_v<U, long long> || std::is_same_v<U, unsigned long long>) {
    return FormatArgKind::LongLong;
  } else if constexpr (std::is_same_v<U, float> || std::is_same_v<U, double>) {
    return FormatArgKind::Double;
  } else if constexpr (std::is_same_v<U, long double>) {
    return FormatArgKind::LongDouble;
  } else if constexpr (std::is_pointer_v<U>) {
    using P = std::remove_cv_t<std::remove_pointer_t<U>>;
    if constexpr (std::is_same_v<P, char> || std::is_same_v<P, signed char> || std::is_same_v<P, unsigned char>)
      return FormatArgKind::Text;
    else if constexpr (std::is_function_v<P>)
      return FormatArgKind::Other;
    else
      return FormatArgKind::Pointer;
  } else {
    return FormatArgKind::Other;
  }
}

enum class FormatProblem : unsigned char { None, Mismatch, TooFewArguments, TooManyArguments, BadConversion };

// Compares the conversions of the format with the kinds of the arguments.
// %n is refused: no format of this program writes through its arguments.
constexpr FormatProblem CheckFormat(const char* f, const FormatArgKind* kinds, std::size_t count) {
  std::size_t next = 0;
  auto take = [&](bool (*accepts)(FormatArgKind)) {
    if (next >= count) return FormatProblem::TooFewArguments;
    return accepts(kinds[next++]) ? FormatProblem::None : FormatProblem::Mismatch;
  };
  constexpr auto isInt = [](FormatArgKind k) { return k == FormatArgKind::Int; };
  while (*f) {
    if (*f++ != '%') continue;
    if (*f == '%') {
      ++f;
      continue;
    }
    while (*f == '-' || *f == '+' || *f == ' ' || *f == '#' || *f == '0' || *f == '\'') ++f;
    if (*f == '*') {
      ++f;
      if (FormatProblem p = take(isInt); p != FormatProblem::None) return p;
    } else {
      while (*f >= '0' && *f <= '9') ++f;
    }
    if (*f == '$') return FormatProblem::BadConversion;  // numbered arguments
    if (*f == '.') {
      ++f;
      if (*f == '*') {
        ++f;
        if (FormatProblem p = take(isInt); p != FormatProblem::None) return p;
      } else {
        while (*f >= '0' && *f <= '9') ++f;
      }
    }
    // The length: 0 none, 'h', 'H' (hh), 'l', 'q' (ll), 'L', 'z', 'j', 't'.
    char length = 0;
    if (*f == 'h') {
      length = (f[1] == 'h') ? 'H' : 'h';
      f += (length == 'H') ? 2 : 1;
    } else if (*f == 'l') {
      length = (f[1] == 'l') ? 'q' : 'l';
      f += (length == 'q') ? 2 : 1;
    } else if (*f == 'q' || *f == 'L' || *f == 'z' || *f == 'j' || *f == 't') {
      length = *f++;
    }
    const char conversion = *f;
    if (!conversion) return FormatProblem::BadConversion;
    ++f;
    FormatProblem p = FormatProblem::None;
    switch (conversion) {
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
        switch (length) {
          case 0: case 'h': case 'H': p = take(isInt); break;
          // size_t, intmax_t and ptrdiff_t are long on this platform.
          case 'l': case 'z': case 'j': case 't':
            p = take([](FormatArgKind k) { return k == FormatArgKind::Long; });
            break;
          case 'q': case 'L':
            p = take([](FormatArgKind k) { return k == FormatArgKind::LongLong; });
            break;
          default: return FormatProblem::BadConversion;
        }
        break;
      case 'c':
        if (length != 0 && length != 'l') return FormatProblem::BadConversion;
        p = take(isInt);
        break;
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        if (length == 'L')
          p = take([](FormatArgKind k) { return k == FormatArgKind::LongDouble; });
        else if (length == 0 || length == 'l')
          p = take([](FormatArgKind k) { return k == FormatArgKind::Double; });
        else
          return FormatProblem::BadConversion;
        break;
      case 's':
        if (length != 0) return FormatProblem::BadConversion;
        p = take([](FormatArgKind k) { return k == FormatArgKind::Text; });
        break;
      case 'p':
        if (length != 0) return FormatProblem::BadConversion;
        p = take([](FormatArgKind k) { return k == FormatArgKind::Pointer || k == FormatArgKind::Text; });
        break;
      case 'm':  // the text of errno, takes no argument
        break;
      default: return FormatProblem::BadConversion;
    }
    if (p != FormatProblem::None) return p;
  }
  return next == count ? FormatProblem::None : FormatProblem::TooManyArguments;
}

// Not constant expressions on purpose: reaching one while compiling a format
// check stops the build, and its name says why.
void format_argument_does_not_match_its_conversion();
void format_has_more_conversions_than_arguments();
void format_has_more_arguments_than_conversions();
void format_has_an_unsupported_conversion();

template <typename... Args>
constexpr FormatProblem CheckFormatFor(const char* format) {
  constexpr FormatArgKind kinds[sizeof...(Args) + 1] = {FormatKindOf<Args>()..., FormatArgKind::Other};
  return CheckFormat(format, kinds, sizeof...(Args));
}

// A format text checked against the argument types Args while compiling.
template <typename... Args>
class CheckedFormat {
 public:
  consteval CheckedFormat(const char* format) : m_format(format) {
    switch (CheckFormatFor<Args...>(format)) {
      case FormatProblem::None: break;
      case FormatProblem::Mismatch: format_argument_does_not_match_its_conversion(); break;
      case FormatProblem::TooFewArguments: format_has_more_conversions_than_arguments(); break;
      case FormatProblem::TooManyArguments: format_has_more_arguments_than_conversions(); break;
      case FormatProblem::BadConversion: format_has_an_unsupported_conversion(); break;
    }
  }
  constexpr const char* get() const { return m_format; }

 private:
  const char* m_format;
};

}  // namespace zorv_mfc_detail
