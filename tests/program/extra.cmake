# Whole-program tests: they start the built player (bin/quaverlark with bin/data/app.so and the real
# engine library) on a virtual X display and talk to its window as a window manager would.
find_package(X11 REQUIRED)
find_package(nlohmann_json REQUIRED)
# zlib packs the PSF files the tests make.
target_link_libraries(${QZ_TEST_TARGET} PRIVATE Qt6::Widgets Qt6::Network X11::X11 nlohmann_json::nlohmann_json
    ${CMAKE_DL_LIBS} z)
add_dependencies(${QZ_TEST_TARGET} runner quaverlark qz_widget_probe)
set_property(TARGET ${QZ_TEST_TARGET} APPEND PROPERTY CROSSCOMPILING_EMULATOR sh "${CMAKE_CURRENT_LIST_DIR}/xvfb.sh")
# The engine's C interface, to play what the program wrote.
target_include_directories(${QZ_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/engine")

# The probe that the tests load into the program as a Qt plugin, to read its widgets' geometry.
add_library(qz_widget_probe MODULE "${CMAKE_CURRENT_LIST_DIR}/probe/WidgetProbe.cpp")
set_target_properties(qz_widget_probe PROPERTIES AUTOMOC ON
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/plugins/generic")
target_link_libraries(qz_widget_probe PRIVATE Qt6::Widgets Qt6::Network)
qz_path_definitions(${QZ_TEST_TARGET} probe QZ_PROBE_PLUGINS "${CMAKE_CURRENT_BINARY_DIR}/plugins")
