# What `cmake --install` puts in place besides the program (src/run), and the Debian package
# that `cpack -G DEB` makes of it. Included from the top-level CMakeLists.txt.

# The maintainer of the package: KALMEX_PACKAGE_MAINTAINER when given, else the name and mail
# address that Debian's tools take (DEBFULLNAME and DEBEMAIL, then NAME and EMAIL), else the
# author of the checkout's last commit.
function(kalmex_default_maintainer result)
  foreach(pair "DEBFULLNAME;DEBEMAIL" "NAME;EMAIL")
    list(GET pair 0 name)
    list(GET pair 1 mail)
    if(DEFINED ENV{${name}} AND DEFINED ENV{${mail}} AND NOT "$ENV{${mail}}" STREQUAL "")
      set(${result} "$ENV{${name}} <$ENV{${mail}}>" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 "--format=%an <%ae>"
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE author
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND author MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
      set(${result} "${author}" PARENT_SCOPE)
      return()
    endif()
  endif()
  message(FATAL_ERROR "No maintainer for the Debian package: set KALMEX_PACKAGE_MAINTAINER "
                      "(\"Name <mail@host>\") or DEBFULLNAME and DEBEMAIL")
endfunction()

# (A build folder configured before this rule may still hold the old placeholder.)
if(NOT KALMEX_PACKAGE_MAINTAINER OR KALMEX_PACKAGE_MAINTAINER MATCHES "@invalid>$")
  kalmex_default_maintainer(maintainer)
  set(KALMEX_PACKAGE_MAINTAINER "${maintainer}" CACHE STRING
      "Maintainer field of the Debian package: Name <mail@host>" FORCE)
endif()

# The manual page, compressed as Debian's policy asks (gzip -n: no name, no time stamp).
set(KALMEX_MANUAL ${CMAKE_CURRENT_BINARY_DIR}/kalmex.1.gz)
add_custom_command(OUTPUT ${KALMEX_MANUAL}
                   COMMAND sh -c "gzip -9n -c \"$1\" >\"$2\"" gzip ${PROJECT_SOURCE_DIR}/docs/kalmex.1
                           ${KALMEX_MANUAL}
                   DEPENDS ${PROJECT_SOURCE_DIR}/docs/kalmex.1 VERBATIM)
# The changelog of this version, in Debian's form, compressed the same way.
configure_file(packaging/debian/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
set(KALMEX_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${KALMEX_CHANGELOG}
                   COMMAND sh -c "gzip -9n -c \"$1\" >\"$2\"" gzip ${CMAKE_CURRENT_BINARY_DIR}/changelog
                           ${KALMEX_CHANGELOG}
                   DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog VERBATIM)
add_custom_target(kalmex_install_docs ALL DEPENDS ${KALMEX_MANUAL} ${KALMEX_CHANGELOG})

install(FILES ${KALMEX_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/debian/copyright ${KALMEX_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples USE_SOURCE_PERMISSIONS
        PATTERN .gitattributes EXCLUDE PATTERN *.in EXCLUDE)

# The systemd units and the cron example name the program where the install puts it. The
# prefix is known for sure only when the install runs (`cmake --install --prefix`, and cpack,
# which installs under /usr), so they are made from their templates then.
set(KALMEX_EXAMPLES_MADE ${CMAKE_CURRENT_BINARY_DIR}/examples-installed)
install(CODE "
  set(KALMEX_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kalmex\")
  if(IS_ABSOLUTE \"${CMAKE_INSTALL_BINDIR}\")
    set(KALMEX_PROGRAM \"${CMAKE_INSTALL_BINDIR}/kalmex\")
  endif()
  foreach(made systemd/kalmex.service cron/kalmex)
    configure_file(\"${PROJECT_SOURCE_DIR}/examples/\${made}.in\"
                   \"${KALMEX_EXAMPLES_MADE}/\${made}\" @ONLY)
  endforeach()
")
install(FILES ${KALMEX_EXAMPLES_MADE}/systemd/kalmex.service
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/systemd)
install(FILES ${KALMEX_EXAMPLES_MADE}/cron/kalmex DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/cron)

# `cpack -G DEB` in the build folder: kalmex_<version>_<arch>.deb, installed under /usr, its
# dependencies found by dpkg-shlibdeps (packages dpkg-dev and file).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalmex)
set(CPACK_PACKAGE_VENDOR "KALMEX developers")
set(CPACK_PACKAGE_CONTACT "${KALMEX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KALMEX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "disk usage report posted to the sysop of a GT board")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "kalmex surveys the drives C to Z of the host, writes a disk usage report and
posts it as a message to the sysop in one of the message areas of a GT
bulletin board, with a DOS-style text screen on the terminal. It runs
nightly from cron or a systemd timer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
