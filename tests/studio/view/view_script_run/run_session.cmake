# Runs view_script over the session script and compares what it prints with
# the expected lines; then bad script lines must end it with status 1 and a
# message on standard error. NAME picks another script (NAME.vs, NAME.expected).
if(NOT DEFINED NAME)
  set(NAME session)
endif()
execute_process(COMMAND "${SCRIPT}" --ortho --plain --size 320x240 "${HERE}/two_shapes.wrl" "${HERE}/${NAME}.vs"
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
