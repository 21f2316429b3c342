# Programs for the player's ARM processor, built as flat binaries with Debian's bare-metal cross
# compiler. The host C++ compiler stays the project's compiler; the cross compiler only runs as a
# custom command, so its flags never mix with the host's.
find_program(SORVEX_ARM_GCC arm-none-eabi-gcc REQUIRED)
find_program(SORVEX_ARM_OBJCOPY arm-none-eabi-objcopy REQUIRED)

# sorvex_arm_flat_binary(TARGET OUTPUT file LINKER_SCRIPT file SOURCES file... [DEPENDS file...]
#                        [OPTIONS flag...]): compiles and links SOURCES for the ARM7TDMI in ARM
# state and writes the loadable bytes to OUTPUT. The custom target TARGET builds it and carries
# the path in its IMAGE_FILE property, and in LINK_ARGUMENTS_FILE a gcc response file with every
# argument but the output, so tests can link the same program with more sources. No time stamp,
# path or build identifier reaches the bytes.
function(sorvex_arm_flat_binary target)
  cmake_parse_arguments(ARG "" "OUTPUT;LINKER_SCRIPT" "SOURCES;DEPENDS;OPTIONS" ${ARGN})
  set(elf ${CMAKE_CURRENT_BINARY_DIR}/${target}.elf)
  set(response_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.arguments)
  if(SORVEX_WERROR)
    set(werror -Werror)
  endif()
  set(arguments -mcpu=arm7tdmi -marm -nostdlib -nostartfiles -ffreestanding -Wall -Wextra ${werror}
                -Wl,--build-id=none -Wl,--orphan-handling=error -T ${ARG_LINKER_SCRIPT}
                ${ARG_OPTIONS} ${ARG_SOURCES})
  list(JOIN arguments "\"\n\"" response)
  file(CONFIGURE OUTPUT ${response_file} CONTENT "\"${response}\"\n" @ONLY)

  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    BYPRODUCTS ${elf}
    COMMAND ${SORVEX_ARM_GCC} @${response_file} -o ${elf}
    COMMAND ${SORVEX_ARM_OBJCOPY} -O binary ${elf} ${ARG_OUTPUT}
    DEPENDS ${response_file} ${ARG_SOURCES} ${ARG_DEPENDS} ${ARG_LINKER_SCRIPT}
    COMMENT "Building the ARM flat binary ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${ARG_OUTPUT})
  set_target_properties(${target} PROPERTIES IMAGE_FILE ${ARG_OUTPUT}
                                             LINK_ARGUMENTS_FILE ${response_file})
endfunction()
