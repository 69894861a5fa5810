# The pipeline's state machine and cursor with records fed by hand.
add_unit_test(test_upgradepipeline SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_upgradepipeline.cpp LIBS ls_station)
# The batch upgrade pipeline against simulated cameras that collide on one address;
# new from the factory, they have no user of their own (default credentials).
# Labelled "channel": the ThreadSanitizer pass runs them too.
add_unit_test(test_upgradepipeline_netns SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_upgradepipeline_netns.cpp
    LIBS ls_station NETNS SECONDS 600 LABELS channel
    HARNESS_ARGS --cams 12 --camsim-args "--user= --no-rtsp --ip-pool 1 --move-addresses --upgrade-seconds 2 --reboot-seconds 2")
# Camera 0 has another serial prefix than the package, camera 1 keeps its old
# address, cameras 2 and 3 miss 21 and 20 progress polls, camera 4 upgrades slowly.
add_unit_test(test_upgradepipeline_faults_netns SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_upgradepipeline_faults_netns.cpp
    LIBS ls_station NETNS SECONDS 600 LABELS channel
    HARNESS_ARGS --cams 5 --camsim-args "--user= --no-rtsp --ip-pool 1 --move-addresses --upgrade-seconds 2 --reboot-seconds 2 --fault GetProgress:status:500#21@2 --fault GetProgress:status:500#20@3 --cameras ${CMAKE_CURRENT_LIST_DIR}/data/cameras-pipeline-faults.json")
# A hundred devices through the pipeline: threads, descriptors and memory
# before and after. Long, so the sanitizer pass leaves it out.
add_unit_test(test_pipeline_growth_netns SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pipeline_growth_netns.cpp
    LIBS ls_station NETNS SECONDS 900 LABELS long
    HARNESS_ARGS --cams 20 --camsim-args "--user= --no-rtsp --ip-pool 1 --move-addresses --reboot-seconds 2")
# linestation-cli pipeline: status lines, the summary and the exit status.
add_unit_test(test_cli_pipeline_netns SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cli_pipeline_netns.cpp LIBS Qt5::Core
    NETNS HARNESS_ARGS --cams 3
    --camsim-args "--user= --no-rtsp --ip-pool 1 --move-addresses --upgrade-seconds 2 --reboot-seconds 2")
add_dependencies(test_cli_pipeline_netns linestation-cli)
# The same against cameras that go on answering for 3 s after they were told
# to reboot (firmware, package, restore), as real cameras do until they go
# down: a report in that time is not the camera coming back.
add_unit_test(test_cli_pipeline_linger_netns SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cli_pipeline_netns.cpp
    LIBS Qt5::Core NETNS HARNESS_ARGS --cams 3
    --camsim-args "--user= --no-rtsp --ip-pool 1 --move-addresses --upgrade-seconds 2 --reboot-seconds 2 --reboot-linger-ms 3000")
add_dependencies(test_cli_pipeline_linger_netns linestation-cli)
