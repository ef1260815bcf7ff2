# Installs the build into fresh prefixes and checks what a desktop needs to list and start the
# program: the executable, a launcher entry that desktop-file-validate accepts and that names
# the installed executable by its absolute path (a desktop's PATH need not hold the prefix's
# bin/), and the icon it names. One prefix holds a space, which the entry's Exec line quotes.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DVALIDATE=... -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")

# Each case: the prefix, then the Exec line its entry must hold.
set(plain "${PREFIX}/plain")
set(spaced "${PREFIX}/with space")
set(cases "${plain}" "Exec=${plain}/bin/pondril" "${spaced}" "Exec=\"${spaced}/bin/pondril\"")

while(cases)
  list(POP_FRONT cases prefix exec)
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                  RESULT_VARIABLE installed OUTPUT_QUIET)
  if(NOT installed EQUAL 0)
    message(FATAL_ERROR "cmake --install --prefix \"${prefix}\" failed (${installed})")
  endif()

  set(program "${prefix}/bin/pondril")
  set(entry "${prefix}/share/applications/pondril.desktop")
  foreach(path "${program}" "${entry}" "${prefix}/share/icons/hicolor/scalable/apps/pondril.svg")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "not installed: ${path}")
    endif()
  endforeach()
  execute_process(COMMAND test -x "${program}" RESULT_VARIABLE runnable)
  if(NOT runnable EQUAL 0)
    message(FATAL_ERROR "${program} is not executable")
  endif()

  execute_process(COMMAND "${VALIDATE}" "${entry}" RESULT_VARIABLE valid OUTPUT_VARIABLE said
                  ERROR_VARIABLE said)
  if(NOT valid EQUAL 0 OR NOT said STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate refused ${entry}:\n${said}")
  endif()
  file(READ "${entry}" text)
  foreach(line "${exec}" "Icon=pondril" "Categories=Office;")
    string(FIND "\n${text}" "\n${line}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${entry} lacks the line ${line}; it holds:\n${text}")
    endif()
  endforeach()
  if(NOT text MATCHES "\nComment\\[zh_CN\\]=[^\n]+")
    message(FATAL_ERROR "${entry} lacks a Chinese comment")
  endif()
endwhile()
