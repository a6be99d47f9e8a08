// The kernel log: "xbox_kernel.log" in the current folder (standard error
// when it cannot be opened), one line per call, with the per-call budget.
#pragma once

enum {
    XBOX_LOG_ERROR = 0,
    XBOX_LOG_WARN = 1,
    XBOX_LOG_INFO = 2,
    XBOX_LOG_DEBUG = 3,
    XBOX_LOG_TRACE = 4,
};

// One line "[hh:mm:ss.mmm] LEVEL [TAG   ] message" when `level` is at most
// g_log_level (0 to 4, default 2).
void xbox_log(int level, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));

extern int g_log_level;

// Opens (truncating) the file kernel log lines go to; 0 when it failed, and
// the lines then go to standard error.
int xbox_log_open(const char* path);
void xbox_log_close();
