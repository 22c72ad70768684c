# Sound: every file of the sound table, synthesized by brewfen_soundgen.
# The output list is read from the sound table itself so it cannot drift.
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)

file(GLOB BREWFEN_SOUNDGEN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/soundgen/*.cpp)
# The game's own file writer, so assets are written as the game writes its files.
add_executable(brewfen_soundgen ${BREWFEN_SOUNDGEN_SOURCES} ${CMAKE_SOURCE_DIR}/src/levels/sounds.cpp
  ${CMAKE_SOURCE_DIR}/src/plat/files.cpp ${CMAKE_SOURCE_DIR}/src/plat/globals.cpp)
target_include_directories(brewfen_soundgen PRIVATE ${CMAKE_SOURCE_DIR}/tools ${CMAKE_SOURCE_DIR}/src)
target_compile_options(brewfen_soundgen PRIVATE ${BREWFEN_WARNINGS})
target_link_libraries(brewfen_soundgen PRIVATE PkgConfig::VORBISENC PkgConfig::EBUR128 PkgConfig::STB m)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/levels/sounds.cpp)
file(STRINGS ${CMAKE_SOURCE_DIR}/src/levels/sounds.cpp BREWFEN_SOUND_LINES REGEX "\"assets/audio/[^\"]+\"")
set(BREWFEN_SOUND_OUTPUTS "")
foreach(line ${BREWFEN_SOUND_LINES})
  string(REGEX MATCH "assets/audio/[^\"]+" path "${line}")
  list(APPEND BREWFEN_SOUND_OUTPUTS ${CMAKE_SOURCE_DIR}/${path})
endforeach()

add_custom_command(
  OUTPUT ${BREWFEN_SOUND_OUTPUTS}
  COMMAND brewfen_soundgen ${CMAKE_SOURCE_DIR}
  DEPENDS brewfen_soundgen
  COMMENT "Synthesizing the sounds and the music"
  VERBATIM)
list(APPEND BREWFEN_ASSET_OUTPUTS ${BREWFEN_SOUND_OUTPUTS})

# The sound test runs the generator itself to check that it repeats, and
# measures loudness the same way the generator does.
if(EXISTS ${CMAKE_SOURCE_DIR}/tests/sounds.cpp AND CMAKE_VERSION VERSION_GREATER_EQUAL 3.19)
  cmake_language(DEFER CALL add_dependencies test_sounds brewfen_soundgen)
  cmake_language(DEFER CALL target_link_libraries test_sounds PRIVATE PkgConfig::EBUR128)
endif()
