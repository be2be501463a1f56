# Runs capture_frame with ARGS (comma-separated) and --raw, and compares the raw
# buffer's bytes (lower-case hex) with EXPECTED.
string(REPLACE "," ";" ARGS "${ARGS}")
execute_process(COMMAND ${CAPTURE} ${ARGS} --raw ${RAW} ${WORLD} ${PNG} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "capture_frame exited with ${rc}")
endif()
file(READ ${RAW} bytes HEX)
if(NOT bytes STREQUAL EXPECTED)
  message(FATAL_ERROR "raw buffer ${bytes}, expected ${EXPECTED}")
endif()
