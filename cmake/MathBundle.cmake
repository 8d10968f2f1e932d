# The TeX math engine: MathJax bundled with esbuild into one script at build time. Both come
# from npm (mathjax/package-lock.json), installed into mathjax/node_modules by
# scripts/install-deps.sh. The app evaluates the script in a QJSEngine of its own.
include(GNUInstallDirs)

set(OWLVANA_MATH_DIR ${PROJECT_SOURCE_DIR}/mathjax)
set(OWLVANA_MATH_SCRIPT ${PROJECT_BINARY_DIR}/mathjax/owlvana-math.js)
find_program(OWLVANA_ESBUILD esbuild HINTS ${OWLVANA_MATH_DIR}/node_modules/.bin NO_DEFAULT_PATH)
if(NOT OWLVANA_ESBUILD)
    message(FATAL_ERROR "esbuild not found in mathjax/node_modules: run scripts/install-deps.sh")
endif()

find_program(OWLVANA_BABEL babel HINTS ${OWLVANA_MATH_DIR}/node_modules/.bin NO_DEFAULT_PATH)
if(NOT OWLVANA_BABEL)
    message(FATAL_ERROR "babel not found in mathjax/node_modules: run scripts/install-deps.sh")
endif()

# Qt 6.4's engine reads ES2017 (later syntax is lowered by esbuild).
add_custom_command(OUTPUT ${OWLVANA_MATH_SCRIPT}
    COMMAND ${OWLVANA_ESBUILD} ${OWLVANA_MATH_DIR}/entry.js --bundle --format=iife --minify
            --legal-comments=none --target=es2017 --log-level=warning
            --outfile=${OWLVANA_MATH_SCRIPT}
    DEPENDS ${OWLVANA_MATH_DIR}/entry.js ${OWLVANA_MATH_DIR}/package-lock.json
    WORKING_DIRECTORY ${OWLVANA_MATH_DIR}
    COMMENT "Bundling MathJax into owlvana-math.js"
    VERBATIM)

# The formulas in words: a script of its own, loaded only when words are wanted. Qt 6.4's
# engine loses `this` in an arrow function inside a derived class's constructor, which the
# speech rule engine has throughout: Babel rewrites arrow functions as plain ones (esbuild's
# own rewrite reads `this` before super() there). The locales are bundled as text.
set(OWLVANA_SPEECH_SCRIPT ${PROJECT_BINARY_DIR}/mathjax/owlvana-speech.js)
set(OWLVANA_SPEECH_ES2017 ${PROJECT_BINARY_DIR}/mathjax/owlvana-speech.es2017.js)
add_custom_command(OUTPUT ${OWLVANA_SPEECH_SCRIPT}
    COMMAND ${OWLVANA_ESBUILD} ${OWLVANA_MATH_DIR}/speech-entry.js --bundle --format=iife
            --minify --legal-comments=none --target=es2017 --loader:.json=text
            --log-level=warning --outfile=${OWLVANA_SPEECH_ES2017}
    COMMAND ${OWLVANA_BABEL} --config-file ${OWLVANA_MATH_DIR}/babel.config.json
            ${OWLVANA_SPEECH_ES2017} --out-file ${OWLVANA_SPEECH_SCRIPT}
    DEPENDS ${OWLVANA_MATH_DIR}/speech-entry.js ${OWLVANA_MATH_DIR}/speech-environment.js
            ${OWLVANA_MATH_DIR}/speech-locales.js ${OWLVANA_MATH_DIR}/node-global.js
            ${OWLVANA_MATH_DIR}/babel.config.json ${OWLVANA_MATH_DIR}/package-lock.json
    WORKING_DIRECTORY ${OWLVANA_MATH_DIR}
    COMMENT "Bundling MathJax and the speech rule engine into owlvana-speech.js"
    VERBATIM)
add_custom_target(owlvana_math_bundle ALL DEPENDS ${OWLVANA_MATH_SCRIPT} ${OWLVANA_SPEECH_SCRIPT})
add_dependencies(owlvana_core owlvana_math_bundle)
# Found next to the installed program; a program run from the build tree uses this one.
target_compile_definitions(owlvana_core PRIVATE
    OWLVANA_MATH_BUILD_SCRIPT="${OWLVANA_MATH_SCRIPT}")

install(FILES ${OWLVANA_MATH_SCRIPT} ${OWLVANA_SPEECH_SCRIPT} DESTINATION ${CMAKE_INSTALL_DATADIR}/owlvana)
install(FILES ${OWLVANA_MATH_DIR}/node_modules/mathjax-full/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/owlvana RENAME LICENSE.mathjax.txt)
install(FILES ${OWLVANA_MATH_DIR}/node_modules/speech-rule-engine/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/owlvana RENAME LICENSE.speech-rule-engine.txt)
install(FILES ${OWLVANA_MATH_DIR}/node_modules/@xmldom/xmldom/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/owlvana RENAME LICENSE.xmldom.txt)
install(FILES ${OWLVANA_MATH_DIR}/node_modules/wicked-good-xpath/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/owlvana RENAME LICENSE.wicked-good-xpath.txt)
