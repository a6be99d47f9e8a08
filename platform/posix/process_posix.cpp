#include "platform/process.h"

#include <signal.h>

#include <cstring>
#include <initializer_list>

static int (*s_console_handler)(unsigned long);

static void on_console_signal(int sig) {
    unsigned long event = sig == SIGINT ? PLAT_CONSOLE_CTRL_C : sig == SIGHUP ? PLAT_CONSOLE_CLOSE : PLAT_CONSOLE_SHUTDOWN;
    int (*handler)(unsigned long) = s_console_handler;
    if (handler && handler(event)) return;
    // Not handled: the signal's default action, as if no handler were there.
    signal(sig, SIG_DFL);
    raise(sig);
}

void plat_set_console_ctrl_handler(int (*handler)(unsigned long event)) {
    s_console_handler = handler;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler ? on_console_signal : SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGHUP, SIGTERM}) sigaction(sig, &sa, nullptr);
}

// Linux has no loader notification of thread starts; new threads inherit
// their creator's processor mask instead.
void plat_set_thread_start_hook(void (*)(void*, unsigned long)) {}

bool plat_thread_start_address(uint64_t*) {
    return false;
}

void plat_symbols_init() {}
