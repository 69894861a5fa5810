# The batch pipeline from the window's button, against simulated cameras on one address.
add_unit_test(test_pipeline_window_netns SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pipeline_window_netns.cpp
    LIBS ls_client NETNS
    HARNESS_ARGS --cams 3 --camsim-args "--user= --no-rtsp --ip-pool 1 --move-addresses --reboot-seconds 2")
