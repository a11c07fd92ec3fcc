# What `cmake --install` and the packages put where. The command line ("cli") and the
# wizard ("wizard") are separate components, so the command line installs without Qt.
set(QUILLON_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(QUILLON_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/quillon)
set(QUILLON_MAINTAINER "The Quillon developers <quillon@lists.quillon.org>")
set(QUILLON_GENERATED_DIR ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${QUILLON_GENERATED_DIR})

# Manual pages and the changelog are installed compressed, without time stamps.
set(QUILLON_COMPRESSED)
function(quillon_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
  set(QUILLON_COMPRESSED ${QUILLON_COMPRESSED} ${output} PARENT_SCOPE)
endfunction()

# The release's version and date, in Debian's changelog and the AppStream metadata.
execute_process(COMMAND date -u -R -d ${QUILLON_RELEASE_DATE}
  OUTPUT_VARIABLE QUILLON_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${QUILLON_PACKAGING_DIR}/debian/changelog.in ${QUILLON_GENERATED_DIR}/changelog @ONLY)
configure_file(${QUILLON_PACKAGING_DIR}/org.quillon.Quillon.metainfo.xml.in
  ${QUILLON_GENERATED_DIR}/org.quillon.Quillon.metainfo.xml @ONLY)

quillon_gzip(${PROJECT_SOURCE_DIR}/docs/man/quillon.1 ${QUILLON_GENERATED_DIR}/quillon.1.gz)
quillon_gzip(${QUILLON_GENERATED_DIR}/changelog ${QUILLON_GENERATED_DIR}/changelog.gz)
if(TARGET quillon-wizard)
  quillon_gzip(${PROJECT_SOURCE_DIR}/docs/man/quillon-wizard.1 ${QUILLON_GENERATED_DIR}/quillon-wizard.1.gz)
endif()
add_custom_target(quillon_compressed_docs ALL DEPENDS ${QUILLON_COMPRESSED})

# Every package carries its copyright and changelog in its own doc folder.
function(quillon_package_docs package component)
  install(FILES ${QUILLON_PACKAGING_DIR}/debian/copyright ${QUILLON_GENERATED_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endfunction()

# The command line.
install(TARGETS quillon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
install(FILES ${PROJECT_BINARY_DIR}/src/cli/FileSetting.txt DESTINATION ${QUILLON_DATA_DESTINATION} COMPONENT cli)
install(FILES ${QUILLON_GENERATED_DIR}/quillon.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
install(FILES ${QUILLON_PACKAGING_DIR}/completion/quillon
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT cli)
quillon_package_docs(quillon cli)

# The wizard: the program, its help pages, and what makes it a desktop program.
if(TARGET quillon-wizard)
  install(TARGETS quillon-wizard RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT wizard)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/help DESTINATION ${QUILLON_DATA_DESTINATION} COMPONENT wizard)
  install(FILES ${QUILLON_GENERATED_DIR}/quillon-wizard.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT wizard)
  # bash loads a command's completion by the command's name.
  install(FILES ${QUILLON_PACKAGING_DIR}/completion/quillon RENAME quillon-wizard
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT wizard)
  install(FILES ${QUILLON_PACKAGING_DIR}/org.quillon.Quillon.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT wizard)
  install(FILES ${QUILLON_PACKAGING_DIR}/org.quillon.Quillon.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT wizard)
  install(FILES ${QUILLON_GENERATED_DIR}/org.quillon.Quillon.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT wizard)
  install(FILES ${QUILLON_PACKAGING_DIR}/quillon-mime.xml RENAME quillon.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages COMPONENT wizard)
  quillon_package_docs(quillon-wizard wizard)
endif()
