# The key pad over full-screen video.
add_unit_test(test_keypad SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_keypad.cpp LIBS ls_client)
