# The bindings run on the real engine library of this build.
add_dependencies(${QZ_TEST_TARGET} quaverlark)
