# Whole-program tests: they start the built player (bin/quaverlark with bin/data/app.so) on a
# virtual X display and talk to its window as a window manager would.
find_package(X11 REQUIRED)
target_link_libraries(${QZ_TEST_TARGET} PRIVATE Qt6::Widgets X11::X11)
add_dependencies(${QZ_TEST_TARGET} runner)
set_property(TARGET ${QZ_TEST_TARGET} APPEND PROPERTY CROSSCOMPILING_EMULATOR sh "${CMAKE_CURRENT_LIST_DIR}/xvfb.sh")
