// Reads TOLVANE_FAULTS once.
#include "faults.h"

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

namespace platform {

bool fault_injected(const char* call) {
    // Built on the first call and kept, so later changes to the variable go unnoticed. Names match
    // whole, with case and any spaces around the commas counting.
    static const std::set<std::string> names = [] {
        std::set<std::string> result;
        if (const char* env = std::getenv("TOLVANE_FAULTS")) {
            std::stringstream list(env);
            std::string name;
            while (std::getline(list, name, ',')) result.insert(name);
        }
        return result;
    }();
    return names.count(call) != 0;
}

}  // namespace platform
