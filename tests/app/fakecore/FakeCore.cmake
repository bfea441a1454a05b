# The fake engine library, complete, without a few exports and without the one export the
# application never binds, and a small program that loads the
# engine library as the application does, for tests that need a fresh process with files beside it.
# A test folder's extra.cmake includes this file and calls qz_use_fake_core(${QZ_TEST_TARGET}).
include_guard(GLOBAL)

set(qz_fake_dir "${CMAKE_BINARY_DIR}/tests/fakes")
foreach(variant IN ITEMS qzfakecore qzfakecore_partial qzfakecore_nodatabase)
    add_library(${variant} SHARED "${CMAKE_CURRENT_LIST_DIR}/FakeCore.cpp")
    set_target_properties(${variant} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${qz_fake_dir}"
        CXX_VISIBILITY_PRESET hidden)
endforeach()
target_compile_definitions(qzfakecore_partial PRIVATE QZ_FAKE_PARTIAL)
target_compile_definitions(qzfakecore_nodatabase PRIVATE QZ_FAKE_NO_DATABASE)

add_executable(qzcoreprobe "${CMAKE_CURRENT_LIST_DIR}/../coreprobe/CoreProbe.cpp")
set_target_properties(qzcoreprobe PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${qz_fake_dir}")
target_link_libraries(qzcoreprobe PRIVATE qzapp)

function(qz_use_fake_core target)
    add_dependencies(${target} qzfakecore qzfakecore_partial qzfakecore_nodatabase qzcoreprobe)
    qz_path_definitions(${target} fakecore
        QZ_FAKE_CORE "$<TARGET_FILE:qzfakecore>"
        QZ_FAKE_CORE_PARTIAL "$<TARGET_FILE:qzfakecore_partial>"
        QZ_FAKE_CORE_NO_DATABASE "$<TARGET_FILE:qzfakecore_nodatabase>"
        QZ_CORE_PROBE "$<TARGET_FILE:qzcoreprobe>")
endfunction()
