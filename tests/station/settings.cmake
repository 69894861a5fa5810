# The tool's settings file, the settings dialogs and the message dialog.
add_unit_test(test_stationsettings SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_stationsettings.cpp LIBS ls_station)
