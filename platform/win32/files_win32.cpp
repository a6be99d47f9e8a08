#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>

#include "platform/crash_notice.h"
#include "platform/system.h"

FILE* plat_fopen_read(const char* path) {
    // The file system takes "/" and "\\" alike and ignores case.
    return fopen(path, "rb");
}

// The standard error the process started with, once the streams went to the log.
static HANDLE s_console = nullptr;
static char s_log_path[1024];

void plat_console_error(const char* text) {
    if (!text || !s_console) return;
    DWORD written = 0;
    WriteFile(s_console, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
}

void plat_stderr_write(const char* text, size_t n) {
    // The runtime library's own stream functions hand an unbuffered stream
    // to the system a character or two at a time; the stream's lock keeps
    // this write out of another thread's line written so.
    _lock_file(stderr);
    fflush(stderr);
    const int fd = _fileno(stderr);
    if (fd >= 0 && n > 0) _write(fd, text, static_cast<unsigned>(n));
    _unlock_file(stderr);
}

static int redirect_stdio(const char* path, bool append) {
    if (!s_console) {
        HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
        if (err && err != INVALID_HANDLE_VALUE)
            DuplicateHandle(GetCurrentProcess(), err, GetCurrentProcess(), &s_console, 0, FALSE,
                            DUPLICATE_SAME_ACCESS);
    }
    // Shared for deletion too: a relaunched program's start renames this
    // process's log to the previous one while this process still ends, or,
    // when it cannot, writes after it. Opened for appending only, so that
    // every write goes to the end of what is there: a write at this
    // process's own place would overwrite the new start's lines. A new log
    // is made empty first.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (!append) {
        HANDLE made = CreateFileA(path, GENERIC_WRITE, share, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made == INVALID_HANDLE_VALUE) return 0;
        CloseHandle(made);
    }
    HANDLE h = CreateFileA(path, FILE_APPEND_DATA | SYNCHRONIZE, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    // Binary: the log holds the same bytes as on other hosts. (The handle
    // itself appends: the runtime library need not look for the end first.)
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return 0;
    }
    fflush(stdout);
    fflush(stderr);
    // A program without a console starts with streams tied to no descriptor;
    // give them one first so that descriptors 1 and 2 exist to be replaced.
    if (_fileno(stdout) < 0 && !freopen("NUL", "w", stdout)) {
        _close(fd);
        return 0;
    }
    if (_fileno(stderr) < 0 && !freopen("NUL", "w", stderr)) {
        _close(fd);
        return 0;
    }
    if (_dup2(fd, _fileno(stdout)) != 0 || _dup2(fd, _fileno(stderr)) != 0) {
        _close(fd);
        return 0;
    }
    _close(fd);
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))));
    SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))));
    snprintf(s_log_path, sizeof s_log_path, "%s", path);
    return 1;
}

int plat_redirect_stdio(const char* path) {
    return redirect_stdio(path, false);
}

int plat_redirect_stdio_append(const char* path) {
    return redirect_stdio(path, true);
}

const char* plat_stdio_log_path() {
    return s_log_path[0] ? s_log_path : nullptr;
}

void plat_crash_notice(const char* caption, const char* text) {
    if (s_console) {
        plat_console_error(text);
        return;
    }
    // Standard error still reaching a console or pipe showed the text already.
    if (!s_log_path[0]) {
        HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
        if (err && err != INVALID_HANDLE_VALUE && GetFileType(err) != FILE_TYPE_UNKNOWN) return;
    }
    plat_message_box(caption, text);
}
