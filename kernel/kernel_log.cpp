// The kernel log writer.
#include "kernel/kernel_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/system.h"

// Writes time-stamped lines to the log file, or to standard error while no file is open. One mutex
// guards the file pointer and the writing of a whole line, so lines from different threads do not
// mix and the file is not closed in the middle of one.
FILE* g_log_file;
std::mutex g_log_cs;
int g_log_level = XBOX_LOG_INFO;

static const char* level_name(int level) {
    static const char* const kNames[] = {"ERROR", "WARN ", "INFO ", "DEBUG", "TRACE"};
    return level >= 0 && level <= 4 ? kNames[level] : "?????";
}

int xbox_log_open(const char* path) {
    std::lock_guard<std::mutex> lock(g_log_cs);
    if (g_log_file) fclose(g_log_file);
    g_log_file = fopen(path, "w");
    return g_log_file != nullptr;
}

void xbox_log_close() {
    std::lock_guard<std::mutex> lock(g_log_cs);
    if (g_log_file) fclose(g_log_file);
    g_log_file = nullptr;
}

void xbox_log(int level, const char* tag, const char* format, ...) {
    if (level > g_log_level) return;
    plat_time_of_day t = plat_local_time_of_day();
    // The stamp takes 12 characters and a terminating zero.
    char stamp[16];
    snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", t.hour, t.minute, t.second, t.millisecond);
    std::lock_guard<std::mutex> lock(g_log_cs);
    FILE* out = g_log_file ? g_log_file : stderr;
    fprintf(out, "[%s] %s [%-6s] ", stamp, level_name(level), tag ? tag : "");
    va_list ap;
    va_start(ap, format);
    vfprintf(out, format, ap);
    va_end(ap);
    fputc('\n', out);
    // Flushed per line so that what was logged survives a crash.
    fflush(out);
}
