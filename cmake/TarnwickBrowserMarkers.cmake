# The private-window markers of the browsers' translations (made by
# scripts/make-browser-markers, which the build never runs), compiled into
# the core library as the offensive-word list is.
set(TARNWICK_PRIVATE_WINDOW_MARKERS "${PROJECT_SOURCE_DIR}/resources/browsers/private-window-markers.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TARNWICK_PRIVATE_WINDOW_MARKERS}")
file(READ "${TARNWICK_PRIVATE_WINDOW_MARKERS}" TARNWICK_PRIVATE_WINDOW_MARKERS_TEXT)
set(TARNWICK_PRIVATE_WINDOW_MARKERS_SOURCE "${PROJECT_BINARY_DIR}/src/generated/vocabulary/PrivateWindowMarkerData.cpp")
configure_file("${PROJECT_SOURCE_DIR}/src/vocabulary/PrivateWindowMarkerData.cpp.in"
    "${TARNWICK_PRIVATE_WINDOW_MARKERS_SOURCE}" @ONLY)
