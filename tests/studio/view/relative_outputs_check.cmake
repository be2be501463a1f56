# render_world and scene_fixture name their outputs from the folder they
# were started in, although opening a world changes the current folder to
# the world's: scene_fixture W/w.zvw and render_world W/w.zvw rel.png,
# both run in D, write D/W/w.zvw and D/rel.png.
set(work "${WORK}/relative_outputs")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/D/W")
execute_process(COMMAND "${FIXTURE}" W/w.zvw box=1,1,1 WORKING_DIRECTORY "${work}/D" RESULT_VARIABLE made)
if(NOT made EQUAL 0 OR NOT EXISTS "${work}/D/W/w.zvw")
  message(FATAL_ERROR "scene_fixture did not write D/W/w.zvw (exit ${made})")
endif()
execute_process(COMMAND "${RENDER}" --size 32x32 W/w.zvw rel.png WORKING_DIRECTORY "${work}/D"
                RESULT_VARIABLE rendered OUTPUT_QUIET ERROR_QUIET)
if(NOT rendered EQUAL 0 OR NOT EXISTS "${work}/D/rel.png" OR EXISTS "${work}/D/W/rel.png")
  message(FATAL_ERROR "render_world did not write D/rel.png (exit ${rendered})")
endif()
file(REMOVE_RECURSE "${work}")
