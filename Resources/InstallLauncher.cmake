# Installs the launcher, Resources/com.zobrant.Plivon.desktop.in with Exec naming the installed program by its
# absolute path. `cmake --install` runs this: the prefix is known only then (--prefix changes it). Set before:
# PLIVON_LAUNCHER_TEMPLATE, PLIVON_INSTALL_BINDIR and PLIVON_INSTALL_DATADIR (GNUInstallDirs' values).

function(plivon_install_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(path "${dir}")
  else()
    set(path "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  # A relative prefix is taken from the folder cmake --install runs in, as for every other file.
  cmake_path(ABSOLUTE_PATH path)
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

plivon_install_path(program "${PLIVON_INSTALL_BINDIR}/plivon")
plivon_install_path(applications "${PLIVON_INSTALL_DATADIR}/applications")
if(program MATCHES "[\r\n]")
  message(FATAL_ERROR "The launcher cannot name a program whose path holds a line break: ${program}")
endif()

# The Exec= value: "%" doubled; quoted as the desktop entry specification asks when the path holds a reserved
# character; then every backslash doubled once more for the key file's own escaping.
set(EXEC "${program}")
string(REPLACE "%" "%%" EXEC "${EXEC}")
if(EXEC MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" EXEC "${EXEC}")
  string(REPLACE "\"" "\\\"" EXEC "${EXEC}")
  string(REPLACE "`" "\\`" EXEC "${EXEC}")
  string(REPLACE "$" "\\$" EXEC "${EXEC}")
  set(EXEC "\"${EXEC}\"")
endif()
string(REPLACE "\\" "\\\\" EXEC "${EXEC}")

# Written only when it changes, so that a second install leaves it (and the desktop's caches) alone.
set(launcher "$ENV{DESTDIR}${applications}/com.zobrant.Plivon.desktop")
# The manifest names files without the staging folder, as CMake's own rules do.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${applications}/com.zobrant.Plivon.desktop")
file(READ "${PLIVON_LAUNCHER_TEMPLATE}" template)
string(CONFIGURE "${template}" content @ONLY)
set(installed "")
if(EXISTS "${launcher}")
  file(READ "${launcher}" installed)
endif()
if(installed STREQUAL content)
  message(STATUS "Up-to-date: ${launcher}")
else()
  message(STATUS "Installing: ${launcher}")
  file(WRITE "${launcher}" "${content}")
  file(CHMOD "${launcher}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
