#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system.h"

// Resolves each component of a path that does not exist as written by a
// case-insensitive match in its folder.
static std::string resolve_case(const char* path) {
    std::string in(path);
    for (char& c : in)
        if (c == '\\') c = '/';
    struct stat st;
    if (stat(in.c_str(), &st) == 0) return in;
    std::string out = in[0] == '/' ? "/" : "";
    size_t pos = in[0] == '/' ? 1 : 0;
    while (pos <= in.size()) {
        size_t end = in.find('/', pos);
        if (end == std::string::npos) end = in.size();
        std::string part = in.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty()) continue;
        std::string candidate = out + part;
        if (stat(candidate.c_str(), &st) != 0) {
            if (DIR* d = opendir(out.empty() ? "." : out.c_str())) {
                while (dirent* e = readdir(d)) {
                    if (strcasecmp(e->d_name, part.c_str()) == 0) {
                        candidate = out + e->d_name;
                        break;
                    }
                }
                closedir(d);
            }
        }
        out = candidate;
        if (end < in.size()) out += '/';
    }
    return out;
}

FILE* plat_fopen_read(const char* path) {
    return fopen(resolve_case(path).c_str(), "rb");
}

int plat_redirect_stdio(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    fflush(stdout);
    fflush(stderr);
    if (dup2(fd, 1) < 0 || dup2(fd, 2) < 0) {
        close(fd);
        return 0;
    }
    close(fd);
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
    return 1;
}
