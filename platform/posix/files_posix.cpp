#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/crash_notice.h"
#include "platform/system.h"
#include "host_files_posix.h"

FILE* plat_fopen_read(const char* path) {
    return fopen(posix_resolve_case(path).c_str(), "rb");
}

// The standard error the process started with, once the streams went to the log.
static int s_console_fd = -1;
static char s_log_path[1024];

void plat_console_error(const char* text) {
    if (!text || s_console_fd < 0) return;
    for (size_t left = strlen(text); left > 0;) {
        ssize_t n = write(s_console_fd, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// `mode`: O_TRUNC (a new log) or 0 (after what the file holds). Every write
// goes to the end of what is there: a relaunched program's start may write
// after this process's log while this process still ends, and a write at
// this process's own place would overwrite the new start's lines.
static int redirect_stdio(const char* path, int mode) {
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | mode | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    fflush(stdout);
    fflush(stderr);
    if (s_console_fd < 0) s_console_fd = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (dup2(fd, 1) < 0 || dup2(fd, 2) < 0) {
        close(fd);
        return 0;
    }
    close(fd);
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
    snprintf(s_log_path, sizeof s_log_path, "%s", path);
    return 1;
}

int plat_redirect_stdio(const char* path) {
    return redirect_stdio(path, O_TRUNC);
}

int plat_redirect_stdio_append(const char* path) {
    return redirect_stdio(path, 0);
}

const char* plat_stdio_log_path() {
    return s_log_path[0] ? s_log_path : nullptr;
}

void plat_stderr_write(const char* text, size_t n) {
    // Under the stream's lock, as the stream's own writes are.
    flockfile(stderr);
    fflush(stderr);
    while (n > 0) {
        const ssize_t done = write(STDERR_FILENO, text, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) break;
        text += done;
        n -= static_cast<size_t>(done);
    }
    funlockfile(stderr);
}

void plat_crash_notice(const char*, const char* text) {
    plat_console_error(text);
}
