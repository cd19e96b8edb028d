// The program's resources as the binary carries them. As a loader maps a
// module's resources, main registers the program's table at start; KERNEL,
// USER and GDI look entries up here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

enum class ResourceType { string, bitmap, icon };

struct ResourceEntry {
    ResourceType type;
    uint16_t id;              // integer id, or 0 when the entry goes by name
    const char* name;         // upper-case name, or nullptr for an integer id
    const uint8_t* data;      // strings: the text's bytes; bitmaps: a .bmp file
                              // without its 14-byte file header; icons: a .ico file
    size_t size;
};

// Replaces the registered table; the entries must outlive their use.
void register_resources(std::span<const ResourceEntry> table);
std::span<const ResourceEntry> resource_table();
// Counts the registrations, so that what was loaded from an earlier table
// is not taken for an entry of this one.
unsigned resource_generation();

// Looks up by MAKEINTRESOURCE id or by name (letter case ignored).
const ResourceEntry* find_resource(ResourceType type, const char* id_or_name);

}  // namespace platform
