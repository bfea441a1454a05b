# Whole-program tests: they start the built player (bin/quaverlark with bin/data/app.so and the real
# engine library) on a virtual X display and talk to its window as a window manager would.
find_package(X11 REQUIRED)
find_package(nlohmann_json REQUIRED)
# zlib packs the PSF files the tests make.
target_link_libraries(${QZ_TEST_TARGET} PRIVATE Qt6::Widgets X11::X11 nlohmann_json::nlohmann_json ${CMAKE_DL_LIBS} z)
add_dependencies(${QZ_TEST_TARGET} runner quaverlark)
set_property(TARGET ${QZ_TEST_TARGET} APPEND PROPERTY CROSSCOMPILING_EMULATOR sh "${CMAKE_CURRENT_LIST_DIR}/xvfb.sh")
# The engine's C interface, to play what the program wrote.
target_include_directories(${QZ_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/engine")
