# The runner's services, offscreen, in front of a small application module of their own.
add_library(qztestapp MODULE "${CMAKE_CURRENT_LIST_DIR}/module/TestModule.cpp")
set_target_properties(qztestapp PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/fakes")
target_include_directories(qztestapp PRIVATE "${CMAKE_SOURCE_DIR}")
target_link_libraries(qztestapp PRIVATE Qt6::Widgets)
target_link_libraries(${QZ_TEST_TARGET} PRIVATE qzrunner Qt6::Test)
add_dependencies(${QZ_TEST_TARGET} qztestapp)
qz_path_definitions(${QZ_TEST_TARGET} module QZ_TEST_MODULE "$<TARGET_FILE:qztestapp>")
