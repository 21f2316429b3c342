# Turns the assembled 512-byte boot sector into the C++ definition of BootSectorTemplate.
# cmake -DINPUT=boot_sector.bin -DOUTPUT=boot_sector_template.cpp -P embed_sector.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
if(NOT digits EQUAL 1024)
  message(FATAL_ERROR "${INPUT} is not 512 bytes long")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
     "// Generated from disk/bootcode/boot_sector.S by the build; do not edit.\n"
     "#include \"disk/boot_sector_template.h\"\n\n"
     "namespace sorvex {\n\n"
     "const Sector BootSectorTemplate{\n    ${bytes}\n};\n\n"
     "} // namespace sorvex\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
