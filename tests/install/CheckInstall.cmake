# Installs the build into a fresh prefix and checks what a desktop needs to list the program:
# the executable, a launcher entry that desktop-file-validate accepts, and the icon it names.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DVALIDATE=... -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${installed})")
endif()

set(entry "${PREFIX}/share/applications/pondril.desktop")
foreach(path "${PREFIX}/bin/pondril" "${entry}" "${PREFIX}/share/icons/hicolor/scalable/apps/pondril.svg")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
execute_process(COMMAND test -x "${PREFIX}/bin/pondril" RESULT_VARIABLE runnable)
if(NOT runnable EQUAL 0)
  message(FATAL_ERROR "bin/pondril is not executable")
endif()

execute_process(COMMAND "${VALIDATE}" "${entry}" RESULT_VARIABLE valid OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT valid EQUAL 0)
  message(FATAL_ERROR "desktop-file-validate refused the entry:\n${said}")
endif()
file(READ "${entry}" text)
foreach(line "\nExec=pondril\n" "\nIcon=pondril\n" "\nCategories=Office;\n" "\nComment\\[zh_CN\\]=[^\n]+")
  if(NOT text MATCHES "${line}")
    message(FATAL_ERROR "the entry lacks a line ${line}")
  endif()
endforeach()
