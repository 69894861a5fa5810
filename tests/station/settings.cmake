# The tool's settings file, the settings dialogs and the message dialog.
add_unit_test(test_stationsettings SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_stationsettings.cpp LIBS ls_station)
if(LS_BUILD_CLIENT)
    add_unit_test(test_sysconfig SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sysconfig.cpp LIBS ls_client)
    add_unit_test(test_testconfig SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_testconfig.cpp LIBS ls_client)
    add_unit_test(test_hint SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_hint.cpp LIBS ls_client)
    add_unit_test(test_settingsdialogtexts SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_settingsdialogtexts.cpp LIBS ls_client)
endif()
