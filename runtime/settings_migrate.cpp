// Migration of a settings file written for an older template: its entries are
// carried over into a fresh template, and the old file is kept as ".old".
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/profile.h"
#include "platform/settings_files.h"
#include "platform/system.h"
#include "runtime/settings.h"

namespace {

constexpr int kCurrentVersion = 2;
constexpr int kMaxEntries = 256;
constexpr size_t kMaxLine = 419;

struct old_entry {
    char section[48];
    char key[64];
    char value[260];
};

bool blank(char c) {
    return c == ' ' || c == '\t';
}

bool same_text(const char* a, const char* b) {
    for (; *a && *b; a++, b++) {
        char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
        char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

// Copies at most size - 1 characters of [begin, end).
void copy_cut(char* out, size_t size, const char* begin, const char* end) {
    size_t n = static_cast<size_t>(end - begin);
    if (n > size - 1) n = size - 1;
    memcpy(out, begin, n);
    out[n] = '\0';
}

// Reads one line of at most kMaxLine characters; the rest of a longer line is
// dropped rather than read as a line of its own. False at the end of the file.
bool read_line(FILE* f, char* line) {
    size_t n = 0;
    int c;
    bool any = false;
    while ((c = fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (n < kMaxLine) line[n++] = static_cast<char>(c);
    }
    line[n] = '\0';
    return any;
}

int read_entries(const char* path, old_entry* entries) {
    FILE* f = plat_fopen_read(path);
    if (!f) return 0;
    char line[kMaxLine + 1];
    char section[48] = "";
    int count = 0;
    while (count < kMaxEntries && read_line(f, line)) {
        char* p = line;
        while (blank(*p)) p++;
        char* end = p + strlen(p);
        while (end > p && (blank(end[-1]) || end[-1] == '\r' || end[-1] == '\n')) end--;
        *end = '\0';
        if (!*p || *p == '#' || *p == ';') continue;
        if (*p == '[') {
            if (char* close = strchr(p, ']')) {
                copy_cut(section, sizeof section, p + 1, close);
                continue;
            }
        }
        char* eq = strchr(p, '=');
        if (!eq || !section[0]) continue;
        char* key_end = eq;
        while (key_end > p && blank(key_end[-1])) key_end--;
        if (key_end == p) continue;
        char* value = eq + 1;
        while (blank(*value)) value++;
        old_entry& e = entries[count];
        copy_cut(e.section, sizeof e.section, section, section + strlen(section));
        copy_cut(e.key, sizeof e.key, p, key_end);
        copy_cut(e.value, sizeof e.value, value, end);
        // The new template brings its own version.
        if (same_text(e.section, "Developer") && same_text(e.key, "ini_version")) continue;
        count++;
    }
    fclose(f);
    return count;
}

}  // namespace

void mk_settings_migrate(const char* path) {
    if (plat_file_exists(path) &&
        plat_profile_get_int("Developer", "ini_version", 0, path) < kCurrentVersion) {
        std::vector<old_entry> entries(kMaxEntries);  // about 94 KB: kept off the stack
        int count = read_entries(path, entries.data());
        char old_path[300];
        int n = snprintf(old_path, sizeof old_path, "%s.old", path);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof old_path || !plat_file_rename_replace(path, old_path)) return;
        if (!plat_file_exists(path)) mk_settings_write_template(path);
        for (int i = 0; i < count; i++)
            plat_profile_write(entries[i].section, entries[i].key, entries[i].value, path);
    }
    if (!plat_file_exists(path)) mk_settings_write_template(path);
}
