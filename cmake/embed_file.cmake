# Writes a C++ source that holds the bytes of a file, for data the program carries inside
# itself. Run as: cmake -DINPUT=<file> -DOUTPUT=<.cpp> -DFUNCTION=<name> -DHEADER=<include>
#                       -P embed_file.cmake
# The source defines `std::span<const unsigned char> quarvel::<FUNCTION>()`.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
# Sixteen bytes per line: "0xAB, " for every byte.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " bytes "${hex}")
string(REPEAT "0x[0-9a-f][0-9a-f], " 16 sixteen)
string(REGEX REPLACE "(${sixteen})" "\\1\n    " bytes "${bytes}")
get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from ${input_name}; do not edit.
#include \"${HEADER}\"

namespace quarvel {

namespace {

constexpr unsigned char kBytes[${size}] = {
    ${bytes}};

}  // namespace

std::span<const unsigned char> ${FUNCTION}() {
  return kBytes;
}

}  // namespace quarvel
")
# Replaced only when the bytes changed, so an unchanged catalogue rebuilds nothing.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
