# SPDX-License-Identifier: GPL-2.0-or-later
# Installation and the Debian package.
#
#   cmake --install build [--prefix DIR]    programs in bin/, manual pages in
#                                           share/man/man1, README, docs and
#                                           examples in share/doc/pelmora
#                                           (docs/ and examples/ below it)
#   cd build && cpack -G DEB                pelmora_VERSION-1_ARCH.deb, with
#                                           its dependencies computed by
#                                           dpkg-shlibdeps (package dpkg-dev)
include(GNUInstallDirs)

# The one list of the programs, also written to programs.txt in the build
# directory (one a line) for the CI scripts that check each of them.
set(PELMORA_PROGRAMS pelmora pelmino mpt1327gen mpt1327probe mpt1327follow)
list(JOIN PELMORA_PROGRAMS "\n" PELMORA_PROGRAM_LINES)
file(WRITE ${PROJECT_BINARY_DIR}/programs.txt "${PELMORA_PROGRAM_LINES}\n")
install(TARGETS ${PELMORA_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages: the roff sources in man/, one per program, compressed at
# build time as Debian wants them (gzip -n: no name or time stamp, the same
# bytes on every build); installed as they are when there is no gzip.
list(TRANSFORM PELMORA_PROGRAMS APPEND .1 OUTPUT_VARIABLE PELMORA_MAN_PAGES)
find_program(PELMORA_GZIP gzip)
mark_as_advanced(PELMORA_GZIP)
set(PELMORA_MAN_FILES)
foreach(page IN LISTS PELMORA_MAN_PAGES)
  if(PELMORA_GZIP)
    set(out ${PROJECT_BINARY_DIR}/man/${page})
    add_custom_command(
      OUTPUT ${out}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/man/${page} ${out}
      COMMAND ${PELMORA_GZIP} -9nf ${out}
      DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}
      COMMENT "Compressing the manual page ${page}"
      VERBATIM)
    list(APPEND PELMORA_MAN_FILES ${out}.gz)
  else()
    list(APPEND PELMORA_MAN_FILES ${PROJECT_SOURCE_DIR}/man/${page})
  endif()
endforeach()
if(PELMORA_GZIP)
  add_custom_target(man_pages ALL DEPENDS ${PELMORA_MAN_FILES})
endif()
install(FILES ${PELMORA_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# README in share/doc/pelmora, the docs (pages and pictures) in its docs/,
# the example profiles and service unit in its examples/, and docs/examples
# a link to them: the README's links resolve where it is installed as in
# the source tree.
file(GLOB PELMORA_DOCS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PELMORA_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
file(CREATE_LINK ../examples ${PROJECT_BINARY_DIR}/docs-examples-link SYMBOLIC)
install(FILES ${PROJECT_BINARY_DIR}/docs-examples-link DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        RENAME examples)
# The units' ExecStart= name the programs where this install puts them
# (/usr/local/bin after "cmake --install", /usr/bin in the package): the
# prefix is the one in force when the install runs, as cpack installs
# under its own.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/examples/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        PATTERN pelmora.service EXCLUDE
        PATTERN mpt1327follow.service EXCLUDE)
foreach(prog pelmora mpt1327follow)
  set(PELMORA_UNIT_SOURCE ${PROJECT_SOURCE_DIR}/docs/examples/${prog}.service)
  install(CODE "
    file(READ \"${PELMORA_UNIT_SOURCE}\" unit)
    string(REPLACE \"ExecStart=/usr/bin/${prog}\"
           \"ExecStart=\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${prog}\" unit \"\${unit}\")
    set(dest \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/examples\")
    message(STATUS \"Installing: \${dest}/${prog}.service\")
    file(WRITE \"\${dest}/${prog}.service\" \"\${unit}\")
  ")
endforeach()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelmora)
set(CPACK_PACKAGE_VENDOR "pelmora developers")
set(CPACK_PACKAGE_CONTACT "pelmora developers <pelmora@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "MPT 1327 trunked-radio control channel decoders")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "rtl-sdr, sox")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Console decoders of the control channel of MPT 1327 trunked-radio
networks. A receiver tuned to a control channel feeds its audio to the
sound card, or through a pipe from rtl_fm and sox; the programs demodulate
the 1200-baud FFSK, check every codeword and print what the network says:
its identity, idle traffic, acknowledgements, calls sent to traffic
channels with channel and frequency, clear-downs, maintenance and move
messages.
.
pelmora, the tracker, keeps a profile per network and an append-only log
in its working directory. pelmino, the compact monitor, prints terse
report lines. mpt1327gen, a signal generator, sends scenarios of control
channel messages as FFSK audio with noise and other impairments, so that
the decoders can be tried without a radio. mpt1327follow, the call
follower, tunes a receiver to each call through the rigctl network protocol
(hamlib's rigctld, gqrx, SDR++) and logs every call as a line of JSON.")

# The package's Debian changelog, which Debian wants in every package: one
# entry for the version built, dated SOURCE_DATE_EPOCH when that is set
# (else the time of configuring). It is installed by cpack only, as the
# component "deb", which a plain "cmake --install" leaves out.
if(PELMORA_GZIP)
  string(TIMESTAMP PELMORA_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(changelog ${PROJECT_BINARY_DIR}/debian/changelog.Debian)
  file(WRITE ${changelog}.in
"${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}) unstable; urgency=medium

  * Package of ${CPACK_PACKAGE_NAME} ${CPACK_PACKAGE_VERSION}, built from its source tree with CPack.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${PELMORA_CHANGELOG_DATE}
")
  configure_file(${changelog}.in ${changelog} COPYONLY)
  add_custom_command(
    OUTPUT ${changelog}.gz
    COMMAND ${PELMORA_GZIP} -9nc ${changelog} > ${changelog}.gz
    DEPENDS ${changelog}
    COMMENT "Compressing the Debian changelog")
  add_custom_target(deb_changelog ALL DEPENDS ${changelog}.gz)
  install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT deb EXCLUDE_FROM_ALL)
  # The package is not uploaded to Debian, so there is no bug to close.
  file(WRITE ${PROJECT_BINARY_DIR}/debian/lintian-overrides
       "${CPACK_PACKAGE_NAME}: initial-upload-closes-no-bugs\n")
  install(FILES ${PROJECT_BINARY_DIR}/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME ${CPACK_PACKAGE_NAME} COMPONENT deb EXCLUDE_FROM_ALL)
  # Debian's copyright file, in Debian's machine-readable format: the
  # tree's licence (GPL-2.0-or-later, COPYING) by name, its text being in
  # /usr/share/common-licenses on every Debian system.
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT deb EXCLUDE_FROM_ALL)
  # The package rotates the service's log (a configuration file of its
  # own, kept when the package is removed and asked about when changed).
  install(FILES ${PROJECT_SOURCE_DIR}/docs/examples/pelmora.logrotate
          DESTINATION /etc/logrotate.d RENAME ${CPACK_PACKAGE_NAME}
          COMPONENT deb EXCLUDE_FROM_ALL)
  file(WRITE ${PROJECT_BINARY_DIR}/debian/conffiles "/etc/logrotate.d/${CPACK_PACKAGE_NAME}\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/conffiles)
  # One package of both components.
  set(CPACK_COMPONENTS_ALL Unspecified deb)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
endif()

# A source package of the tree, without build directories and git.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/demo-run/")

include(CPack)
