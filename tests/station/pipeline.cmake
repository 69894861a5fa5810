# The batch upgrade pipeline against simulated cameras that collide on one address;
# new from the factory, they have no user of their own (default credentials).
add_unit_test(test_upgradepipeline_netns SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_upgradepipeline_netns.cpp
    LIBS ls_station NETNS SECONDS 400
    HARNESS_ARGS --cams 12 --camsim-args "--user= --no-rtsp --ip-pool 1 --move-addresses --upgrade-seconds 2 --reboot-seconds 2")
# Camera 0 has another serial prefix than the package, camera 1 keeps its old
# address, cameras 2 and 3 miss 21 and 20 progress polls, camera 4 upgrades slowly.
add_unit_test(test_upgradepipeline_faults_netns SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_upgradepipeline_faults_netns.cpp
    LIBS ls_station NETNS SECONDS 300
    HARNESS_ARGS --cams 5 --camsim-args "--user= --no-rtsp --ip-pool 1 --move-addresses --upgrade-seconds 2 --reboot-seconds 2 --fault GetProgress:status:500#21@2 --fault GetProgress:status:500#20@3 --cameras ${CMAKE_CURRENT_LIST_DIR}/data/cameras-pipeline-faults.json")
