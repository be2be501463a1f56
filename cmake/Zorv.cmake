# Helpers that every folder's CMakeLists.txt uses.
#
# Each subsystem folder is an object library made from the .cpp files it holds
# (found by glob, so adding a file needs no CMake edit). The studio's folders
# are joined into the static library `studio`, the engine's into the shared
# library `zorvcore`; programs link those.

set(ZORV_STAGE_DIR ${PROJECT_BINARY_DIR}/stage CACHE INTERNAL "staged installation tree")

# zorv_subsystem(<name> [GROUP studio|zorvcore|none] [LIBS <link items>...])
# Makes the object library <name> from the .cpp files of the current folder.
function(zorv_subsystem name)
  cmake_parse_arguments(A "" "GROUP" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT srcs)
    # An empty folder still gives an interface target, so that others may name it.
    add_library(${name} INTERFACE)
    if(A_LIBS)
      target_link_libraries(${name} INTERFACE ${A_LIBS})
    endif()
    return()
  endif()
  add_library(${name} OBJECT ${srcs})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
  if(A_GROUP STREQUAL "zorvcore")
    target_compile_definitions(${name} PRIVATE ZORVCORE_BUILD=1)
  endif()
  if(A_GROUP)
    set_property(GLOBAL APPEND PROPERTY ZORV_GROUP_${A_GROUP} ${name})
  endif()
endfunction()

# zorv_platform_library(<name> [LIBS ...]): a static library of a platform
# folder; platform libraries are linked by whichever program needs them.
function(zorv_platform_library name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT srcs)
    add_library(${name} INTERFACE)
    if(A_LIBS)
      target_link_libraries(${name} INTERFACE ${A_LIBS})
    endif()
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# zorv_stage(<target> <subfolder>): puts a program or library into the staged
# installation tree (build/stage/<subfolder>), where it finds its support folders.
function(zorv_stage target subdir)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${ZORV_STAGE_DIR}/${subdir}
    LIBRARY_OUTPUT_DIRECTORY ${ZORV_STAGE_DIR}/${subdir}
    BUILD_RPATH "$ORIGIN;${ZORV_STAGE_DIR}/player")
endfunction()

