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

void xbox_log(int level, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
