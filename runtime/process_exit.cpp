// The two ways the process ends that are not crash reports: abort() and a
// console event. Neither joins a thread or runs destructors.
#include <cstdio>

#include "platform/system.h"
#include "runtime/exit_notices.h"
#include "runtime/guest_context.h"
#include "runtime/startup.h"

void mk_abort_handler(int signal) {
    fprintf(stderr, "[CRASH] abort (signal %d): guest eax=%08X ecx=%08X esp=%08X\n", signal, g_eax, g_ecx, g_esp);
    fflush(stderr);
    plat_exit_now(3);
}

int mk_console_ctrl(unsigned long event) {
    fprintf(stderr, "[EXIT] console event %lu: the game ends\n", event);
    fflush(stderr);
    fflush(stdout);
    mk_exit_notices_run();
    plat_exit_now(0);
}
