# The PTZ command queue and the binocular calibration against simulated
# cameras that keep camsim's default session rules (a reboot forgets the
# session). PTZ: camera 1 answers PTZ commands 0.4 s late, camera 2 PTZ control
# 2 s late, camera 0 product-test moves 5 s late. Calibration: camera 0 calibrates
# after two "in progress" answers, 1 never ends, 2 refuses the start, 3 holds
# every keep-alive 1.5 s (one is on its way when the calibration reboots it).
add_unit_test(test_ptzcontrol_netns SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ptzcontrol_netns.cpp LIBS ls_station
    NETNS HARNESS_ARGS --cams 3 --camsim-args "--no-rtsp --cameras ${CMAKE_CURRENT_LIST_DIR}/data/cameras-ptz.json")
add_unit_test(test_binocularcalibration_netns SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_binocularcalibration_netns.cpp
    LIBS ls_station NETNS
    HARNESS_ARGS --cams 4 --camsim-args "--no-rtsp --reboot-seconds 2 --cameras ${CMAKE_CURRENT_LIST_DIR}/data/cameras-calibration.json")
