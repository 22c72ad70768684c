# Install-time half of the menu entry: fills in the program's full path and
# installs the entry like any other file, so it lands in the manifest.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(exec "${prefix}/bin/brewfen")
string(REPLACE "%" "%%" exec "${exec}")
# A path with spaces or shell characters is quoted as the entry's rules ask:
# \ " ` $ escaped inside the quotes, then every backslash doubled once more
# because the value itself is an escaped string.
if(NOT exec MATCHES "^[A-Za-z0-9_./%+,:=@-]+$")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
set(BREWFEN_EXEC "${exec}")
configure_file("${BREWFEN_DESKTOP_TEMPLATE}" "${BREWFEN_DESKTOP_STAGE}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE FILES "${BREWFEN_DESKTOP_STAGE}")
