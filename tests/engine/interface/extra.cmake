# The test loads the engine library as the application does, so it must be built first.
add_dependencies(${QZ_TEST_TARGET} quaverlark)
