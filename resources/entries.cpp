// The resource table the platform looks entries up in: the string table and
// the generated bitmap and icon files.
#include <vector>

#include "embedded.h"
#include "kernel/resource.h"
#include "resources.h"

namespace resources {

std::span<const platform::ResourceEntry> resource_entries() {
    using platform::ResourceType;
    static const std::vector<platform::ResourceEntry> table = [] {
        std::vector<platform::ResourceEntry> t;
        for (size_t i = 0; i < string_table_size; ++i) {
            const auto& s = string_table[i];
            t.push_back({ResourceType::string, s.id, nullptr, reinterpret_cast<const uint8_t*>(s.text),
                         std::char_traits<char>::length(s.text)});
        }
        t.push_back({ResourceType::bitmap, 0, "LEAVEDIB", leaf_dib, leaf_dib_size});
        t.push_back({ResourceType::icon, 100, nullptr, tolvane_icon, tolvane_icon_size});
        return t;
    }();
    return table;
}

}  // namespace resources
