# What the packages hold beside the program, made from the sources at
# configure time so that project()'s version is the only one to keep:
#
# - the manual page, man/pelmora.1 with the version of its header set to
#   project()'s (the page in the tree is the one to edit and to read with
#   `man -l`; a configure warns when its header names another version);
# - outside Windows, the same page and a Debian changelog compressed as
#   Debian wants them (gzip -9n), and the licence in Debian's
#   machine-readable copyright format, all under share/;
# - on Windows, a version resource in pelmora.exe and, for the zip, the
#   README.txt for Windows users with CR LF line ends, the licence, the
#   README with the pages of docs/ it links to, and the manual page as plain
#   text and as HTML with a stylesheet of its own (man/pelmora.css).

set(PELMORA_MANUAL_SOURCE ${PROJECT_SOURCE_DIR}/man/pelmora.1)
set(PELMORA_MANUAL_PAGE ${PROJECT_BINARY_DIR}/man/pelmora.1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PELMORA_MANUAL_SOURCE} ${PROJECT_SOURCE_DIR}/LICENSE
             ${CMAKE_CURRENT_LIST_DIR}/changelog.in)

file(READ ${PELMORA_MANUAL_SOURCE} page)
set(header_pattern "\n\\.TH PELMORA 1 ([0-9-]+) \"pelmora ([^\"]*)\"")
if(NOT page MATCHES "${header_pattern}")
  message(FATAL_ERROR "${PELMORA_MANUAL_SOURCE}: no .TH line of the form "
                      ".TH PELMORA 1 DATE \"pelmora VERSION\" ...")
endif()
if(NOT CMAKE_MATCH_2 STREQUAL PROJECT_VERSION)
  message(WARNING "man/pelmora.1 names version ${CMAKE_MATCH_2}, project() ${PROJECT_VERSION}: "
                  "the built page says ${PROJECT_VERSION}; set the page's header to match")
endif()
string(REGEX REPLACE "${header_pattern}" "\n.TH PELMORA 1 \\1 \"pelmora ${PROJECT_VERSION}\""
       page "${page}")
# Written through a copy so that the page's time stamp changes only with its
# text, and what depends on it is rebuilt only then.
file(WRITE ${PROJECT_BINARY_DIR}/man/pelmora.1.new "${page}")
configure_file(${PROJECT_BINARY_DIR}/man/pelmora.1.new ${PELMORA_MANUAL_PAGE} COPYONLY)

if(NOT WIN32)
  find_program(PELMORA_GZIP gzip REQUIRED)
  set(docs ${PROJECT_BINARY_DIR}/package-docs)
  file(MAKE_DIRECTORY ${docs})
  # -n: no name and no time stamp in the header, so the same page gives the
  # same bytes.
  execute_process(COMMAND ${PELMORA_GZIP} -9n -c ${PELMORA_MANUAL_PAGE}
                  OUTPUT_FILE ${docs}/pelmora.1.gz COMMAND_ERROR_IS_FATAL ANY)

  # The changelog's one entry carries the version and the date of this
  # configure (or SOURCE_DATE_EPOCH's, for a reproducible build).
  string(TIMESTAMP PELMORA_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${docs}/changelog @ONLY)
  execute_process(COMMAND ${PELMORA_GZIP} -9n -c ${docs}/changelog
                  OUTPUT_FILE ${docs}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)

  # The copyright file: the licence's notice and text from LICENSE, as a
  # Debian copyright file's License paragraph (indented, empty lines as " .").
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
  list(FILTER licence_lines EXCLUDE REGEX "^(MIT License|Copyright .*)$")
  set(licence_text "")
  foreach(line IN LISTS licence_lines)
    if(NOT line STREQUAL "")
      string(APPEND licence_text "\n ${line}")
    elseif(NOT licence_text STREQUAL "")
      string(APPEND licence_text "\n .")
    endif()
  endforeach()
  file(WRITE ${docs}/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: pelmora\n"
       "\n"
       "Files: *\n"
       "Copyright: 2026 The pelmora developers\n"
       "License: Expat${licence_text}\n")

  install(FILES ${docs}/pelmora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${docs}/copyright ${docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  enable_language(RC)
  configure_file(${PROJECT_SOURCE_DIR}/cli/version.rc.in ${PROJECT_BINARY_DIR}/version.rc @ONLY)
  target_sources(pelmora PRIVATE ${PROJECT_BINARY_DIR}/version.rc)

  # The manual page for a reader without man: plain text (groff, without
  # the terminal's bold and underline) and HTML (mandoc).
  find_program(PELMORA_GROFF groff)
  find_program(PELMORA_MANDOC mandoc)
  # The README for Windows users, with the line ends their editors expect.
  set(docs ${PROJECT_BINARY_DIR}/package-docs)
  configure_file(${PROJECT_SOURCE_DIR}/windows/README.txt ${docs}/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  set(windows_docs ${docs}/README.txt ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE)
  if(PELMORA_GROFF AND PELMORA_MANDOC)
    # The HTML page with a stylesheet of its own (man/pelmora.css).
    set(style ${PROJECT_SOURCE_DIR}/man/pelmora.css)
    add_custom_command(
      OUTPUT ${docs}/pelmora.txt ${docs}/pelmora.html
      COMMAND ${CMAKE_COMMAND} -E make_directory ${docs}
      COMMAND ${PELMORA_GROFF} -man -Tutf8 -P-cbou ${PELMORA_MANUAL_PAGE} > ${docs}/pelmora.txt
      COMMAND ${PELMORA_MANDOC} -Thtml ${PELMORA_MANUAL_PAGE} > ${docs}/pelmora.html
      COMMAND ${CMAKE_COMMAND} -DPAGE=${docs}/pelmora.html -DSTYLE=${style} -P
              ${PROJECT_SOURCE_DIR}/cmake/embed_style.cmake
      DEPENDS ${PELMORA_MANUAL_PAGE} ${style} ${PROJECT_SOURCE_DIR}/cmake/embed_style.cmake
      COMMENT "Rendering the manual page as text and HTML")
    add_custom_target(manual_page_renders ALL DEPENDS ${docs}/pelmora.txt ${docs}/pelmora.html)
    list(APPEND windows_docs ${docs}/pelmora.txt ${docs}/pelmora.html)
  else()
    message(STATUS "groff or mandoc not found: the manual page is not rendered for the zip")
  endif()
  install(FILES ${windows_docs} DESTINATION .)
  # The pages the README links to, so that its links hold in the zip too.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION docs FILES_MATCHING PATTERN "*.md")
endif()
