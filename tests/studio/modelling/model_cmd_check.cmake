# Runs model_cmd over a table of step lists on one world and looks for the
# lines each must print or dump (OUT.mesh follows the printed lines).
set(world ${SOURCE_DIR}/model_cmd_world.x3d)
set(out ${WORK_DIR}/model_cmd_check.mesh)
set(cases
  "-" "shape S kind 9 ccw 1 points 4 faces 2 texscale 1 1|transform 0 0 0|shape SB kind 1 ccw 1 points 8 faces 12"
  "select:S:recenter" "transform 3 1 0|v -1 -1 0|v 1 1 0|matrix 1 0 0 3 0 1 0 1 0 0 1 0"
  "select:S:recenter:undo" "transform 0 0 0|v 2 0 0"
  "select:SB:mirror:1:0:0" "shape SB kind 9 ccw 0 points 8"
  "select:SB:mirror:1:1:0" "shape SB kind 9 ccw 1 points 8"
  "--answer:no:select:SB:enable-mesh-editor" "message: This operation will convert your Box Node into an IFS|shape SB kind 1"
  "select:SB:enable-mesh-editor" "message: This operation will convert your Box Node into an IFS|shape SB kind 9"
  "select:S:convert-nurbs" "disabled: convert-nurbs"
  "set-texscale:S:2:3" "shape S kind 9 ccw 1 points 4 faces 2 texscale 2 3|shape SB kind 1 ccw 1 points 8 faces 12 texscale 1 1"
  "set-texscale:S:2:3:idle" "shape SB kind 1 ccw 1 points 8 faces 12 texscale 2 3"
  "select:SB:mirror:0:0:1:export:${WORK_DIR}/model_cmd_check.x3d" "shape SB kind 9 ccw 0")
list(LENGTH cases n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET cases ${i} steps)
  list(GET cases ${j} wants)
  string(REPLACE ":" " " shown "${steps}")
  if(steps STREQUAL "-")
    set(steps "")
  endif()
  string(REPLACE ":" ";" steps "${steps}")
  set(answer "")
  list(LENGTH steps count)
  if(count GREATER 1)
    list(GET steps 0 first)
    if(first STREQUAL "--answer")
      list(GET steps 1 value)
      set(answer --answer ${value})
      list(REMOVE_AT steps 0 1)
    endif()
  endif()
  file(REMOVE ${out})
  execute_process(COMMAND ${MODEL_CMD} ${world} ${out} ${answer} ${steps}
    OUTPUT_VARIABLE printed ERROR_VARIABLE errors RESULT_VARIABLE rc)
  set(dump "")
  if(EXISTS ${out})
    file(READ ${out} dump)
  endif()
  set(got "${printed}${dump}")
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "model_cmd ${shown}: exit ${rc}: ${errors}")
  endif()
  string(REPLACE "|" ";" wants "${wants}")
  foreach(want IN LISTS wants)
    string(FIND "${got}" "${want}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "model_cmd ${shown}: no '${want}' in:\n${got}")
    endif()
  endforeach()
endforeach()
# What the suite writes is valid against its DTD.
find_program(XMLLINT xmllint)
if(XMLLINT)
  execute_process(COMMAND ${XMLLINT} --noout --nonet --dtdvalid ${DTD} ${WORK_DIR}/model_cmd_check.x3d
    RESULT_VARIABLE rc ERROR_VARIABLE errors)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "model_cmd export is not valid against the DTD: ${errors}")
  endif()
endif()
