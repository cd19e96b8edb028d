// Finding the program's resources, and LoadString over its string table.
#include <algorithm>
#include <cstring>

#include "ansi.h"
#include "kernel/resource.h"
#include "windows.h"

namespace platform {

namespace {
// Holds one table of program resources and answers lookups in it by type plus integer id or name;
// LoadString copies a string entry out of it. The table is a span over entries the caller owns and
// is empty until register_resources runs, so earlier lookups find nothing. Each registration also
// raises the generation count.
std::span<const ResourceEntry>& registered() {
    static std::span<const ResourceEntry> table;
    return table;
}
unsigned g_generation = 0;
}  // namespace

void register_resources(std::span<const ResourceEntry> table) {
    registered() = table;
    ++g_generation;
}

unsigned resource_generation() { return g_generation; }

std::span<const ResourceEntry> resource_table() { return registered(); }

const ResourceEntry* find_resource(ResourceType type, const char* id_or_name) {
    if (!id_or_name) return nullptr;  // MAKEINTRESOURCE(0) names nothing
    bool by_id = IS_INTRESOURCE(id_or_name);
    auto id = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(id_or_name));
    auto table = resource_table();
    auto it = std::find_if(table.begin(), table.end(), [&](const ResourceEntry& e) {
        if (e.type != type) return false;
        // An entry with a name is skipped in a lookup by id, even if its id field happens to
        // match.
        return by_id ? !e.name && e.id == id : e.name && ansi_equal_nocase(e.name, id_or_name);
    });
    return it == table.end() ? nullptr : &*it;
}

}  // namespace platform

int WINAPI LoadString(HINSTANCE, UINT idResource, LPSTR lpszBuffer, int cbBuffer) {
    if (!lpszBuffer || cbBuffer <= 0) return 0;
    const platform::ResourceEntry* e = platform::find_resource(platform::ResourceType::string, MAKEINTRESOURCE(idResource));
    if (!e) return 0;
    // One byte stays free for the terminator: a buffer of 5 takes 4 bytes of a longer string.
    size_t n = std::min(e->size, static_cast<size_t>(cbBuffer - 1));
    std::memcpy(lpszBuffer, e->data, n);
    lpszBuffer[n] = '\0';
    return static_cast<int>(n);
}
