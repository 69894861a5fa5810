# The manual upgrade's package rule.
add_unit_test(test_manualupgrade SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_manualupgrade.cpp LIBS ls_station)
