# The test loads the engine library as the application does, so it must be built first.
add_dependencies(${QZ_TEST_TARGET} quaverlark)

# A separate program that exits with its engine still playing.
add_executable(qz_exit_child "${CMAKE_CURRENT_SOURCE_DIR}/engine/interface/exitchild/ExitChild.cpp")
target_include_directories(qz_exit_child PRIVATE "${CMAKE_SOURCE_DIR}/engine")
qz_path_definitions(qz_exit_child paths QZ_BIN_DIR "${QZ_BIN_DIR}")
target_link_libraries(qz_exit_child PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(qz_exit_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
add_dependencies(${QZ_TEST_TARGET} qz_exit_child)
qz_path_definitions(${QZ_TEST_TARGET} exitchild QZ_EXIT_CHILD "$<TARGET_FILE:qz_exit_child>")

# Tests that make FluidSynth load a broken SoundFont.
set_property(TARGET ${QZ_TEST_TARGET} APPEND PROPERTY CROSSCOMPILING_EMULATOR
             "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/instpatch-lsan.supp")

# A separate program that plays a file through an engine library given by its path: the test installs
# the engine's part of the layout and plays through the installed copy.
add_executable(qz_play_child "${CMAKE_CURRENT_SOURCE_DIR}/engine/interface/playchild/PlayChild.cpp")
target_include_directories(qz_play_child PRIVATE "${CMAKE_SOURCE_DIR}/engine")
target_link_libraries(qz_play_child PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(qz_play_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
add_dependencies(${QZ_TEST_TARGET} qz_play_child)
qz_path_definitions(${QZ_TEST_TARGET} playchild QZ_PLAY_CHILD "$<TARGET_FILE:qz_play_child>"
                    QZ_CMAKE "${CMAKE_COMMAND}" QZ_BUILD_DIR "${CMAKE_BINARY_DIR}")
