# One test writes to FFmpeg's log itself, through the same library that the engine opens late.
pkg_check_modules(QZ_TEST_AVUTIL REQUIRED IMPORTED_TARGET libavutil)
target_link_libraries(${QZ_TEST_TARGET} PRIVATE PkgConfig::QZ_TEST_AVUTIL)
