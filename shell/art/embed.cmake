# Writes a C++ source that holds a file's bytes as an array, behind a function that returns them.
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DFUNCTION=Name -P embed.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    "
       bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}"
     "// Made by the build from shell/art/${name}; do not edit.\n"
     "#include \"shell/window/artwork.h\"\n\n"
     "namespace {\nconstexpr unsigned char Data[] = {\n    ${bytes}\n};\n}\n\n"
     "std::span<const unsigned char> ${FUNCTION}() { return Data; }\n")
