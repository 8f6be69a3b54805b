# The Debian package (make package): CPack's DEB generator over the install.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME starduel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Starduel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-player space duel for one keyboard")
# The long description, in lines that fit a terminal.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Two pilots share one keyboard, or two game controllers, in 320 by 200 and"
  "256 colours, as the duel played on a DOS PC: one homing missile against a"
  "burst of flares, shields, hulls and a 90-second round clock."
  "Includes starduel-headless, the same game without a window, for scripted"
  "runs, and starduel-relay, which pairs two players by a room code.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(STARDUEL_MAINTAINER "Starduel maintainers <maintainers@starduel.invalid>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${STARDUEL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The library dependencies as dpkg-shlibdeps reads them from the programs;
# without it (no dpkg-dev) the package names the libraries by hand.
find_program(STARDUEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(STARDUEL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, libpng16-16, libstdc++6, libc6")
endif()
include(CPack)
