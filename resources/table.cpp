// Hands the program's resources to the platform at start.
#include "kernel/resource.h"
#include "resources.h"

namespace resources {

void register_program_resources() {
    platform::register_resources(resource_entries());
    platform::user::register_dialog_templates(dialog_templates());
}

}  // namespace resources
