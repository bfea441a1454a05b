include("${CMAKE_CURRENT_LIST_DIR}/../../fakecore/FakeCore.cmake")
qz_use_fake_core(${QZ_TEST_TARGET})
# The update screens meet a real updater on the update tests' feed server.
target_sources(${QZ_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../../update/FeedServer.cpp")
qz_test_at_scale(${QZ_TEST_TARGET} 2)
