# The device configuration dialog against simulated cameras; the roles of the
# cameras (refusals of saves and of reads, a camera without multi-line
# overlay, late replies, a second camera to switch to, switches sent as
# booleans) are in data/cameras-deviceconfig.json.
add_unit_test(test_deviceconfig_netns SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_deviceconfig_netns.cpp
    LIBS ls_client NETNS SECONDS 400
    HARNESS_ARGS --cams 13 --camsim-args "--no-rtsp --cameras ${CMAKE_CURRENT_LIST_DIR}/data/cameras-deviceconfig.json")
