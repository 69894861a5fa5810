# What the device configuration tabs read from camera replies, without widgets.
add_unit_test(test_configreplies SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_configreplies.cpp LIBS ls_station)
