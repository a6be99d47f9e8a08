#include "platform/process.h"

#include "platform/affinity.h"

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

namespace {

// Forks the program of `command_line` in `folder`: its process id, or -1
// when it could not be started. A pipe closed on exec tells the parent
// whether the program was found. With `detach` a middle child starts it and
// exits at once, so that nothing is left to reap and the answer is the
// middle child's id, already reaped. With `processors` the child keeps to
// them (inherited by its threads) before the program starts.
pid_t start_child(const char* command_line, const char* folder, bool detach, uint64_t processors = 0) {
    const std::vector<std::string> args = plat_split_command_line(command_line);
    if (args.empty()) return -1;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int ends[2];
    if (pipe(ends) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return -1;
    }
    if (child == 0) {
        close(ends[0]);
        if (!detach || fork() == 0) {
            // A waited program leads a process group of its own, which what
            // it starts (itself again, say) stays in: its close ends them all.
            if (!detach) setpgid(0, 0);
            fcntl(ends[1], F_SETFD, FD_CLOEXEC);
            if (folder && *folder && chdir(folder) != 0) _exit(127);
            if (processors && plat_set_thread_affinity(processors) == 0) {
                const char failed = 1;
                if (write(ends[1], &failed, 1) < 0) _exit(127);
                _exit(127);
            }
            execvp(argv[0], argv.data());
            const char failed = 1;
            if (write(ends[1], &failed, 1) < 0) _exit(127);
            _exit(127);
        }
        _exit(0);
    }
    close(ends[1]);
    if (detach) {
        int status = 0;
        waitpid(child, &status, 0);
    } else {
        setpgid(child, child);  // either side may get there first
    }
    char failed = 0;
    const ssize_t got = read(ends[0], &failed, 1);
    close(ends[0]);
    if (got == 0) return child;
    if (!detach) {
        int status = 0;
        waitpid(child, &status, 0);
    }
    return -1;
}

}  // namespace

bool plat_process_start(const char* command_line, const char* folder) {
    return start_child(command_line, folder, true) > 0;
}

struct plat_process {
    pid_t pid;
    bool ended;
    int exit_code;
};

plat_process* plat_process_spawn(const char* command_line, const char* folder, uint64_t processors) {
    const pid_t pid = start_child(command_line, folder, false, processors);
    if (pid <= 0) return nullptr;
    return new plat_process{pid, false, 0};
}

bool plat_process_wait(plat_process* process, unsigned ms, int* exit_code) {
    if (!process) return false;
    for (unsigned waited = 0; !process->ended; waited += 10) {
        // Seen ended but not reaped: its number, which names its process
        // group, stays taken until the close has ended the group.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(process->pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
        if (info.si_pid == process->pid) {
            process->ended = true;
            process->exit_code = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
            break;
        }
        if (waited >= ms) return false;
        usleep(10000);
    }
    if (exit_code) *exit_code = process->exit_code;
    return true;
}

void plat_process_close(plat_process* process) {
    if (!process) return;
    // The whole group: the program and what it started, which may outlive
    // the program itself (a program that started itself again and ended).
    kill(-process->pid, SIGKILL);
    if (!process->ended) kill(process->pid, SIGKILL);
    int status = 0;
    waitpid(process->pid, &status, 0);
    delete process;
}

// --- starting this program again --------------------------------------------

#include <cerrno>
#include <climits>

#include "platform/program_image.h"

namespace {

// The arguments this process was started with, as the kernel keeps them.
std::vector<std::string> own_arguments() {
    std::vector<std::string> args;
    const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return args;
    std::string all;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) break;
        all.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    size_t at = 0;
    while (at < all.size()) {
        const size_t end = all.find('\0', at);
        const size_t stop = end == std::string::npos ? all.size() : end;
        args.push_back(all.substr(at, stop - at));
        at = stop + 1;
    }
    return args;
}

// Every descriptor from `first` on is closed (the new program keeps only the
// standard ones and the start report).
void close_from(int first) {
    if (close_range(static_cast<unsigned>(first), ~0u, 0) == 0) return;
    long most = sysconf(_SC_OPEN_MAX);
    if (most < 0 || most > 65536) most = 65536;
    for (int fd = first; fd < most; fd++) close(fd);
}

void report_error(int fd, int error) {
    if (write(fd, &error, sizeof error) < 0) _exit(127);
}

}  // namespace

bool plat_process_restart_self(unsigned long* error) {
    auto fail = [error](int code) {
        if (error) *error = static_cast<unsigned long>(code);
        return false;
    };
    char path[PATH_MAX];
    if (!plat_program_path(path, sizeof path)) return fail(errno ? errno : ENOENT);
    const std::vector<std::string> args = own_arguments();
    if (args.empty()) return fail(ENOENT);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The start is reported through a pipe that the program's start closes:
    // nothing read means it runs, an error number means it did not. The
    // middle child ends at once so that nothing is left to reap.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return fail(errno);
    const pid_t child = fork();
    if (child < 0) {
        const int code = errno;
        close(ends[0]);
        close(ends[1]);
        return fail(code);
    }
    if (child == 0) {
        close(ends[0]);
        const pid_t grandchild = fork();
        if (grandchild < 0) {
            report_error(ends[1], errno);
            _exit(127);
        }
        if (grandchild == 0) {
            int report = ends[1];
            if (report != 3) {
                if (dup2(report, 3) < 0) {
                    report_error(report, errno);
                    _exit(127);
                }
                report = 3;
                fcntl(report, F_SETFD, FD_CLOEXEC);
            }
            close_from(4);
            execv(path, argv.data());
            report_error(report, errno);
            _exit(127);
        }
        _exit(0);
    }
    close(ends[1]);
    int status = 0;
    waitpid(child, &status, 0);
    int code = 0;
    const ssize_t got = read(ends[0], &code, sizeof code);
    close(ends[0]);
    if (got == 0) return true;
    return fail(got == static_cast<ssize_t>(sizeof code) && code ? code : EIO);
}
