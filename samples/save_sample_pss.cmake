# Runs Life for 100 frames in the headless runner and saves the snapshot as
# sample.pss. Called at build time with RUNNER, RUN_DIR and STAMP set.
execute_process(COMMAND ${RUNNER} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
string(FIND "${help}" "--save-pss" found)
if(NOT status EQUAL 0 OR found EQUAL -1)
  message(WARNING "primo64a-headless has no --save-pss option: sample.pss not made")
  file(REMOVE ${RUN_DIR}/sample.pss)
  file(WRITE ${STAMP} "skipped\n")
  return()
endif()
execute_process(
  COMMAND ${RUNNER} --rom primo64a.rom --obj life.obj --frames 100
          --save-pss sample.pss
  WORKING_DIRECTORY ${RUN_DIR}
  OUTPUT_QUIET
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "primo64a-headless could not save sample.pss (exit status ${status})")
endif()
file(WRITE ${STAMP} "saved\n")
