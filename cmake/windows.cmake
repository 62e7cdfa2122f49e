# The 32-bit Windows build: programs and the platform DLLs land together in
# bin/, the compiler's runtime DLLs are copied beside the programs and beside
# the deliverables, and every program runs under wine in a prefix of this
# build folder's own.

# Programs find the DLLs they import in their own folder.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# The compiler's runtime DLLs. A MATLAB error thrown in libmex.dll unwinds
# through a deliverable's frames and is caught back in libmex.dll, which only
# one shared unwinder can do (libgcc_s_dw2-1.dll: with libgcc linked into
# each DLL such an exception ends in terminate). The C++ runtime is shared
# too (libstdc++-6.dll): the platform's host interface hands std::string,
# std::function and std::vector across DLLs, and exceptions cross them, so
# the process has one heap and one exception state for them; a static copy
# in each DLL keeps its own (the count of uncaught exceptions of the DLL that
# threw stays up after another DLL caught). Both import libwinpthread-1.dll,
# the thread library of the posix-thread compilers.
set(SFBLOCK_RUNTIME_DLL_NAMES libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll)
set(SFBLOCK_RUNTIME_DLLS "")
foreach(name IN LISTS SFBLOCK_RUNTIME_DLL_NAMES)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
    OUTPUT_VARIABLE dll OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${dll}" OR NOT EXISTS "${dll}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not ship ${name}")
  endif()
  get_filename_component(dll "${dll}" REALPATH)
  list(APPEND SFBLOCK_RUNTIME_DLLS ${dll})
endforeach()

set(runtime_copies "")
foreach(folder bin deliverables)
  foreach(dll IN LISTS SFBLOCK_RUNTIME_DLLS)
    get_filename_component(name ${dll} NAME)
    set(copy ${CMAKE_BINARY_DIR}/${folder}/${name})
    add_custom_command(OUTPUT ${copy} COMMAND ${CMAKE_COMMAND} -E copy ${dll} ${copy} DEPENDS ${dll} VERBATIM)
    list(APPEND runtime_copies ${copy})
  endforeach()
endforeach()

# wine as the emulator of every program (tests, test discovery, the runner),
# through a wrapper that pins the prefix to this build folder.
set(SFBLOCK_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# The prefix is made once, before any program runs: the first start of wine
# makes it, and parallel first starts would race for it.
set(wineprefix_ready ${SFBLOCK_WINEPREFIX}/sfblock-ready)
add_custom_command(OUTPUT ${wineprefix_ready}
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init
  COMMAND ${CMAKE_COMMAND} -E touch ${wineprefix_ready}
  COMMENT "Making the wine prefix ${SFBLOCK_WINEPREFIX}"
  VERBATIM)

add_custom_target(windows_runtime ALL DEPENDS ${runtime_copies} ${wineprefix_ready})
