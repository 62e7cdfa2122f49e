# Runs the Linux build's runner and the Windows build's runner (through the
# emulator) on each trace of TRACES (comma-separated), open and closed loop,
# for deliverable MACHINE, and fails unless both exit with 0 and their
# standard outputs are equal byte for byte. The outputs stay in WORK_DIR.
cmake_minimum_required(VERSION 3.20)
# Each runner finds its own build's deliverables.
unset(ENV{SFBLOCK_DELIVERABLE_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
string(REPLACE "," ";" traces "${TRACES}")

# run(<output file> <command...>): runs the command with its standard output
# going to the file; fails unless it exits with 0.
function(run output)
  execute_process(COMMAND ${ARGN} OUTPUT_FILE ${output} ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status}):\n${errors}")
  endif()
endfunction()

foreach(trace IN LISTS traces)
  get_filename_component(stem ${trace} NAME_WE)
  foreach(loop open closed)
    set(options "")
    if(loop STREQUAL closed)
      set(options --closed-loop)
    endif()
    set(base ${WORK_DIR}/${MACHINE}.${stem}.${loop})
    run(${base}.linux.csv ${LINUX_RUNNER} ${options} ${MACHINE} ${trace})
    run(${base}.windows.csv ${EMULATOR} ${WINDOWS_RUNNER} ${options} ${MACHINE} ${trace})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${base}.linux.csv ${base}.windows.csv
      RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
      message(FATAL_ERROR "${MACHINE}, ${stem}, ${loop} loop: the outputs differ: ${base}.linux.csv ${base}.windows.csv")
    endif()
    message(STATUS "${MACHINE}, ${stem}, ${loop} loop: equal")
  endforeach()
endforeach()
