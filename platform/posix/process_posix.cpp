#include "platform/process.h"

#include <fcntl.h>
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

// --- starting a process --------------------------------------------------------

#include <sys/wait.h>
#include <unistd.h>

bool plat_process_start(const char* command_line, const char* folder) {
    const std::vector<std::string> args = plat_split_command_line(command_line);
    if (args.empty()) return false;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A pipe tells the parent whether the program could be started; the
    // middle child exits at once so that nothing is left to reap.
    int ends[2];
    if (pipe(ends) != 0) return false;
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (child == 0) {
        close(ends[0]);
        if (fork() == 0) {
            fcntl(ends[1], F_SETFD, FD_CLOEXEC);
            if (folder && *folder && chdir(folder) != 0) _exit(127);
            execvp(argv[0], argv.data());
            const char failed = 1;
            if (write(ends[1], &failed, 1) < 0) _exit(127);
            _exit(127);
        }
        _exit(0);
    }
    close(ends[1]);
    int status = 0;
    waitpid(child, &status, 0);
    char failed = 0;
    const ssize_t got = read(ends[0], &failed, 1);
    close(ends[0]);
    return got == 0;
}
