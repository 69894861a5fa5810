# The device configuration dialog against simulated cameras; the roles of the
# cameras (refusals, a camera without multi-line overlay, late replies) are in
# data/cameras-deviceconfig.json.
add_unit_test(test_deviceconfig_netns SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_deviceconfig_netns.cpp
    LIBS ls_client NETNS SECONDS 400
    HARNESS_ARGS --cams 9 --camsim-args "--no-rtsp --cameras ${CMAKE_CURRENT_LIST_DIR}/data/cameras-deviceconfig.json")
