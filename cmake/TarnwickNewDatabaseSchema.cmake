# The script a new database is made from (rendered from the migrations by
# scripts/make-new-database-schema, which the build never runs), compiled
# into the core library.
set(TARNWICK_NEW_DATABASE_SCHEMA "${PROJECT_SOURCE_DIR}/src/models/migrations/new-database.sql")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TARNWICK_NEW_DATABASE_SCHEMA}")
file(READ "${TARNWICK_NEW_DATABASE_SCHEMA}" TARNWICK_NEW_DATABASE_SCHEMA_TEXT)
set(TARNWICK_NEW_DATABASE_SCHEMA_SOURCE "${PROJECT_BINARY_DIR}/src/generated/models/NewDatabaseSchemaData.cpp")
configure_file("${PROJECT_SOURCE_DIR}/src/models/migrations/NewDatabaseSchemaData.cpp.in"
    "${TARNWICK_NEW_DATABASE_SCHEMA_SOURCE}" @ONLY)
