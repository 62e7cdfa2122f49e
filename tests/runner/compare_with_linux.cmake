# Runs the Linux build's runner and the Windows build's runner (through the
# emulator) on each trace of TRACES (comma-separated), open and closed loop,
# for deliverable MACHINE, and fails unless both exit with 0 and their
# standard outputs are equal byte for byte. Then both must refuse alike a
# trace that holds a 0x1A byte (which a Windows text stream would take for
# its end): the same exit code, standard output and error. The outputs stay
# in WORK_DIR.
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

# Rows before the byte, which a reader that stopped there would run.
string(ASCII 26 ctrl_z)
set(ctrl_z_trace ${WORK_DIR}/${MACHINE}.ctrl_z.csv)
file(WRITE ${ctrl_z_trace} "P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n1,2,3,0,5,6\n${ctrl_z}1,2,3,0,5,6\n")
set(base ${WORK_DIR}/${MACHINE}.ctrl_z)
foreach(target linux windows)
  if(target STREQUAL linux)
    set(command ${LINUX_RUNNER})
  else()
    set(command ${EMULATOR} ${WINDOWS_RUNNER})
  endif()
  execute_process(COMMAND ${command} ${MACHINE} ${ctrl_z_trace} OUTPUT_FILE ${base}.${target}.csv
    ERROR_FILE ${base}.${target}.err RESULT_VARIABLE status_${target})
endforeach()
if(status_linux EQUAL 0 OR NOT status_linux STREQUAL status_windows)
  message(FATAL_ERROR "${MACHINE}, a trace with a 0x1A byte: exit codes ${status_linux} (Linux) and ${status_windows} (Windows)")
endif()
foreach(stream csv err)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${base}.linux.${stream} ${base}.windows.${stream}
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${MACHINE}, a trace with a 0x1A byte: the outputs differ: ${base}.linux.${stream} ${base}.windows.${stream}")
  endif()
endforeach()
message(STATUS "${MACHINE}, a trace with a 0x1A byte: refused alike (exit ${status_linux})")
