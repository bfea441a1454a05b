# Tiny console programs that tests and benchmarks wrap into rips, assembled with Debian's cross
# binutils into raw images in QZ_PROGRAMS_DIR.
set(QZ_PROGRAMS_DIR "${CMAKE_BINARY_DIR}/programs")
set(qz_programs_source "${CMAKE_CURRENT_LIST_DIR}")
find_program(QZ_ARM_AS arm-none-eabi-as REQUIRED)
find_program(QZ_ARM_OBJCOPY arm-none-eabi-objcopy REQUIRED)
find_program(QZ_MIPS_AS mips-linux-gnu-as REQUIRED)
find_program(QZ_MIPS_LD mips-linux-gnu-ld REQUIRED)
find_program(QZ_MIPS_OBJCOPY mips-linux-gnu-objcopy REQUIRED)

set(qz_programs "")
# The GBA program once for the cartridge and once for work RAM (multiboot).
foreach(variant IN ITEMS "rom;0x08000000" "multiboot;0x02000000")
    list(GET variant 0 name)
    list(GET variant 1 base)
    set(out "${QZ_PROGRAMS_DIR}/gba-tones-${name}.bin")
    add_custom_command(OUTPUT "${out}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${QZ_PROGRAMS_DIR}"
        COMMAND "${QZ_ARM_AS}" --defsym BASE=${base} -o "${out}.o" "${qz_programs_source}/GbaTones.s"
        COMMAND "${QZ_ARM_OBJCOPY}" -O binary -j .text "${out}.o" "${out}"
        DEPENDS "${qz_programs_source}/GbaTones.s"
        VERBATIM)
    list(APPEND qz_programs "${out}")
endforeach()

# The PlayStation program linked where a PS-X EXE loads it.
set(out "${QZ_PROGRAMS_DIR}/psx-tone.bin")
add_custom_command(OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${QZ_PROGRAMS_DIR}"
    COMMAND "${QZ_MIPS_AS}" -EL -march=r3000 -o "${out}.o" "${qz_programs_source}/PsxTone.s"
    COMMAND "${QZ_MIPS_LD}" -EL -Ttext=0x80010000 -e _start -o "${out}.elf" "${out}.o"
    COMMAND "${QZ_MIPS_OBJCOPY}" -O binary -j .text "${out}.elf" "${out}"
    DEPENDS "${qz_programs_source}/PsxTone.s"
    VERBATIM)
list(APPEND qz_programs "${out}")

add_custom_target(qz_test_programs DEPENDS ${qz_programs})
