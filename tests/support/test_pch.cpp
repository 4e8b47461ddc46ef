// The unit test programs' precompiled header is made here (keldo_test_pch in
// this folder's CMakeLists.txt); the object itself holds nothing.
