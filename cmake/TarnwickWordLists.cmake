# The word-list resources, generated from the distribution's word lists by
# scripts/make-wordlists into <build>/resources. Code lines are our own files.
set(TARNWICK_RESOURCES_DIR "${PROJECT_BINARY_DIR}/resources")
set(_wordlist_languages en de fr es ru)
set(_wordlist_outputs "")
foreach(language IN LISTS _wordlist_languages)
    list(APPEND _wordlist_outputs
        "${TARNWICK_RESOURCES_DIR}/wordlist-${language}.txt"
        "${TARNWICK_RESOURCES_DIR}/common-${language}-top75k.txt")
endforeach()
file(GLOB _code_lines CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/resources/code/code-*.txt")
foreach(source IN LISTS _code_lines)
    get_filename_component(name "${source}" NAME)
    list(APPEND _wordlist_outputs "${TARNWICK_RESOURCES_DIR}/${name}")
endforeach()

add_custom_command(
    OUTPUT ${_wordlist_outputs}
    COMMAND "${PROJECT_SOURCE_DIR}/scripts/make-wordlists" "${TARNWICK_RESOURCES_DIR}" "${PROJECT_SOURCE_DIR}/resources/code"
    DEPENDS "${PROJECT_SOURCE_DIR}/scripts/make-wordlists" ${_code_lines}
    COMMENT "Generating word lists from the distribution's dictionaries"
    VERBATIM)
add_custom_target(tarnwick_resources ALL DEPENDS ${_wordlist_outputs})

install(DIRECTORY "${TARNWICK_RESOURCES_DIR}/" DESTINATION share/tarnwick)
