# The line records store: real SQLite files in temporary folders, a killed writer, a migrated layout.
add_unit_test(test_recordsschema SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_recordsschema.cpp LIBS ls_station)
add_unit_test(test_recordsstore SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_recordsstore.cpp LIBS ls_station)
