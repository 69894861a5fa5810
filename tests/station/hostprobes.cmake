# Host network probes: adapter list, local-address choice, Wi-Fi signal, ping.
add_unit_test(test_hostprobes SOURCES test_hostprobes.cpp LIBS ls_public)
add_unit_test(test_hostprobes_netns SOURCES test_hostprobes_netns.cpp LIBS ls_station NETNS HARNESS_ARGS --cams 2)
