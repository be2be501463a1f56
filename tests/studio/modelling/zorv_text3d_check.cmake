# Runs zorv_text3d over a table of option lists and looks for the lines it
# must print; every export is valid against the bundled DTD.
set(mesh ${WORK_DIR}/zorv_text3d_check.mesh)
set(x3d ${WORK_DIR}/zorv_text3d_check.x3d)
set(cases
  "Oil" "letter O shapes 1|letter i shapes 2|letter l shapes 1"
  "--fillet:round:--fillet-side:2:Oil" "letter O shapes 5|letter i shapes 6|letter l shapes 3"
  "--fillet:straight:--quality:3:--depth:0.5:A B" "letter A shapes 3|letter B shapes 4"
  "--faceset:Oil" "letter O shapes 1|letter i shapes 2"
  "--font:No Such Family 123:Hi" "letter H shapes 1|letter i shapes 2")
find_program(XMLLINT xmllint)
list(LENGTH cases n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET cases ${i} options)
  list(GET cases ${j} expected)
  string(REPLACE ":" ";" args "${options}")
  execute_process(COMMAND ${ZORV_TEXT3D} ${args} ${mesh} ${x3d} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "zorv_text3d ${options}: exit ${rc}: ${err}")
    continue()
  endif()
  string(REPLACE "|" ";" lines "${expected}")
  foreach(line IN LISTS lines)
    string(FIND "${out}" "${line}\n" at)
    if(at LESS 0)
      message(SEND_ERROR "zorv_text3d ${options}: no line \"${line}\" in:\n${out}")
    endif()
  endforeach()
  file(READ ${mesh} dump)
  string(FIND "${dump}" "shape " at)
  if(at LESS 0)
    message(SEND_ERROR "zorv_text3d ${options}: OUT.mesh holds no Shape")
  endif()
  if(XMLLINT)
    execute_process(COMMAND ${XMLLINT} --noout --nonet --dtdvalid ${DTD} ${x3d} RESULT_VARIABLE rc ERROR_VARIABLE errors)
    if(NOT rc EQUAL 0)
      message(SEND_ERROR "zorv_text3d ${options}: export is not valid against the DTD: ${errors}")
    endif()
  endif()
endforeach()