# zorv_stage_files(<source folder> <stage subfolder>): copies support files into
# the staged tree at build time; the copying target's name is left in
# ZORV_STAGE_FILES_TARGET.
function(zorv_stage_files src subdir)
  string(MAKE_C_IDENTIFIER "stage_${subdir}_${src}" tname)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${src}/*)
  set(outs)
  foreach(f ${files})
    file(RELATIVE_PATH rel ${src} ${f})
    if(rel MATCHES "CMakeLists.txt$")
      continue()
    endif()
    set(out ${ZORV_STAGE_DIR}/${subdir}/${rel})
    add_custom_command(OUTPUT ${out} COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${out} DEPENDS ${f})
    list(APPEND outs ${out})
  endforeach()
  add_custom_target(${tname} ALL DEPENDS ${outs})
  set(ZORV_STAGE_FILES_TARGET ${tname} PARENT_SCOPE)
endfunction()

# zorv_test(<name> [ASAN] [LIBS ...] [SOURCES ...] [SHARDS <n>]): one GoogleTest
# program from the .cpp files of the current folder (or the given sources),
# run by CTest. ASAN and TSAN mark it for the sanitizer passes of CI (label and
# build target asan-tests / tsan-tests). SHARDS runs it as n CTest tests
# (<name>_0 ...), each with GoogleTest's share of the test cases, so that a
# long corpus pass runs beside the others.
function(zorv_test name)
  cmake_parse_arguments(A "ASAN;TSAN" "SHARDS" "LIBS;SOURCES;LABELS" ${ARGN})
  if(A_SOURCES)
    set(srcs ${A_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # A program of several files parses the GoogleTest and GoogleMock headers
  # once, as a precompiled header, instead of in every file. A unity build
  # already compiles a program's files together in a few sources, where the
  # header would cost as much to precompile as it saves.
  list(LENGTH srcs source_count)
  if(source_count GREATER 2 AND NOT CMAKE_UNITY_BUILD)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_compile_definitions(${name} PRIVATE
    ZORV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZORV_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    ZORV_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/corpus"
    ZORV_STAGE_DIR="${ZORV_STAGE_DIR}")
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${ZORV_STAGE_DIR}/player")
  set(test_names ${name})
  if(A_SHARDS)
    set(test_names)
    math(EXPR last "${A_SHARDS} - 1")
    foreach(k RANGE ${last})
      add_test(NAME ${name}_${k} COMMAND ${name} --gtest_brief=1)
      list(APPEND test_names ${name}_${k})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  endif()
  set(labels ${A_LABELS})
  if(A_ASAN)
    list(APPEND labels asan)
    set_property(GLOBAL APPEND PROPERTY ZORV_ASAN_TESTS ${name})
  endif()
  if(A_TSAN)
    list(APPEND labels tsan)
    set_property(GLOBAL APPEND PROPERTY ZORV_TSAN_TESTS ${name})
  endif()
  set(environment "QT_QPA_PLATFORM=offscreen;ALSOFT_DRIVERS=null;LC_ALL=C.UTF-8;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1;TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/tsan.supp;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/lsan.supp")
  set(k 0)
  foreach(test_name ${test_names})
    # Each test has a temporary folder of its own in the build tree, so the
    # same test run from two checkouts (or two shards) never shares a file.
    set(test_tmp "${CMAKE_BINARY_DIR}/test-tmp/${test_name}")
    file(MAKE_DIRECTORY "${test_tmp}")
    set(test_environment "${environment}" "TMPDIR=${test_tmp}" "TEST_TMPDIR=${test_tmp}")
    if(A_SHARDS)
      list(APPEND test_environment "GTEST_TOTAL_SHARDS=${A_SHARDS}" "GTEST_SHARD_INDEX=${k}")
      math(EXPR k "${k} + 1")
    endif()
    set_tests_properties(${test_name} PROPERTIES
      ENVIRONMENT "${test_environment}"
      TIMEOUT 600
      LABELS "${labels}")
  endforeach()
endfunction()

# zorv_benchmark(<name> SOURCES ... LIBS ...): a Google Benchmark program, built
# but not run by CI.
function(zorv_benchmark name)
  if(NOT ZORV_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "LIBS;SOURCES" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench
    BUILD_RPATH "${ZORV_STAGE_DIR}/player")
endfunction()

# zorv_fuzz_target(<name> SOURCES ... LIBS ... SEEDS <folder>): a libFuzzer
# program, built only with ZORV_FUZZ; CI runs each briefly on its seeds.
function(zorv_fuzz_target name)
  if(NOT ZORV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "SEEDS" "LIBS;SOURCES" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz
    BUILD_RPATH "${ZORV_STAGE_DIR}/player")
  set_property(GLOBAL APPEND PROPERTY ZORV_FUZZ_TARGETS "${name}=${A_SEEDS}")
  set_property(GLOBAL APPEND PROPERTY ZORV_FUZZ_NAMES ${name})
endfunction()

# Joins the subsystem object libraries into `studio` and `zorvcore` once every
# folder has been read.
function(zorv_finish)
  get_property(studio_parts GLOBAL PROPERTY ZORV_GROUP_studio)
  get_property(engine_parts GLOBAL PROPERTY ZORV_GROUP_zorvcore)
  if(TARGET studio)
    if(studio_parts)
      target_link_libraries(studio PUBLIC ${studio_parts})
    endif()
  endif()
  if(TARGET zorvcore)
    if(engine_parts)
      target_link_libraries(zorvcore PUBLIC ${engine_parts})
    endif()
  endif()
  # The list of fuzz targets and their seed folders, for tools/run-fuzz.sh.
  get_property(fuzz GLOBAL PROPERTY ZORV_FUZZ_TARGETS)
  set(text "")
  foreach(f ${fuzz})
    string(APPEND text "${f}\n")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/fuzz-targets.txt "${text}")
  get_property(fuzz_names GLOBAL PROPERTY ZORV_FUZZ_NAMES)
  add_custom_target(fuzz-targets)
  if(fuzz_names)
    add_dependencies(fuzz-targets ${fuzz_names})
  endif()
  foreach(kind asan tsan)
    string(TOUPPER ${kind} KIND)
    get_property(tests GLOBAL PROPERTY ZORV_${KIND}_TESTS)
    add_custom_target(${kind}-tests)
    if(tests)
      add_dependencies(${kind}-tests ${tests})
    endif()
  endforeach()
endfunction()

# zorv_add_subfolders([<folder>]): adds every folder below the current one
# that holds a CMakeLists.txt (looking through folders that hold none), so
# that new test, benchmark and fuzz folders need no edit of a shared file.
function(zorv_add_subfolders)
  set(base ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARGC GREATER 0)
    set(base ${ARGV0})
  endif()
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${base}/*)
  list(SORT children)
  foreach(c ${children})
    if(IS_DIRECTORY ${c})
      if(EXISTS ${c}/CMakeLists.txt)
        add_subdirectory(${c})
      else()
        zorv_add_subfolders(${c})
      endif()
    endif()
  endforeach()
endfunction()
