// Standard error as the program started, kept to hand a redirected error
// output back to (platform/system.h).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system.h"

static int s_kept_fd = -1;
static dev_t s_kept_device;
static ino_t s_kept_inode;

// Loops because write may accept only part of the bytes; an interrupted call is simply repeated.
static bool write_all(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void plat_stderr_keep() {
    struct stat st;
    if (s_kept_fd >= 0 || fstat(2, &st) != 0) return;
    // The copy gets a number of 3 or above, clear of the standard descriptors, and is closed on
    // exec.
    s_kept_fd = fcntl(2, F_DUPFD_CLOEXEC, 3);
    s_kept_device = st.st_dev;
    s_kept_inode = st.st_ino;
}

bool plat_stderr_hand_back(const char* preface, size_t limit) {
    fflush(stderr);
    struct stat now;
    if (s_kept_fd < 0 || fstat(2, &now) != 0 || !S_ISREG(now.st_mode)) return false;
    // The same device and inode mean that descriptor 2 still leads to the original file, so there
    // is nothing to copy back.
    if (now.st_dev == s_kept_device && now.st_ino == s_kept_inode) return false;
    // Descriptor 2 may be open for writing only: read the file anew.
    const int in = open("/proc/self/fd/2", O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const off_t size = now.st_size;
    // Only the tail is copied: a 10000-byte file with a limit of 4096 is read from offset 5904.
    const off_t start = static_cast<size_t>(size) > limit ? size - static_cast<off_t>(limit) : 0;
    bool ok = lseek(in, start, SEEK_SET) == start && write_all(s_kept_fd, preface, strlen(preface));
    char buffer[4096];
    // Starting with a newline means that an empty file gets no extra line break at the end.
    char last = '\n';
    for (ssize_t n; ok && (n = read(in, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0 && write_all(s_kept_fd, buffer, static_cast<size_t>(n));
        if (ok) last = buffer[n - 1];
    }
    if (ok && last != '\n') write_all(s_kept_fd, "\n", 1);
    close(in);
    return true;
}
