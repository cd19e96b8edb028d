// Failure injection for tests: TOLVANE_FAULTS names API calls that must fail
// (comma-separated, e.g. "RegisterWindowMessage,MakeProcInstance"), so the
// saver's failure paths can be driven through the real binary.
#pragma once

namespace platform {

bool fault_injected(const char* call);

}  // namespace platform
