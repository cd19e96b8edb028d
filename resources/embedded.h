// The resource files compiled into the binary at build time, from the files
// tools/leafgen writes (see tools/embed.cmake).
#pragma once

#include <cstddef>
#include <cstdint>

namespace resources {

extern const uint8_t leaf_dib[];  // resources/leaf.bmp without its 14-byte file header
extern const size_t leaf_dib_size;
extern const uint8_t tolvane_icon[];  // resources/tolvane.ico, whole
extern const size_t tolvane_icon_size;

}  // namespace resources
