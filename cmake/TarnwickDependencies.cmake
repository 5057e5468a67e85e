# Every third-party library comes from the distribution (scripts/bootstrap).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SQLCIPHER REQUIRED IMPORTED_TARGET sqlcipher)
pkg_check_modules(ARGON2 REQUIRED IMPORTED_TARGET libargon2)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# Key capture: XInput2 raw events and XKB over XCB, keymaps through
# libxkbcommon, the accessibility bus and logind over GDBus (the AT-SPI
# headers only for the role numbers).
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-xinput xcb-xkb xcb-res)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon xkbcommon-x11)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(ATSPI REQUIRED atspi-2)
# Keypress sounds: SDL's audio output.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# Spell checking over the distribution's dictionaries.
pkg_check_modules(HUNSPELL REQUIRED IMPORTED_TARGET hunspell)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Svg Test)

include(CheckSqlCipher)

# SQLCipher declares its keying calls only with SQLITE_HAS_CODEC.
add_library(tarnwick_sqlcipher INTERFACE)
target_link_libraries(tarnwick_sqlcipher INTERFACE PkgConfig::SQLCIPHER)
target_compile_definitions(tarnwick_sqlcipher INTERFACE SQLITE_HAS_CODEC)
