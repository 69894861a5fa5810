# The line records store: real SQLite files in temporary folders, a killed writer, a migrated layout.
if(NOT TARGET ls_records)
    return()
endif()
add_unit_test(test_recordsschema SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_recordsschema.cpp LIBS ls_records)
add_unit_test(test_recordsstore SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_recordsstore.cpp LIBS ls_records)

# Forwarding to a line database: a private PostgreSQL server per test run
# (tests/support/pgserver), stopped and started again under the store.
add_library(ls_test_pgserver STATIC ${CMAKE_CURRENT_LIST_DIR}/../support/pgserver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../support/pgserver.h)
target_link_libraries(ls_test_pgserver PUBLIC Qt5::Core Qt5::Network Qt5::Sql)
add_unit_test(test_recordsforward SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_recordsforward.cpp
    LIBS ls_records ls_test_pgserver)
set_tests_properties(test_recordsforward PROPERTIES TIMEOUT 400)
