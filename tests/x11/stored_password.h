// A control.ini for the end-to-end tests, made by the saver's own code.
#pragma once

#include <string>

namespace x11test {

// Protection on, with the stored form of `password` under the password key.
std::string protected_ini(const std::string& password);

}  // namespace x11test
