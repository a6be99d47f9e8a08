// Debugger, floating-point state and network-link exports: nothing to do
// beyond stopping in a host debugger when one watches.
#include "kernel/bridge.h"
#include "kernel/hal_services.h"
#include "platform/host_machine.h"

void xbox_DbgBreakPoint() {
    xbox_log(XBOX_LOG_WARN, "HAL", "DbgBreakPoint called by title");
    plat_debug_break();
}

void bridge_DbgBreakPoint() {
    xbox_DbgBreakPoint();
    g_eax = 0;
}

// (status)
void bridge_DbgBreakPointWithStatus() {
    plat_debug_break();
    g_eax = 0;
}

// (prompt, response buffer)
void bridge_DbgPrompt() {
    g_eax = 0;
}

// (name, base, process id)
void bridge_DbgLoadImageSymbols() {
    g_eax = 0;
}

// (name, base, process id)
void bridge_DbgUnLoadImageSymbols() {
    g_eax = 0;
}

// No state is saved: translated code keeps its floating-point values in host
// registers of its own.
uint32_t xbox_KeSaveFloatingPointState(void*) {
    return 0;
}

uint32_t xbox_KeRestoreFloatingPointState(void*) {
    return 0;
}

// (state record)
void bridge_KeSaveFloatingPointState() {
    g_eax = xbox_KeSaveFloatingPointState(nullptr);
}

// (state record)
void bridge_KeRestoreFloatingPointState() {
    g_eax = xbox_KeRestoreFloatingPointState(nullptr);
}

// (old IRQL)
void bridge_KiUnlockDispatcherDatabase() {
    g_eax = 0;
}

uint32_t xbox_PhyGetLinkState(int) {
    return 1;
}

uint32_t xbox_PhyInitialize(int, void*) {
    return 0;
}

// (verify flag)
void bridge_PhyGetLinkState() {
    g_eax = xbox_PhyGetLinkState(static_cast<int>(bridge_arg(0)));
}

// (force flag, parameter)
void bridge_PhyInitialize() {
    g_eax = xbox_PhyInitialize(static_cast<int>(bridge_arg(0)), nullptr);
}
