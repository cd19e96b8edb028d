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
// and a key's character is worked out from the modifiers held then, unless
// the step carries one (`type`).
struct Step {
    enum class Kind { move, button_down, button_up, key_down, key_up, activate, deactivate, close };
    Kind kind = Kind::move;
    Point pos;  // move
    backend::Button button = backend::Button::left;
    uint8_t vk = 0;
    int ch = -1;  // -1: the character the key types with the modifiers then held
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

// The character a key types (Windows-1252, 0 for none) with these modifiers.
uint8_t key_character(uint8_t vk, bool shift, bool ctrl, bool alt);

}  // namespace platform::headless
