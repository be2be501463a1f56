# Runs mesh_probe over a table of fields and compares its answers.
set(cases
  "box:1:1:1" "points 8 triangles 12 texcoords 4 valid 1"
  "sphere:1:16:16" "points 242 triangles 480 texcoords 289 valid 1"
  "cone:1:2:4:16" "points 17 triangles 16 texcoords 17 valid 1"
  "cylinder:1:2:2:16" "points 17 triangles 16 texcoords 17 valid 1"
  "cone:1:2:5:6" "none"
  "elevation:3:2:6" "points 6 triangles 4 texcoords 6 valid 1"
  "elevation:3:2:5" "none"
  "extrusion:0:1:0" "points 4 triangles 2 texcoords 4 valid 1"
  "revolution:16:6.283185307179586" "points 32 triangles 30 texcoords 32 valid 1"
  "nurbs:4:4:0:5" "points 42 triangles 60 texcoords 42 valid 1")
list(LENGTH cases n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET cases ${i} args)
  list(GET cases ${j} want)
  string(REPLACE ":" " " shown "${args}")
  string(REPLACE ":" ";" args "${args}")
  execute_process(COMMAND ${PROBE} ${args} OUTPUT_VARIABLE got RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0 OR NOT got STREQUAL want)
    message(SEND_ERROR "mesh_probe ${shown}: got '${got}' (exit ${rc}), want '${want}'")
  endif()
endforeach()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/mesh_probe_merge.txt "0 0 0\n1 0 0\n2 0 0\n1 1 0\n\n0 1 3 -1\n1 2 3 -1\n")
execute_process(COMMAND ${PROBE} merge INPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/mesh_probe_merge.txt
  OUTPUT_VARIABLE got OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT got STREQUAL "points 3 faces 1")
  message(SEND_ERROR "mesh_probe merge: got '${got}', want 'points 3 faces 1'")
endif()
