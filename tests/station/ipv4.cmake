# The one IPv4 address rule that the address dialogs and the station share.
add_unit_test(test_ipv4address SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ipv4address.cpp LIBS ls_public)
