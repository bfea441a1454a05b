# The text catalogue's C++ classes are generated from the translators' files in texts/.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(qz_l10n_texts "${CMAKE_CURRENT_LIST_DIR}/texts")
set(qz_l10n_generator "${PROJECT_SOURCE_DIR}/scripts/gen_l10n.py")
set(qz_l10n_out "${CMAKE_CURRENT_BINARY_DIR}/generated")
set(qz_l10n_inputs "${qz_l10n_texts}/keys.json")
set(qz_l10n_outputs "${qz_l10n_out}/l10n/AppLocalizations.h")
foreach(language de en es fr it ja pt zh)
    string(SUBSTRING ${language} 0 1 first)
    string(SUBSTRING ${language} 1 1 second)
    string(TOUPPER ${first} first)
    list(APPEND qz_l10n_inputs "${qz_l10n_texts}/${language}.json")
    list(APPEND qz_l10n_outputs
        "${qz_l10n_out}/l10n/AppLocalizations${first}${second}.h"
        "${qz_l10n_out}/l10n/AppLocalizations${first}${second}.cpp")
endforeach()

add_custom_command(
    OUTPUT ${qz_l10n_outputs}
    COMMAND Python3::Interpreter "${qz_l10n_generator}" --texts "${qz_l10n_texts}" --out "${qz_l10n_out}"
    DEPENDS "${qz_l10n_generator}" ${qz_l10n_inputs}
    COMMENT "Generating the text catalogue"
    VERBATIM)
set_source_files_properties(${qz_l10n_outputs} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
target_sources(qzapp PRIVATE ${qz_l10n_outputs})
target_include_directories(qzapp PUBLIC "${qz_l10n_out}")
