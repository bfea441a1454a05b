# The catalogue's fixed keys as a table, generated from the same files as the catalogue.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(qz_fixed_texts "${CMAKE_CURRENT_BINARY_DIR}/${QZ_TEST_TARGET}_generated/FixedTexts.h")
add_custom_command(
    OUTPUT "${qz_fixed_texts}"
    COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/scripts/gen_l10n.py"
        --texts "${PROJECT_SOURCE_DIR}/app/l10n/texts" --table "${qz_fixed_texts}"
    DEPENDS "${PROJECT_SOURCE_DIR}/scripts/gen_l10n.py" "${PROJECT_SOURCE_DIR}/app/l10n/texts/keys.json"
    VERBATIM)
target_sources(${QZ_TEST_TARGET} PRIVATE "${qz_fixed_texts}")
target_include_directories(${QZ_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${QZ_TEST_TARGET}_generated")
target_compile_definitions(${QZ_TEST_TARGET} PRIVATE QZ_PYTHON="${Python3_EXECUTABLE}")
