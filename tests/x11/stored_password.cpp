// Kept apart from the X11 test files: windows.h and the X headers clash.
#include "stored_password.h"

#include <windows.h>

#include "password/password.h"

namespace x11test {

std::string protected_ini(const std::string& password) {
    char stored[PASSWORD_BUFFER] = {};
    password.copy(stored, sizeof stored - 1);
    ConvertString(stored);
    return "[Tolvane.Drune]\nPWProtected=1\n[Tolvane]\nPassword=" + std::string(stored) + "\n";
}

}  // namespace x11test
