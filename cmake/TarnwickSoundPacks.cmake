# The keypress sound packs: synthesised at build time by our own generator
# (resources/SoundPacks/synthesise.cpp) into <build>/resources/SoundPacks,
# installed with the other resources.
add_executable(tarnwick_synthesise_sound_packs "${PROJECT_SOURCE_DIR}/resources/SoundPacks/synthesise.cpp")
set(_sound_packs_stamp "${TARNWICK_RESOURCES_DIR}/SoundPacks/.synthesised")
add_custom_command(
    OUTPUT "${_sound_packs_stamp}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${TARNWICK_RESOURCES_DIR}/SoundPacks"
    COMMAND tarnwick_synthesise_sound_packs "${TARNWICK_RESOURCES_DIR}/SoundPacks"
    COMMAND "${CMAKE_COMMAND}" -E touch "${_sound_packs_stamp}"
    DEPENDS tarnwick_synthesise_sound_packs
    COMMENT "Synthesising the keypress sound packs"
    VERBATIM)
add_custom_target(tarnwick_sound_packs ALL DEPENDS "${_sound_packs_stamp}")
