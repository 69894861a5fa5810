# The window's PTZ panel; camera 1 is a two-lens model that keeps its session
# through the calibration's reboot; camera 2 never finishes calibrating.
add_unit_test(test_ptzpanel_netns SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ptzpanel_netns.cpp
    LIBS ls_client NETNS
    HARNESS_ARGS --cams 3 --camsim-args "--no-rtsp --reboot-seconds 2 --cameras ${CMAKE_CURRENT_LIST_DIR}/data/cameras-ptz.json")
