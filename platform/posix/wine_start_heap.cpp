// Debian's Wine has no preloader to keep its address ranges free: its
// loader is linked at 0x7D000000 and the kernel starts the loader's heap at
// a random place in the gigabyte above it, now and then just below the
// shared user data at 0x7FFE0000. Wine then stops with "failed to map the
// shared user data" before the program runs (about one start in 9,000),
// which looks like a program that failed at once. Preloaded into the Wine
// processes of the Windows tier (scripts/wine-run.sh), this starts Wine's
// loader again, with a new random heap, when its heap starts where it could
// reach that range.
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/wine_heap.h"

namespace {

constexpr int kTries = 16;
constexpr char kTriesVariable[] = "VAVODO_WINE_HEAP_TRIES";

// This process's heap start; 0 when unread.
uint64_t heap_start() {
    char text[2048];
    FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f) return 0;
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    return wine_stat_heap_start(text);
}

bool is_wine_loader() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    const char* name = strrchr(path, '/');
    name = name ? name + 1 : path;
    return strncmp(name, "wine", 4) == 0 && strncmp(name, "wineserver", 10) != 0;
}

// The arguments the process was started with.
std::vector<char*> own_arguments(std::vector<char>& text) {
    std::vector<char*> argv;
    FILE* f = std::fopen("/proc/self/cmdline", "r");
    if (!f) return argv;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.insert(text.end(), chunk, chunk + n);
    std::fclose(f);
    if (text.empty() || text.back() != '\0') text.push_back('\0');
    for (size_t at = 0; at < text.size(); at += strlen(&text[at]) + 1) argv.push_back(&text[at]);
    argv.push_back(nullptr);
    return argv;
}

__attribute__((constructor)) void start_again_if_the_heap_is_in_the_way() {
    if (!is_wine_loader()) return;
    const char* tries = getenv(kTriesVariable);
    if (!wine_heap_may_cover_shared_data(heap_start())) {
        if (tries) unsetenv(kTriesVariable);  // the programs this one starts count anew
        return;
    }
    const int tried = tries ? atoi(tries) : 0;
    if (tried >= kTries) return;  // Wine says what it cannot map
    char count[16];
    std::snprintf(count, sizeof count, "%d", tried + 1);
    setenv(kTriesVariable, count, 1);
    std::vector<char> text;
    std::vector<char*> argv = own_arguments(text);
    if (argv.size() < 2) return;
    execv("/proc/self/exe", argv.data());
}

}  // namespace
