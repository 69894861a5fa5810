# The main window as the operator uses it, against simulated cameras.
add_unit_test(test_station_window_netns SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_station_window_netns.cpp
    LIBS ls_client NETNS
    HARNESS_ARGS --cams 10 --camsim-args "--no-rtsp --move-addresses --cameras ${CMAKE_CURRENT_LIST_DIR}/data/cameras-window.json")
