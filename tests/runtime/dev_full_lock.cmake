# Read by ctest after the discovered tests (see CMakeLists.txt).
set_tests_properties(ErrorWords.FollowTheUnchangedReportOnStandardError PROPERTIES RESOURCE_LOCK dev_full)
