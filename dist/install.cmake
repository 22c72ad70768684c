# What `cmake --install build --prefix PREFIX` puts where. The program finds
# its assets at PREFIX/share/brewfen/ from any working folder.
install(TARGETS brewfen RUNTIME DESTINATION bin)
# The player's state slots are theirs, and the icons have a place of their own.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION share/brewfen/assets
  PATTERN states EXCLUDE
  PATTERN icons EXCLUDE
  PATTERN "*.tmp*" EXCLUDE)
foreach(size 256 64)
  install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/brewfen${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME brewfen.png)
endforeach()
# The menu entry names the program by its installed path, known only when
# installing (the prefix may be given then).
install(CODE "set(BREWFEN_DESKTOP_TEMPLATE \"${CMAKE_CURRENT_LIST_DIR}/brewfen.desktop.in\")
set(BREWFEN_DESKTOP_STAGE \"${CMAKE_BINARY_DIR}/desktop/brewfen.desktop\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/desktop.cmake)
