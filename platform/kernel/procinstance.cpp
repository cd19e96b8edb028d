// Procedure instances and run-time lookups of procedures in other modules.
#include "core/faults.h"
#include "windows.h"

// A flat model needs no thunk to load the data segment: the instance of a
// procedure is the procedure itself.
FARPROC WINAPI MakeProcInstance(FARPROC lpProc, HINSTANCE) {
    if (platform::fault_injected("MakeProcInstance")) return NULL;
    return lpProc;
}

void WINAPI FreeProcInstance(FARPROC) {}

// No other module is ever loaded (in particular no pen module), so there is
// nothing to find.
FARPROC WINAPI GetProcAddress(HINSTANCE, LPCSTR) { return NULL; }
