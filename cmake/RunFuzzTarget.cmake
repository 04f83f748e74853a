# Runs one fuzz target as a test (cmake -P): every input of its corpus, then
# RUNS inputs in all from a fixed seed, so a failure reproduces. The scratch
# folder takes new inputs and any crashing one (crash-*, leak-*, timeout-*),
# and starts empty each time so the run stays the same length.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/new)
execute_process(
  COMMAND ${PROGRAM} -seed=1 -runs=${RUNS} -max_len=${MAX_LEN}
          -rss_limit_mb=${RSS_LIMIT_MB} -malloc_limit_mb=${RSS_LIMIT_MB}
          -timeout=${TIMEOUT} -print_final_stats=1
          -artifact_prefix=${WORK}/ ${WORK}/new ${CORPUS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "fuzz target failed (${status}); the input is in ${WORK}/")
endif()
