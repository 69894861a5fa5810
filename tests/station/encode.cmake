# The video encode tab's logic: abilities, frame-rate refill, settings, save.
add_unit_test(test_encodeability SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_encodeability.cpp LIBS ls_station)
