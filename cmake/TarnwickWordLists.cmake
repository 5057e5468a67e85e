# The word-list resources: the committed lists of resources/words (made by
# scripts/make-wordlists, which the build never runs) and our code lines of
# resources/code, copied into one folder, <build>/resources, as installed.
# The offensive-word list is compiled in instead (below).
set(TARNWICK_RESOURCES_DIR "${PROJECT_BINARY_DIR}/resources")
set(TARNWICK_OFFENSIVE_WORDS "${PROJECT_SOURCE_DIR}/resources/words/offensive-words.txt")
file(GLOB _resource_sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/resources/words/*.txt"
    "${PROJECT_SOURCE_DIR}/resources/code/code-*.txt")
list(REMOVE_ITEM _resource_sources "${TARNWICK_OFFENSIVE_WORDS}")
set(_resource_outputs "")
foreach(source IN LISTS _resource_sources)
    get_filename_component(name "${source}" NAME)
    set(output "${TARNWICK_RESOURCES_DIR}/${name}")
    add_custom_command(
        OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${source}" "${output}"
        DEPENDS "${source}"
        COMMENT "Copying ${name}"
        VERBATIM)
    list(APPEND _resource_outputs "${output}")
endforeach()
add_custom_target(tarnwick_resources ALL DEPENDS ${_resource_outputs})

install(DIRECTORY "${TARNWICK_RESOURCES_DIR}/" DESTINATION share/tarnwick)

# The offensive-word list as a source of the core library: the filter needs it
# wherever it runs, whatever resource folder the program finds.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TARNWICK_OFFENSIVE_WORDS}")
file(READ "${TARNWICK_OFFENSIVE_WORDS}" TARNWICK_OFFENSIVE_WORDS_TEXT)
set(TARNWICK_OFFENSIVE_WORDS_SOURCE "${PROJECT_BINARY_DIR}/src/generated/language/OffensiveWordData.cpp")
configure_file("${PROJECT_SOURCE_DIR}/src/language/OffensiveWordData.cpp.in" "${TARNWICK_OFFENSIVE_WORDS_SOURCE}" @ONLY)
