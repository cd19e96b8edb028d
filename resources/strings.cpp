// The string table, as a resource script's STRINGTABLE would give it.
#include "resources.h"

namespace resources {

const StringResource string_table[] = {
    {1, "Tolvane 0.1"},  // the name a desktop's list of savers shows
    {1000, "PWProtected"},
    {1001, "control.ini"},
    {1002, "Tolvane"},
    {1003, "Password"},
    {1004, "The values for New Password and Retype New Password do not match.\n\nTry again."},
    {1005, "Change Password"},
    {1006, "The value for Old Password is not correct.\n\nCheck your screen-saver password, and then try again."},
    {1007, "Tolvane.Drune"},
    {1008, "Not enough memory to start Help.\n\nQuit one or more applications to increase available memory, and then try again."},
    {1009, "control.hlp"},
};
const size_t string_table_size = sizeof(string_table) / sizeof(string_table[0]);

}  // namespace resources
