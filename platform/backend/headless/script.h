// The headless backend's script: one command a line, parsed into steps the
// backend hands out as input events while the program waits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend.h"

namespace platform::headless {

// One input event to come. Button events happen where the pointer is then,
// and what a key types is worked out from the modifiers held then, through a
// US layout, unless the step says what it types (`type` of a character no
// US key has).
struct Step {
    enum class Kind { move, button_down, button_up, key_down, key_up, activate, deactivate, close };
    Kind kind = Kind::move;
    Point pos;  // move
    backend::Button button = backend::Button::left;
    uint32_t key = 0;    // the keysym of the key (core/keys.h)
    uint32_t typed = 0;  // the keysym it types; 0: what the US layout makes of it then
};

struct Command {
    enum class Kind { wait, input, shot, dump };
    Kind kind = Kind::input;
    int line = 0;
    uint64_t ms = 0;          // wait
    std::vector<Step> steps;  // input
    std::string file;         // shot, dump
};

struct ScriptError {
    int line = 0;
    std::string message;
};

struct ParsedScript {
    std::vector<Command> commands;
    std::optional<ScriptError> error;  // set: nothing of the script may run
};

ParsedScript parse_script(std::string_view text);

}  // namespace platform::headless
