// Screenshots of the headless screen, written with libpng.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "backend/headless/headless.h"
#include "gdi/framebuffer.h"

namespace platform::headless {

// Converts the framebuffer one row at a time into a reused RGB buffer and hands it to libpng. An
// empty screen is turned away before the file is opened, so whatever is at the path stays
// untouched. After that, a failure in libpng or in closing the file removes the output.
bool write_png(const std::string& path, const Framebuffer& screen, std::string& error) {
    if (screen.width() == 0 || screen.height() == 0) {
        error = "cannot write " + path + ": the screen has no pixels";
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<size_t>(screen.width()) * 3);
    bool ok = false;
    // A libpng error jumps back here and skips the block. The row buffer is built earlier so that
    // the jump passes over no destructor.
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, screen.width(), screen.height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < screen.height(); ++y) {
            const uint32_t* src = screen.row(y);
            for (int x = 0; x < screen.width(); ++x) {
                // Red sits in bits 16 to 23, so 0x00336699 gives 0x33, 0x66, 0x99.
                row[3 * x] = static_cast<png_byte>(src[x] >> 16);
                row[3 * x + 1] = static_cast<png_byte>(src[x] >> 8);
                row[3 * x + 2] = static_cast<png_byte>(src[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // Buffered bytes may be written only now, so a full disk can show up here first.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) {
        error = "cannot write " + path + ": the PNG could not be written";
        std::remove(path.c_str());
    }
    return ok;
}

}  // namespace platform::headless
