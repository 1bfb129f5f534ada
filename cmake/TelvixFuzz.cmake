# Fuzz targets for the platform-free parsers (native builds only).
#
#   tvx_add_fuzzer(NAME SOURCES fuzz_x.cpp LIBS lib CORPUS dir [dir...])
#
# A fuzz source defines LLVMFuzzerTestOneInput. In the normal native build it
# becomes a ctest that replays every file of its corpus folders (seeds and the
# crashes found so far, kept as regression cases) under the sanitizers. With
# -DTELVIX_FUZZ=ON and clang (scripts/fuzz.sh) it links libFuzzer instead.
option(TELVIX_FUZZ "Build libFuzzer executables (clang)" OFF)

function(tvx_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;CORPUS" ${ARGN})
  if(TELVIX_WIN32)
    return()
  endif()
  if(TELVIX_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  elseif(TELVIX_TESTS)
    add_executable(${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/FuzzReplayMain.cpp)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    add_test(NAME ${name}.replay COMMAND ${name} ${F_CORPUS})
    set_tests_properties(${name}.replay PROPERTIES TIMEOUT 300)
  endif()
endfunction()
