# The C interface test loads libquaverlark.so from the build's bin folder.
add_dependencies(${QZ_TEST_TARGET} quaverlark)
