/*
 * Queries free memory through sysconf and the tracer state through procfs; the debug break relies
 * on the latter, raising SIGTRAP only under a tracer.
 */
#include "platform/host_machine.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

bool plat_available_physical_memory(uint64_t* bytes) {
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long page = sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1, which would become a huge unsigned product.
    if (pages < 0 || page <= 0) return false;
    *bytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
    return true;
}

bool plat_debugger_attached() {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return false;
    char line[256];
    long tracer = 0;
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, "TracerPid:", 10) == 0) {
            tracer = strtol(line + 10, nullptr, 10);
            break;
        }
    }
    // Reached from both the break and end of file.
    fclose(f);
    return tracer != 0;
}

void plat_debug_break() {
    if (plat_debugger_attached()) raise(SIGTRAP);
}
