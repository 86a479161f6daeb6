# Installation (cmake --install) and the Debian package (cpack -G DEB in the build folder, or
# the package target): appform, intro and vgarun in bin, their manual pages, menu entries with
# icons for the two programs, the licence.

set(VGA_PACKAGE_NAME appform)
set(VGA_PACKAGE_MAINTAINER "appform maintainers <maintainers@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

install(TARGETS intro vgarun RUNTIME DESTINATION bin)

# appform reads its typeface from the last 1664 bytes of its own program file, appended after
# the link. It is installed as a plain program file so that no strip step (cmake --install
# --strip, CPACK_STRIP_FILES) touches it, and the installed file is checked: an install that
# lost the block stops with an error instead of leaving a program that shows a garbled font.
install(PROGRAMS $<TARGET_FILE:appform> DESTINATION bin)
install(CODE "
  set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/appform\")
  set(block \"${PROJECT_BINARY_DIR}/appform/font_tail.bin\")
  file(SIZE \"\${installed}\" installed_size)
  file(SIZE \"\${block}\" block_size)
  math(EXPR tail_at \"\${installed_size} - \${block_size}\")
  file(READ \"\${installed}\" tail OFFSET \${tail_at} HEX)
  file(READ \"\${block}\" expected HEX)
  if(NOT tail STREQUAL expected)
    message(FATAL_ERROR \"\${installed} does not end with appform's font block (\${block}): \"
                        \"the program file must be installed unstripped\")
  endif()
")

# Manual pages, with the version filled in, compressed as Debian keeps them. The intro's page
# is in section 6 under the suffix 6appform (`man 6appform intro`): Debian's manpages package
# owns intro(6), the introduction to the games section.
set(VGA_MAN_PAGES appform.6 intro.6appform vgarun.1)
set(VGA_MAN_OUTPUTS)
foreach(page ${VGA_MAN_PAGES})
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page} ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.gz
    COMMAND sh -c [[gzip -9n < "$1" > "$2"]] sh ${PROJECT_BINARY_DIR}/man/${page} ${PROJECT_BINARY_DIR}/man/${page}.gz
    DEPENDS ${PROJECT_BINARY_DIR}/man/${page}
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  list(APPEND VGA_MAN_OUTPUTS ${PROJECT_BINARY_DIR}/man/${page}.gz)
  string(REGEX REPLACE "^[^.]*\\.([0-9]).*" "\\1" section ${page})
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.gz DESTINATION share/man/man${section})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${VGA_MAN_OUTPUTS})

# Menu entries: started from a desktop the programs open their window.
foreach(program appform intro)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/${program}.desktop DESTINATION share/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/${program}.png DESTINATION share/icons/hicolor/64x64/apps)
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION share/doc/${VGA_PACKAGE_NAME} RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VGA_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VGA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "application generator and VGA intro of a 1990s art group")
set(CPACK_PACKAGE_DESCRIPTION
    "Two full-screen DOS programs rebuilt in C++ on an emulated VGA PC: appform, the text-mode\n"
    "application generator with its own screen art, typeface and palette fades, and intro, a\n"
    "256-colour intro that glides a window over a picture. Each runs in a window, in a terminal\n"
    "or headless. vgarun runs either headless in virtual time and writes screens, pictures and\n"
    "recordings (animated PNG, or MP4 through ffmpeg).\n"
    "License: GPL-2.0-or-later.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# intro and vgarun are stripped as Debian's binaries are; the strip step acts on installed
# targets only, so appform, a plain program file here, keeps its font block (checked above).
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VGA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
