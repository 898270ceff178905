# Read by ctest after the discovered tests (see CMakeLists.txt).
set_tests_properties(Quorvelt.FullDiskStopsWithError101 PROPERTIES RESOURCE_LOCK dev_full)
