# The word-list resources: the committed lists of resources/words (made by
# scripts/make-wordlists, which the build never runs) and our code lines of
# resources/code, copied into one folder, <build>/resources, as installed.
set(TARNWICK_RESOURCES_DIR "${PROJECT_BINARY_DIR}/resources")
file(GLOB _resource_sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/resources/words/*.txt"
    "${PROJECT_SOURCE_DIR}/resources/code/code-*.txt")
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
