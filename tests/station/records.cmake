# The line records store: real SQLite files in temporary folders, a killed writer, a migrated layout.
if(NOT TARGET ls_records)
    return()
endif()
add_unit_test(test_recordsschema SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_recordsschema.cpp LIBS ls_records)
add_unit_test(test_recordsstore SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_recordsstore.cpp LIBS ls_records)
