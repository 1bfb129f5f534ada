# Read by ctest after the discovered tests: the locks as one list each, which
# the PROPERTIES pass-through of the test discovery would split apart.
foreach(test IN LISTS graph_hybrid_tests_TESTS)
  set_tests_properties("${test}" PROPERTIES RESOURCE_LOCK "sim_cards;tvixdec_registry;screen")
endforeach()
