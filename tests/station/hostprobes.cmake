# Host network probes: adapter list, local-address choice, Wi-Fi signal, ping,
# and the automatic re-addressing that uses them.
add_unit_test(test_hostprobes SOURCES test_hostprobes.cpp LIBS ls_public)
add_unit_test(test_hostprobes_autoaddressing SOURCES test_hostprobes_autoaddressing.cpp LIBS ls_station)
add_unit_test(test_hostprobes_netns SOURCES test_hostprobes_netns.cpp LIBS ls_station NETNS HARNESS_ARGS --cams 2)
