# The test's own operator new takes its memory from malloc, so its operator delete frees it there;
# the compiler cannot see that the two belong together.
target_compile_options(${QZ_TEST_TARGET} PRIVATE -Wno-mismatched-new-delete)
