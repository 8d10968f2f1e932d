# Installation (GNU layout) and the Debian package built with `cpack`.
#
#   cmake --install build --prefix /usr          # or DESTDIR=/tmp/root cmake --install build
#   cd build && cpack                            # owlvana_<version>_<arch>.deb
include(GNUInstallDirs)

set(OWLVANA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/owlvana)

install(TARGETS owlvana RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The PDF reader the app runs as a child process; it looks for it in ../libexec/owlvana.
install(TARGETS owlvana-pdf-text RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/owlvana)
# Text recognition (Tesseract), which the program loads at first use from ../lib/owlvana
# (platform/RecognitionModule.h); dpkg-shlibdeps finds Tesseract's package from it.
install(TARGETS owlvana_recognition LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/owlvana)
install(FILES packaging/owlvana.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/org.owlvana.Owlvana.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/owlvana.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The PNG icons are rendered from the SVG at build time by a small Qt program.
qt_add_executable(owlvana_render_icon packaging/render_icon.cpp)
target_link_libraries(owlvana_render_icon PRIVATE Qt6::Gui Qt6::Svg)
set(OWLVANA_ICON_SIZES 16 24 32 48 64 128 256)
set(icon_outputs)
set(icon_targets)
foreach(size IN LISTS OWLVANA_ICON_SIZES)
    set(png ${PROJECT_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/owlvana.png)
    list(APPEND icon_outputs ${png})
    list(APPEND icon_targets ${size}:${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
set(icon_dirs ${icon_outputs})
list(TRANSFORM icon_dirs REPLACE "/owlvana\\.png$" "")
add_custom_command(
    OUTPUT ${icon_outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dirs}
    COMMAND owlvana_render_icon ${PROJECT_SOURCE_DIR}/packaging/owlvana.svg ${icon_targets}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/owlvana.svg owlvana_render_icon
    COMMENT "Rendering the app icon"
    VERBATIM)
add_custom_target(owlvana_icons ALL DEPENDS ${icon_outputs})

# Licences and the read-me.
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    install(FILES LICENSE DESTINATION ${OWLVANA_DOC_DIR})
endif()
install(FILES src/shared/icons/LICENSE.txt DESTINATION ${OWLVANA_DOC_DIR}
        RENAME LICENSE.lucide-icons.txt)
install(FILES README.md DESTINATION ${OWLVANA_DOC_DIR})

# The Debian package.
set(OWLVANA_PACKAGE_MAINTAINER "Owlvana developers" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME owlvana)
set(CPACK_PACKAGE_VENDOR Owlvana)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personal AI tutor for photographed or typed questions")
set(CPACK_PACKAGE_DESCRIPTION
    "Photograph a question, import a picture or a document, or type it; check the recognised text and get a streamed, formatted answer. Follow-up questions, reading aloud, export to Markdown, rich text, PDF or plain text, and a searchable history.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OWLVANA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries the program links come from dpkg-shlibdeps (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What is loaded at run time and invisible to dpkg-shlibdeps: the QML modules the screens
# import, the SQLite driver of the question store, image-format and speech plugins, the
# recognition language data and a font. tests/app/test_install.sh checks that every
# module imported under src/ is covered.
set(OWLVANA_RUNTIME_PACKAGES
    qml6-module-qtquick
    qml6-module-qtquick-controls
    qml6-module-qtquick-templates
    qml6-module-qtquick-layouts
    qml6-module-qtquick-window
    qml6-module-qtquick-dialogs
    qml6-module-qtquick-shapes
    qml6-module-qtqml-workerscript
    qml6-module-qtqml-models
    qml6-module-qtcore
    qml6-module-qtmultimedia
    qml6-module-qttexttospeech
    qml6-module-qt-labs-platform
    libqt6sql6-sqlite
    libqt6svg6
    qt6-image-formats-plugins
    qt6-speech-flite-plugin
    tesseract-ocr-eng
    fonts-dejavu-core)
list(JOIN OWLVANA_RUNTIME_PACKAGES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-speech-speechd-plugin, fonts-noto-core")
include(CPack)
