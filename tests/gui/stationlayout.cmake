# What the main window shows on a 1600x900 screen in each language; no camera.
add_unit_test(test_station_layout SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_station_layout.cpp LIBS ls_client)
