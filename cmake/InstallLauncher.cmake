# Installs the launcher entry with the installed program's absolute path in its Exec line, run
# by `cmake --install` under the prefix given there. A desktop starts the entry with its own
# PATH, which need not hold the prefix's bin/ (~/.local/bin is only added at the next login).
# Set before: PONDRIL_LAUNCHER_SOURCE (the entry, with "Exec=pondril"), PONDRIL_LAUNCHER_STAGING
# (a folder of the build), PONDRIL_BINDIR and PONDRIL_DATADIR (as GNUInstallDirs gives them).

set(program "${PONDRIL_BINDIR}/pondril")
if(NOT IS_ABSOLUTE "${program}")
  set(program "${CMAKE_INSTALL_PREFIX}/${program}")
endif()
# A relative prefix is taken from the folder the install runs in, as the files' places are.
cmake_path(ABSOLUTE_PATH program NORMALIZE)
if(program MATCHES "[\n\r]")
  message(FATAL_ERROR "A launcher entry cannot name a program whose path holds a line break: ${program}")
endif()

# The Exec value, as desktops parse a launcher entry: "%" starts a field code; a path
# with a space or another reserved character is quoted, with its quote, backquote, dollar and
# backslash escaped; and the whole value is a string whose backslashes are escaped once more.
set(exec "${program}")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" exec "${exec}")

file(READ "${PONDRIL_LAUNCHER_SOURCE}" entry)
string(FIND "${entry}" "\nExec=pondril\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PONDRIL_LAUNCHER_SOURCE} has no line \"Exec=pondril\" to complete")
endif()
string(REPLACE "\nExec=pondril\n" "\nExec=${exec}\n" entry "${entry}")
file(WRITE "${PONDRIL_LAUNCHER_STAGING}/pondril.desktop" "${entry}")

set(applications "${PONDRIL_DATADIR}/applications")
if(NOT IS_ABSOLUTE "${applications}")
  set(applications "${CMAKE_INSTALL_PREFIX}/${applications}")
endif()
file(INSTALL DESTINATION "${applications}" TYPE FILE
     FILES "${PONDRIL_LAUNCHER_STAGING}/pondril.desktop")
