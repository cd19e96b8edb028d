// The resource table the platform looks entries up in: the string table and
// the generated bitmap and icon files.
#include <vector>

#include "embedded.h"
#include "kernel/resource.h"
#include "resources.h"

namespace platform {

std::span<const ResourceEntry> resource_table() {
    static const std::vector<ResourceEntry> table = [] {
        std::vector<ResourceEntry> t;
        for (size_t i = 0; i < resources::string_table_size; ++i) {
            const auto& s = resources::string_table[i];
            t.push_back({ResourceType::string, s.id, nullptr, reinterpret_cast<const uint8_t*>(s.text),
                         std::char_traits<char>::length(s.text)});
        }
        t.push_back({ResourceType::bitmap, 0, "LEAVEDIB", resources::leaf_dib, resources::leaf_dib_size});
        t.push_back({ResourceType::icon, 100, nullptr, resources::tolvane_icon, resources::tolvane_icon_size});
        return t;
    }();
    return table;
}

}  // namespace platform
