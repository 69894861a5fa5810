# The motor, configuration package and alarm sound dialogs against simulated
# cameras; camera 1 refuses packages and sounds.
add_unit_test(test_smalldialogs_netns SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_smalldialogs_netns.cpp
    LIBS ls_client NETNS
    HARNESS_ARGS --cams 2 --camsim-args "--no-rtsp --fault upload:result:1@1 --fault frmAudioAlarmCfg:status:500@1")
