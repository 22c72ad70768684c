# libFuzzer targets for the readers of outside files. Off unless configured
# with -DBREWFEN_FUZZ=ON and clang; fuzz.sh builds and runs them.
option(BREWFEN_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(NOT BREWFEN_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(WARNING "BREWFEN_FUZZ needs clang; the fuzz targets are left out")
  return()
endif()

# float-cast-overflow is named on its own so that a float too large for its
# integer stops the input whatever the compiler counts as "undefined".
set(BREWFEN_FUZZ_SANITIZERS -fsanitize=address,undefined,float-cast-overflow
  -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)

# The library again, with coverage for the fuzzer, so that the game and the
# tests of this build folder stay uninstrumented.
add_library(brewfen_fuzzcore STATIC ${BREWFEN_SOURCES})
target_include_directories(brewfen_fuzzcore PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(brewfen_fuzzcore PRIVATE ${BREWFEN_WARNINGS} -g
  -fsanitize=fuzzer-no-link ${BREWFEN_FUZZ_SANITIZERS})
get_target_property(BREWFEN_CORE_LIBS brewfen_core LINK_LIBRARIES)
target_link_libraries(brewfen_fuzzcore PUBLIC ${BREWFEN_CORE_LIBS})

add_custom_target(brewfen_fuzz)
file(GLOB BREWFEN_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
foreach(src ${BREWFEN_FUZZ_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(fuzz_${name} ${src})
  target_compile_options(fuzz_${name} PRIVATE ${BREWFEN_WARNINGS} -g
    -fsanitize=fuzzer ${BREWFEN_FUZZ_SANITIZERS})
  # A failed platAssert ends the process with _Exit, which libFuzzer would
  # not see as a crash; the targets route both to abort() instead.
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer ${BREWFEN_FUZZ_SANITIZERS}
    -Wl,--wrap=_Z10platAssertbPKci -Wl,--wrap=_Exit)
  target_link_libraries(fuzz_${name} PRIVATE brewfen_fuzzcore)
  add_dependencies(brewfen_fuzz fuzz_${name})
endforeach()
