// Settings files read and written the way the Windows profile functions do,
// for hosts that lack them. Writes change only the line of the key (or add
// one), so comments, blank lines and the order of everything else survive.
#include "platform/profile.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/settings_files.h"
#include "platform/settings_text.h"
#include "platform/system.h"
#include "host_files_posix.h"


namespace {

std::mutex s_write_lock;  // one read-modify-write at a time in this process
std::atomic<size_t> s_parses{0};
std::atomic<void (*)(const char*, const char*, const char*)> s_read_hook{nullptr};

void tell_read(const char* section, const char* key, const char* path) {
    if (auto hook = s_read_hook.load()) hook(section, key, path);
}

// The profile functions treat Ctrl-Z (an old end-of-file mark) as a blank.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0x1A;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

enum class line_kind { blank, comment, section, entry };

using ini_line = plat_text_line;

struct parsed {
    line_kind kind;
    std::string_view name;   // section name, or key
    std::string_view value;  // entries with "=" only
    bool has_value;
};

parsed classify(const std::string& text) {
    std::string_view t = trim(text);
    if (t.empty()) return {line_kind::blank, {}, {}, false};
    if (t.front() == '[') {
        size_t close = t.rfind(']');
        if (close != std::string_view::npos && close > 0) return {line_kind::section, t.substr(1, close - 1), {}, false};
    }
    if (t.front() == ';') return {line_kind::comment, {}, {}, false};
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return {line_kind::entry, t, {}, false};
    return {line_kind::entry, trim(t.substr(0, eq)), trim(t.substr(eq + 1)), true};
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

struct ini_file {
    bool exists = false;
    plat_text_encoding encoding = plat_text_encoding::utf8;  // written back the same way
    std::vector<ini_line> lines;
    // Readers' index: the first section of each name, and in it the first
    // line of each key (both lower-cased).
    struct section_index {
        size_t begin, end;
        std::map<std::string, size_t> keys;
    };
    std::map<std::string, section_index> sections;
};

void index_file(ini_file* f) {
    ini_file::section_index* current = nullptr;
    for (size_t i = 0; i < f->lines.size(); i++) {
        parsed p = classify(f->lines[i].text);
        if (p.kind == line_kind::section) {
            if (current) current->end = i;
            auto [it, fresh] = f->sections.emplace(lower(p.name), ini_file::section_index{i, f->lines.size(), {}});
            current = fresh ? &it->second : nullptr;  // a later section of the same name is not read
        } else if (p.kind == line_kind::entry && current) {
            current->keys.emplace(lower(p.name), i);
        }
    }
}

bool load(const char* path, ini_file* f) {
    FILE* fp = plat_fopen_read(path);
    if (!fp) return false;
    std::string bytes;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) bytes.append(buf, n);
    bool ok = !ferror(fp);
    fclose(fp);
    if (!ok) return false;
    s_parses.fetch_add(1);
    f->exists = true;
    f->lines = plat_settings_split_lines(plat_settings_text_decode(bytes, &f->encoding));
    index_file(f);
    return true;
}

// The last file parsed, kept while its identity and time stamp stay the same.
struct cache_entry {
    std::string path;
    dev_t dev;
    ino_t ino;
    off_t size;
    struct timespec mtime;
    std::shared_ptr<const ini_file> file;
};
std::mutex s_cache_lock;
cache_entry s_cache;

bool stat_of(const char* path, struct stat* st) {
    return stat(posix_resolve_case(path).c_str(), st) == 0 && !S_ISDIR(st->st_mode);
}

bool same_stamp(const cache_entry& c, const char* path, const struct stat& st) {
    return c.file && c.path == path && c.dev == st.st_dev && c.ino == st.st_ino && c.size == st.st_size &&
           c.mtime.tv_sec == st.st_mtim.tv_sec && c.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

void forget_cache() {
    std::lock_guard<std::mutex> lock(s_cache_lock);
    s_cache.file.reset();
}

// The parsed file for readers; null when it cannot be read.
std::shared_ptr<const ini_file> cached(const char* path) {
    struct stat st;
    if (!stat_of(path, &st)) return nullptr;
    {
        std::lock_guard<std::mutex> lock(s_cache_lock);
        if (same_stamp(s_cache, path, st)) return s_cache.file;
    }
    auto f = std::make_shared<ini_file>();
    if (!load(path, f.get())) return nullptr;
    std::lock_guard<std::mutex> lock(s_cache_lock);
    s_cache = {path, st.st_dev, st.st_ino, st.st_size, st.st_mtim, f};
    return f;
}

// Lines [begin, end) of the first section named `section`; false when absent.
bool find_section(const ini_file& f, const char* section, size_t* begin, size_t* end) {
    size_t i = 0;
    for (; i < f.lines.size(); i++) {
        parsed p = classify(f.lines[i].text);
        if (p.kind == line_kind::section && same_name(p.name, section)) break;
    }
    if (i == f.lines.size()) return false;
    *begin = i;
    size_t j = i + 1;
    while (j < f.lines.size() && classify(f.lines[j].text).kind != line_kind::section) j++;
    *end = j;
    return true;
}

// Index of the first entry line `key` in lines [begin, end), or -1.
long find_key(const ini_file& f, size_t begin, size_t end, const char* key) {
    for (size_t i = begin + 1; i < end; i++) {
        parsed p = classify(f.lines[i].text);
        if (p.kind == line_kind::entry && same_name(p.name, key)) return static_cast<long>(i);
    }
    return -1;
}

size_t copy_out(std::string_view s, char* out, size_t size) {
    size_t n = s.size() < size - 1 ? s.size() : size - 1;
    memcpy(out, s.data(), n);
    out[n] = '\0';
    return n;
}

}  // namespace

size_t plat_profile_get_string(const char* section, const char* key, const char* def, char* out, size_t size,
                               const char* path) {
    if (!out || size == 0) return 0;
    tell_read(section, key, path);
    std::shared_ptr<const ini_file> f = section && key && path ? cached(path) : nullptr;
    auto sec = f ? f->sections.find(lower(section)) : decltype(f->sections.end()){};
    if (f && sec != f->sections.end()) {
        auto at = sec->second.keys.find(lower(key));
        if (at != sec->second.keys.end()) {
            parsed p = classify(f->lines[at->second].text);
            if (p.has_value) {
                std::string_view v = p.value;
                if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                    v = v.substr(1, v.size() - 2);
                return copy_out(v, out, size);
            }
        }
    }
    std::string_view d = def ? def : "";
    while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
    return copy_out(d, out, size);
}

int plat_profile_get_int(const char* section, const char* key, int def, const char* path) {
    char buf[30];
    if (plat_profile_get_string(section, key, "", buf, sizeof buf, path) == 0) return def;
    return plat_settings_number(buf, def);
}

size_t plat_profile_get_section(const char* section, char* out, size_t size, const char* path) {
    if (!out || size == 0) return 0;
    tell_read(section, nullptr, path);
    out[0] = '\0';
    if (size > 1) out[1] = '\0';
    std::shared_ptr<const ini_file> f = section && path ? cached(path) : nullptr;
    if (!f) return 0;
    auto sec = f->sections.find(lower(section));
    if (sec == f->sections.end()) return 0;
    std::string list;
    for (size_t i = sec->second.begin + 1; i < sec->second.end; i++) {
        parsed p = classify(f->lines[i].text);
        if (p.kind != line_kind::entry) continue;
        list.append(p.name);
        if (p.has_value) {
            list += '=';
            list.append(p.value);
        }
        list += '\0';
    }
    // As the system does, a list that leaves less than two characters spare
    // counts as cut.
    if (list.size() + 2 <= size) {
        memcpy(out, list.data(), list.size());
        out[list.size()] = '\0';
        return list.size();
    }
    if (size < 2) return 0;
    memcpy(out, list.data(), size - 2);
    out[size - 2] = '\0';
    out[size - 1] = '\0';
    return size - 2;
}

bool plat_profile_write(const char* section, const char* key, const char* value, const char* path) {
    if (!section || !key || !value || !path) return false;
    std::lock_guard<std::mutex> lock(s_write_lock);
    ini_file f;
    if (plat_file_exists(path)) {
        // A read-only file stays untouched, as on Windows.
        if (access(posix_resolve_case(path).c_str(), W_OK) != 0) return false;
        if (!load(path, &f)) return false;
    }
    std::string eol = "\r\n";
    for (const ini_line& l : f.lines)
        if (!l.eol.empty()) {
            eol = l.eol;
            break;
        }
    std::string entry = std::string(key) + "=" + value;
    size_t begin, end;
    if (find_section(f, section, &begin, &end)) {
        long at = find_key(f, begin, end, key);
        if (at >= 0) {
            std::string& text = f.lines[static_cast<size_t>(at)].text;
            size_t eq = text.find('=');
            if (eq == std::string::npos) {
                std::string_view t = text;
                while (!t.empty() && is_blank(t.back())) t.remove_suffix(1);
                text = std::string(t) + "=" + value;
            } else {
                size_t v = eq + 1;
                while (v < text.size() && (text[v] == ' ' || text[v] == '\t')) v++;
                text = text.substr(0, v) + value;
            }
        } else {
            // After the section's last non-blank line (header, comment or key).
            size_t last = end;
            while (last > begin + 1 && classify(f.lines[last - 1].text).kind == line_kind::blank) last--;
            if (f.lines[last - 1].eol.empty()) f.lines[last - 1].eol = eol;
            f.lines.insert(f.lines.begin() + static_cast<long>(last), ini_line{entry, eol});
        }
    } else {
        if (!f.lines.empty()) {
            if (f.lines.back().eol.empty()) f.lines.back().eol = eol;
            if (classify(f.lines.back().text).kind != line_kind::blank) f.lines.push_back({"", eol});
        }
        f.lines.push_back({"[" + std::string(section) + "]", eol});
        f.lines.push_back({entry, eol});
    }
    std::string text;
    for (const ini_line& l : f.lines) text += l.text + l.eol;
    const std::string out = plat_settings_text_encode(text, f.encoding);
    forget_cache();
    return plat_file_write_replace(path, out.data(), out.size());
}

size_t plat_profile_parse_count() {
    return s_parses.load();
}

void plat_set_profile_read_hook(void (*hook)(const char* section, const char* key, const char* path)) {
    s_read_hook.store(hook);
}
