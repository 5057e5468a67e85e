# The schema needs UPSERT, window functions and DROP COLUMN (SQLite 3.35) and
# the raw-key and export behaviour of SQLCipher 4. Fail here, not at run time.
set(_probe_dir "${CMAKE_BINARY_DIR}/sqlcipher-probe")
file(WRITE "${_probe_dir}/probe.c" [=[
#include <sqlite3.h>
#include <stdio.h>
static int row(void *out, int n, char **values, char **names) {
    (void)n; (void)names;
    snprintf((char *)out, 64, "%s", values[0] ? values[0] : "");
    return 0;
}
int main(void) {
    sqlite3 *db = 0;
    char cipher[64] = "";
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) return 2;
    sqlite3_exec(db, "PRAGMA cipher_version;", row, cipher, 0);
    printf("%d;%s;%s", sqlite3_libversion_number(), sqlite3_libversion(), cipher);
    sqlite3_close(db);
    return 0;
}
]=])
try_run(_probe_run _probe_compile
    "${_probe_dir}/build" "${_probe_dir}/probe.c"
    CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${SQLCIPHER_INCLUDE_DIRS}"
    LINK_LIBRARIES PkgConfig::SQLCIPHER
    COMPILE_OUTPUT_VARIABLE _probe_compile_out
    RUN_OUTPUT_VARIABLE _probe_out)
if(NOT _probe_compile)
    message(FATAL_ERROR "Could not build against SQLCipher (libsqlcipher-dev): run scripts/bootstrap.\n${_probe_compile_out}")
endif()
if(NOT _probe_run EQUAL 0)
    message(FATAL_ERROR "Could not run a program linked to SQLCipher (exit ${_probe_run}).")
endif()
string(REPLACE ";" "\\;" _dummy "")
string(REGEX MATCH "^([0-9]+);([^;]*);(.*)$" _m "${_probe_out}")
set(_sqlite_number "${CMAKE_MATCH_1}")
set(_sqlite_version "${CMAKE_MATCH_2}")
set(_cipher_version "${CMAKE_MATCH_3}")
if(_sqlite_number LESS 3035000)
    message(FATAL_ERROR "SQLCipher is built on SQLite ${_sqlite_version}; Tarnwick needs SQLite 3.35 or later (UPSERT, window functions, DROP COLUMN). Install libsqlcipher-dev from bookworm-backports: run scripts/bootstrap.")
endif()
if(NOT _cipher_version MATCHES "^4\\.")
    message(FATAL_ERROR "The linked SQLite library reports SQLCipher version '${_cipher_version}'; Tarnwick needs SQLCipher 4.x. Install libsqlcipher-dev from bookworm-backports: run scripts/bootstrap.")
endif()
message(STATUS "SQLCipher ${_cipher_version} (SQLite ${_sqlite_version})")
