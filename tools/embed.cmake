# Turns a committed resource file into a C++ array at build time:
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -DOFFSET=bytes -P embed.cmake
# OFFSET skips a leading header (the bitmap resource leaves out the .bmp file header).
file(READ ${INPUT} hex OFFSET ${OFFSET} HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "${INPUT}: nothing to embed after ${OFFSET} bytes")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
get_filename_component(name ${INPUT} NAME)
file(WRITE ${OUTPUT}.tmp
"// Embedded from resources/${name} by tools/embed.cmake.
#include \"embedded.h\"

namespace resources {

const uint8_t ${SYMBOL}[] = {
    ${bytes}
};
const size_t ${SYMBOL}_size = sizeof ${SYMBOL};

}  // namespace resources
")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
