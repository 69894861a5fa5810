# The dialog that asks for a camera's new address.
add_unit_test(test_modifyip SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_modifyip.cpp LIBS ls_client)
