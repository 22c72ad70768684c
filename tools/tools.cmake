# Asset generators. Each writes its files into assets/ (and review pictures
# into the build folder); the generated files are not committed.
set(ASSET_DIR ${CMAKE_SOURCE_DIR}/assets)
set(BREWFEN_ASSET_OUTPUTS "")

# The game's font: any TrueType font from an installed Debian font package.
set(BREWFEN_FONT_SOURCE /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf)
add_custom_command(
  OUTPUT ${ASSET_DIR}/fonts/arial.ttf
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ASSET_DIR}/fonts
  COMMAND ${CMAKE_COMMAND} -E copy ${BREWFEN_FONT_SOURCE} ${ASSET_DIR}/fonts/arial.ttf
  DEPENDS ${BREWFEN_FONT_SOURCE}
  COMMENT "Copying the game font")
list(APPEND BREWFEN_ASSET_OUTPUTS ${ASSET_DIR}/fonts/arial.ttf)

# Art: sprite atlas, tileset and map.
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/artgen.cmake)
  include(${CMAKE_SOURCE_DIR}/tools/artgen.cmake)
endif()

# Sound: the sound table and the music.
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/soundgen.cmake)
  include(${CMAKE_SOURCE_DIR}/tools/soundgen.cmake)
endif()

# The bare window the start-up script measures the game against.
add_executable(brewfen_barewindow ${CMAKE_SOURCE_DIR}/tools/barewindow/main.cpp)
target_compile_options(brewfen_barewindow PRIVATE ${BREWFEN_WARNINGS})
target_link_libraries(brewfen_barewindow PRIVATE PkgConfig::SDL2 PkgConfig::GLEW OpenGL::GL)

add_custom_target(brewfen_assets ALL DEPENDS ${BREWFEN_ASSET_OUTPUTS})
