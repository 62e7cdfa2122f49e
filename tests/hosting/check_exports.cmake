# Fails unless the plug-in's dynamic symbol table defines exactly mexFunction.
execute_process(COMMAND ${NM} -D --defined-only ${PLUGIN}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${PLUGIN}")
endif()
string(REGEX REPLACE "[^\n]* [A-Za-z] " "" names "${symbols}")
string(STRIP "${names}" names)
string(REPLACE "\n" ";" names "${names}")
if(NOT names STREQUAL "mexFunction")
  message(FATAL_ERROR "${PLUGIN} exports: ${names}")
endif()
message(STATUS "${PLUGIN} exports only mexFunction")
