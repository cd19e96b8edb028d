// A pointer for the compositor tests: one virtual pointer, kept for as long
// as the tool runs, so that a client that takes the seat's pointer while it
// lives keeps it between moves (a pointer that comes and goes with each
// move is gone before the client has it). Commands come one a line from
// the file named (a FIFO the test writes); each is acknowledged on standard
// error with "done" once the compositor has had it.
//   move DX DY            relative motion
//   to X Y W H            absolute: X, Y in a layout W x H pixels
//   press N | release N   button N (a Linux input code: 272 is the left one)
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "wlr-virtual-pointer-unstable-v1.h"

namespace {

wl_seat* g_seat = nullptr;
zwlr_virtual_pointer_manager_v1* g_manager = nullptr;

void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g_seat)
        g_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        g_manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}
void global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {global, global_remove};

uint32_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s COMMAND-FILE\n", argv[0]);
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "virtual pointer: no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, nullptr);
    wl_display_roundtrip(display);
    if (!g_manager) {
        // The tests skip on this line.
        std::fprintf(stderr, "virtual pointer: the compositor offers no zwlr_virtual_pointer_manager_v1\n");
        return 3;
    }
    zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g_manager, g_seat);
    if (wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "virtual pointer: the compositor refused the pointer\n");
        return 1;
    }
    std::fprintf(stderr, "ready\n");
    std::ifstream commands(argv[1]);
    for (std::string line; std::getline(commands, line);) {
        std::istringstream in(line);
        std::string what;
        in >> what;
        if (what == "move") {
            double dx = 0, dy = 0;
            in >> dx >> dy;
            zwlr_virtual_pointer_v1_motion(pointer, now_ms(), wl_fixed_from_double(dx), wl_fixed_from_double(dy));
        } else if (what == "to") {
            uint32_t x = 0, y = 0, w = 0, h = 0;
            in >> x >> y >> w >> h;
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), x, y, w, h);
        } else if (what == "press" || what == "release") {
            uint32_t button = BTN_LEFT;
            in >> button;
            zwlr_virtual_pointer_v1_button(pointer, now_ms(), button,
                                           what == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                           : WL_POINTER_BUTTON_STATE_RELEASED);
        } else {
            std::fprintf(stderr, "virtual pointer: unknown command: %s\n", line.c_str());
            return 2;
        }
        if (!in) {
            std::fprintf(stderr, "virtual pointer: bad arguments: %s\n", line.c_str());
            return 2;
        }
        zwlr_virtual_pointer_v1_frame(pointer);
        if (wl_display_roundtrip(display) < 0) {
            std::fprintf(stderr, "virtual pointer: the connection to the compositor failed\n");
            return 1;
        }
        std::fprintf(stderr, "done\n");
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
