// The level pack's lookup and the host-file pieces the extra heroes share.
#include "mods/heroes/pack_files.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/path_mapping.h"
#include "mods/heroes/heroes_reset.h"
#include "platform/host_files.h"
#include "runtime/hook_word.h"
#include "runtime/placeholders.h"

uint64_t g_read_all_max = kReadAllMax;  // not per player

namespace {

// Set on this thread only, around its own translation.
thread_local int t_redirect_off;  // not per player

uint32_t u32_at(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

int res_find(const uint8_t* pack, uint64_t length, uint32_t key, int32_t type, uint32_t* offset, uint32_t* end,
             int32_t* type_found) {
    if (!pack || length < 8) return 0;
    const uint64_t table = u32_at(pack + 4);
    if (length < table + 4) return 0;
    const uint64_t count = u32_at(pack + table);
    // 64-bit sums: a count near 2^32 / 12 must not wrap to a small table.
    if (count < 1 || table + 4 + kPackEntryBytes * count > length) return 0;
    const uint8_t* entries = pack + table + 4;
    bool found = false;
    uint32_t at = 0;
    int32_t kind = 0;
    for (uint64_t i = 0; i < count; i++) {
        const uint8_t* e = entries + kPackEntryBytes * i;
        const uint32_t t = u32_at(e);
        if (u32_at(e + 8) != key) continue;
        if (type >= 0 && t != static_cast<uint32_t>(type)) continue;
        found = true;
        at = u32_at(e + 4);
        kind = type >= 0 ? type : static_cast<int32_t>(t);
    }
    if (!found) return 0;
    uint32_t stop = static_cast<uint32_t>(table);
    for (uint64_t i = 0; i < count; i++) {
        const uint32_t o = u32_at(entries + kPackEntryBytes * i + 4);
        if (o > at && o < stop) stop = o;
    }
    *offset = at;
    *end = stop;
    *type_found = kind;
    return 1;
}

uint8_t* read_all(const char* path, uint64_t* length) {
    if (!path || !length) return nullptr;
    const std::u16string wide = plat_utf8_to_utf16(path);
    uint32_t error = 0;
    plat_file* f = plat_file_open(wide.c_str(), 0x80000000u, 1 | 2, PLAT_OPEN_EXISTING, 0, &error);
    if (!f) return nullptr;
    plat_file_info info{};
    uint8_t* buffer = nullptr;
    // The size as a 64-bit count, refused before anything is allocated when
    // the buffer could not hold it.
    if (plat_file_query(f, &info, &error) && !(info.attributes & PLAT_ATTR_DIRECTORY) &&
        info.size <= g_read_all_max && info.size < SIZE_MAX) {
        buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(info.size) + 1));
        uint64_t done = 0;
        while (buffer && done < info.size) {
            const uint64_t left = info.size - done;
            const uint32_t step = left > (1u << 30) ? (1u << 30) : static_cast<uint32_t>(left);
            const int64_t got = plat_file_pread(f, buffer + done, step, done, &error);
            if (got <= 0) break;
            done += static_cast<uint64_t>(got);
        }
        if (buffer && done != info.size) {
            std::free(buffer);
            buffer = nullptr;
        }
    }
    plat_file_close(f);
    if (buffer) *length = info.size;
    return buffer;
}

int pack_redirect_off() { return t_redirect_off; }

int mk_host_path(const char* console_path, char* out, size_t out_size) {
    if (!console_path || !out || out_size == 0) return 0;
    vavodo_hook_set(redirect_all_off, &pack_redirect_off);
    char16_t wide[kPackPathChars] = {};
    t_redirect_off = 1;
    const int ok = xbox_translate_path(console_path, wide, kPackPathChars);
    t_redirect_off = 0;
    if (!ok) return 0;
    const std::string text = plat_utf16_to_utf8(wide);
    // A cut path would name another file: refuse what does not fit.
    if (text.size() + 1 > out_size) return 0;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

int host_path(const char* console_path, char* out, size_t out_size) {
    return mk_host_path(console_path, out, out_size);
}

void mkdirs(const char* path) {
    if (!path) return;
    char buffer[kPackPathChars];
    std::snprintf(buffer, sizeof buffer, "%s", path);
    if (!buffer[0]) return;
    for (char* p = buffer + 1; *p; p++) {
        if (*p != '/' && *p != '\\') continue;
        const char separator = *p;
        *p = 0;
        uint32_t error = 0;
        plat_create_folder(plat_utf8_to_utf16(buffer).c_str(), &error);
        *p = separator;
    }
}

int ends_with(const char* text, const char* suffix) {
    if (!text || !suffix) return 0;
    const size_t n = std::strlen(text), m = std::strlen(suffix);
    if (m > n) return 0;
    const char* tail = text + (n - m);
    for (size_t i = 0; i < m; i++) {
        if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(suffix[i])))
            return 0;
    }
    return 1;
}

void pack_files_reset_for_tests() {
    g_read_all_max = kReadAllMax;
    t_redirect_off = 0;
    vavodo_hook_set(redirect_all_off, static_cast<int (*)()>(nullptr));
}
