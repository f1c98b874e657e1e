# The Debian package of what the install rules put in place: make package, or cpack -G DEB.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR Tolvane)
# No mailbox has been set up for the project yet: a reserved domain, so that no mail reaches a
# stranger's address by mistake. Replace it when one exists.
set(CPACK_PACKAGE_CONTACT "Quorvel developers <quorvel@tolvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "takes apart the video files (EVO) of an HD DVD disc")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvel scans an EVO file of an HD DVD disc, lists its video, audio and subpicture\n"
    "streams, writes the payload of each chosen stream to a file of its own and reads the\n"
    "disc's playlist VPLST000.XPL to label them. It has a window (quorvel) and a command\n"
    "line tool (quorvel-cli).")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# Runtime libraries and their versions come from the binaries themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The licence, where Debian keeps a package's: /usr/share/doc/quorvel/copyright.
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
include(CPack)
