# Compiles format_cases.cpp once per case with the project's own compile
# options: case 0 must compile, every other case must fail with the error
# its check gives. Arguments: CXX, FLAGS ("|"-separated), SOURCE_DIR.
string(REPLACE "|" ";" flags "${FLAGS}")
set(src ${CMAKE_CURRENT_LIST_DIR}/format_cases.cpp)
# The error each failing case must give (a regular expression; GCC and
# clang word the compiler's own format errors apart).
set(expect_1 "format_argument_does_not_match_its_conversion")
set(expect_2 "format_argument_does_not_match_its_conversion")
set(expect_3 "format_argument_does_not_match_its_conversion")
set(expect_4 "format_has_more_conversions_than_arguments")
set(expect_5 "format_has_more_arguments_than_conversions")
set(expect_6 "format_argument_does_not_match_its_conversion")
set(expect_7 "format_has_an_unsupported_conversion")
set(expect_8 "constant expression")
set(expect_9 "Werror(=|,-W)format")
set(expect_10 "Werror(=|,-W)format")
set(failed "")
foreach(case RANGE 0 10)
  execute_process(
    COMMAND ${CXX} -std=c++20 ${flags} -DNDEBUG -DCASE=${case} -I${SOURCE_DIR} -fsyntax-only ${src}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(case EQUAL 0)
    if(NOT rc EQUAL 0)
      string(APPEND failed "case 0 does not compile:\n${err}\n")
    endif()
  elseif(rc EQUAL 0)
    string(APPEND failed "case ${case} compiles, but its format does not match its arguments\n")
  else()
    string(REGEX MATCH "${expect_${case}}" hit "${err}")
    if(NOT hit)
      string(APPEND failed "case ${case} fails without \"${expect_${case}}\":\n${err}\n")
    endif()
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
message(STATUS "format checks: case 0 compiles, cases 1 to 10 fail as they should")
