# Art generator: draws the sprite atlas, the tileset, the map and the desktop
# icon. Included by tools.cmake, which collects BREWFEN_ASSET_OUTPUTS into
# brewfen_assets.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-ft freetype2)

file(GLOB ARTGEN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/artgen/*.cpp)
# The reward tables are the game's own.
# The game's own file writer, so assets are written as the game writes its files.
add_executable(artgen ${ARTGEN_SOURCES} ${CMAKE_SOURCE_DIR}/src/levels/rewards.cpp
  ${CMAKE_SOURCE_DIR}/src/plat/files.cpp ${CMAKE_SOURCE_DIR}/src/plat/globals.cpp)
target_include_directories(artgen PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(artgen PRIVATE ${BREWFEN_WARNINGS})
target_link_libraries(artgen PRIVATE PkgConfig::CAIRO PkgConfig::STB m)

set(ARTGEN_OUTPUTS
  ${ASSET_DIR}/sprites.png
  ${ASSET_DIR}/sprites.spr
  ${ASSET_DIR}/tileset.png
  ${ASSET_DIR}/maps/home.json
  ${ASSET_DIR}/icons/brewfen256.png
  ${ASSET_DIR}/icons/brewfen64.png)
add_custom_command(
  OUTPUT ${ARTGEN_OUTPUTS}
  COMMAND artgen ${ASSET_DIR} ${CMAKE_BINARY_DIR}
  DEPENDS artgen
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Drawing the sprite atlas, tileset, map and icon")
list(APPEND BREWFEN_ASSET_OUTPUTS ${ARTGEN_OUTPUTS})
