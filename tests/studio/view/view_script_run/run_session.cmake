# Runs view_script over the session script and compares what it prints with
# the expected lines; then bad script lines must end it with status 1 and a
# message on standard error. NAME picks another script (NAME.vs, NAME.expected).
# WORLD picks another world; EXPORT names a file the script writes, which
# must then contain the text EXPECT_IN_EXPORT.
if(NOT DEFINED NAME)
  set(NAME session)
endif()
if(NOT DEFINED WORLD)
  set(WORLD two_shapes.wrl)
endif()
if(DEFINED EXPORT)
  file(REMOVE "${WORK}/${EXPORT}")
endif()
execute_process(COMMAND "${SCRIPT}" --ortho --plain --size 320x240 "${HERE}/${WORLD}" "${HERE}/${NAME}.vs"
                WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "view_script ended with ${status}: ${errors}")
endif()
file(READ "${HERE}/${NAME}.expected" expected)
if(NOT output STREQUAL expected)
  file(WRITE "${WORK}/${NAME}.out" "${output}")
  execute_process(COMMAND diff "${HERE}/${NAME}.expected" "${WORK}/${NAME}.out" OUTPUT_VARIABLE difference)
  message(FATAL_ERROR "view_script printed otherwise than expected:\n${difference}")
endif()
if(DEFINED EXPORT)
  file(READ "${WORK}/${EXPORT}" written)
  string(FIND "${written}" "${EXPECT_IN_EXPORT}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${EXPORT} lacks \"${EXPECT_IN_EXPORT}\":\n${written}")
  endif()
  find_program(XMLLINT xmllint)
  if(XMLLINT AND DEFINED DTD)
    execute_process(COMMAND "${XMLLINT}" --noout --nonet --dtdvalid "${DTD}" "${WORK}/${EXPORT}"
                    RESULT_VARIABLE valid ERROR_VARIABLE complaints)
    if(NOT valid EQUAL 0)
      message(FATAL_ERROR "${EXPORT} is not valid against the DTD:\n${complaints}")
    endif()
  endif()
endif()
# THEN names a second script run over the world file THEN_WORLD that the
# first one wrote.
if(DEFINED THEN)
  execute_process(COMMAND "${SCRIPT}" --ortho --plain --size 320x240 "${WORK}/${THEN_WORLD}" "${HERE}/${THEN}.vs"
                  WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  file(READ "${HERE}/${THEN}.expected" expected)
  if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
    message(FATAL_ERROR "${THEN} (status ${status}) printed otherwise than expected:\n${output}\n${errors}")
  endif()
endif()
if(NOT NAME STREQUAL "session")
  return()
endif()
foreach(bad "pick 1" "jump 1 2" "tool" "menu 10 x" "keydown Q")
  file(WRITE "${WORK}/bad.vs" "${bad}\n")
  execute_process(COMMAND "${SCRIPT}" --plain "${HERE}/two_shapes.wrl" "${WORK}/bad.vs"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 1 OR NOT errors MATCHES "Error: line 1")
    message(FATAL_ERROR "\"${bad}\": status ${status}, message \"${errors}\"")
  endif()
endforeach()
