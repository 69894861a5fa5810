# What the login sequence makes of the information replies.
add_unit_test(test_loginsequence SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_loginsequence.cpp LIBS ls_station)
