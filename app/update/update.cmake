# Where the update feed lives and the key that signs it are fixed when the program is built; without
# both the program has no updater. Only Updater.cpp sees them, so changing one rebuilds one file.
set(QZ_UPDATE_BASE_URL "" CACHE STRING "Base address of the update feed (https, ending in /)")
set(QZ_UPDATE_PUBLIC_KEY "" CACHE STRING "Ed25519 public key that signs the update feed (Base64, 44 characters)")

if(NOT QZ_UPDATE_BASE_URL STREQUAL "" AND NOT QZ_UPDATE_BASE_URL MATCHES "^https://[A-Za-z0-9._~:/?#@!$&'()*+,;=%-]+/$")
    message(FATAL_ERROR "QZ_UPDATE_BASE_URL must be an https address ending in /")
endif()
string(LENGTH "${QZ_UPDATE_PUBLIC_KEY}" qz_update_key_length)
if(NOT QZ_UPDATE_PUBLIC_KEY STREQUAL ""
   AND (NOT qz_update_key_length EQUAL 44 OR NOT QZ_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=$"))
    message(FATAL_ERROR "QZ_UPDATE_PUBLIC_KEY must be the 32-byte key in Base64 (44 characters)")
endif()

set_property(SOURCE "${CMAKE_CURRENT_LIST_DIR}/Updater.cpp" APPEND PROPERTY COMPILE_DEFINITIONS
    "QZ_UPDATE_BASE_URL=\"${QZ_UPDATE_BASE_URL}\"" "QZ_UPDATE_PUBLIC_KEY=\"${QZ_UPDATE_PUBLIC_KEY}\"")
