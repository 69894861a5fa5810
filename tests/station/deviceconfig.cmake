# The device configuration dialog's logic without widgets: address check,
# network tab requests and messages, the reads a save needs, file reading.
add_unit_test(test_deviceconfigpages SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_deviceconfigpages.cpp LIBS ls_station)
