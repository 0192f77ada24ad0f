# Writes a C++ source that holds the bytes of INPUT as native::layout::BootCode().
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
if(NOT size EQUAL 440)
    message(FATAL_ERROR "${INPUT}: ${size} bytes, the boot code must be 440")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}" "// generated from BootCode.asm\n#include \"platform/native/layout/DriveLayout.h\"\n\nnamespace native::layout {\n\nconst std::array<uint8_t, 440>& BootCode()\n{\n    static const std::array<uint8_t, 440> code { ${bytes} };\n    return code;\n}\n\n} // namespace native::layout\n")
