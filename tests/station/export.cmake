# Configuration export: the update container, gzip, and the download from simulated cameras.
add_unit_test(test_configexport SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_configexport.cpp LIBS ls_station ZLIB::ZLIB)
add_unit_test(test_configexport_netns SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_configexport_netns.cpp
    LIBS ls_station ZLIB::ZLIB NETNS
    HARNESS_ARGS --cams 6 --camsim-args "--no-rtsp --cameras ${CMAKE_CURRENT_LIST_DIR}/data/cameras-export.json")
