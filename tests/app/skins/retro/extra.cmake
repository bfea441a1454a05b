include("${CMAKE_CURRENT_LIST_DIR}/../../fakecore/FakeCore.cmake")
qz_use_fake_core(${QZ_TEST_TARGET})
qz_test_at_scale(${QZ_TEST_TARGET} 2)
