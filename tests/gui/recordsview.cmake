# The records view over a SQLite file the test writes: a camera's history, the yield charts, late reads.
add_unit_test(test_recordsview SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_recordsview.cpp LIBS ls_client)
# recordsdata.h: records written the way the station writes them.
target_include_directories(test_recordsview PRIVATE ${CMAKE_SOURCE_DIR}/tests/station)
