# linestation-cli's station commands against simulated cameras.
add_unit_test(test_cli_station_netns SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cli_station_netns.cpp LIBS Qt5::Core
    NETNS HARNESS_ARGS --cams 3
    --camsim-args "--no-rtsp --move-addresses --cameras ${CMAKE_CURRENT_LIST_DIR}/data/cameras-cli-station.json")
add_dependencies(test_cli_station_netns linestation-cli)
# linestation-cli's records: committed before printed, named from the camera, shared by two stations.
if(TARGET ls_records)
    add_unit_test(test_cli_records_netns SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cli_records_netns.cpp
        LIBS Qt5::Core Qt5::Sql ls_test_pgserver NETNS HARNESS_ARGS --cams 3
        --camsim-args "--no-rtsp --cameras ${CMAKE_CURRENT_LIST_DIR}/data/cameras-cli-records.json")
    add_dependencies(test_cli_records_netns linestation-cli)
endif()
