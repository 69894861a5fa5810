# Test items, the automatic run and the records against simulated cameras.
add_unit_test(test_testitems_netns SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_testitems_netns.cpp LIBS ls_station NETNS
    HARNESS_ARGS --cams 4 --camsim-args "--no-rtsp --cameras ${CMAKE_CURRENT_LIST_DIR}/data/cameras-station.json")
add_unit_test(test_testrecord SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_testrecord.cpp LIBS ls_station)
add_unit_test(test_stationwait SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_stationwait.cpp LIBS ls_station)
# A camera's turn at the station: questions answered after the camera
# changed, stops, upgrades that never finish, the print retry.
add_unit_test(test_stationturn_netns SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_stationturn_netns.cpp LIBS ls_station NETNS
    HARNESS_ARGS --cams 4 --camsim-args "--no-rtsp --cameras ${CMAKE_CURRENT_LIST_DIR}/data/cameras-turn.json")
