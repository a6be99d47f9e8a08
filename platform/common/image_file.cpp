/*
 * Loads a file whole, taking its size from a seek to the end; an empty file gives the same empty
 * vector as a failure.
 */
#include "image_file.h"

#include <cstdio>

std::vector<uint8_t> read_whole_file(const char* path) {
    std::vector<uint8_t> file;
    FILE* f = fopen(path, "rb");
    if (!f) return file;
    if (fseek(f, 0, SEEK_END) == 0) {
        long size = ftell(f);
        if (size > 0 && fseek(f, 0, SEEK_SET) == 0) {
            file.resize(static_cast<size_t>(size));
            if (fread(file.data(), 1, file.size(), f) != file.size()) file.clear();
        }
    }
    fclose(f);
    return file;
}
