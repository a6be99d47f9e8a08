#include "platform/host_machine.h"

#include <windows.h>

bool plat_available_physical_memory(uint64_t* bytes) {
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return false;
    *bytes = status.ullAvailPhys;
    return true;
}

bool plat_debugger_attached() {
    return IsDebuggerPresent() != 0;
}

void plat_debug_break() {
    if (IsDebuggerPresent()) DebugBreak();
}
