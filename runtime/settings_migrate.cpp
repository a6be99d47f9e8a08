// Migration of a settings file written for an older template (or without a
// template version at all): every entry that can be read is carried over into
// a fresh template, whatever the file's encoding, line breaks or section
// layout, and the old file is kept as a numbered backup.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/settings_files.h"
#include "platform/settings_text.h"
#include "platform/system.h"
#include "runtime/settings_internal.h"
#include "runtime/settings.h"

namespace {

constexpr int kCurrentVersion = 2;
constexpr int kBackups = 5;         // .old (the newest) to .old5
constexpr size_t kNamedInLog = 200;  // entries named one by one in the log

std::vector<std::string> s_report;

struct entry {
    std::string section, key, value;
};

bool blank(char c) {
    return c == ' ' || c == '\t';
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) b++;
    while (e > b && blank(s[e - 1])) e--;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

void report(const std::string& line) {
    s_report.push_back(line + "\n");
}

std::string read_whole(const char* path, bool* ok) {
    std::string bytes;
    FILE* f = plat_fopen_read(path);
    *ok = f != nullptr;
    if (!f) return bytes;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    *ok = !ferror(f);
    fclose(f);
    return bytes;
}

// Text: well-formed UTF-8 without control characters other than the tab.
bool is_text(const std::string& line) {
    for (size_t i = 0; i < line.size();) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
            i++;
            continue;
        }
        const size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (!n || i + n > line.size()) return false;
        uint32_t code = c & (0x7F >> n);
        for (size_t k = 1; k < n; k++) {
            const unsigned char d = static_cast<unsigned char>(line[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = code << 6 | (d & 0x3F);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}


// A line of the file: a section header, an entry, or nothing to carry.
struct line_parts {
    enum { none, section, entry } kind = none;
    std::string name, value;
};

line_parts parse_line(const std::string& raw) {
    line_parts out;
    const std::string t = trim(raw);
    if (t.empty() || t[0] == '#' || t[0] == ';') return out;
    if (t[0] == '[') {
        size_t close = t.find(']');
        if (close != std::string::npos) {
            out.kind = line_parts::section;
            out.name = t.substr(1, close - 1);
            return out;
        }
    }
    size_t eq = t.find('=');
    if (eq == std::string::npos) return out;
    out.name = trim(t.substr(0, eq));
    if (out.name.empty()) return out;
    out.kind = line_parts::entry;
    out.value = trim(t.substr(eq + 1));
    return out;
}

// The template's keys: lower-cased key -> its section as the template spells it.
std::map<std::string, std::string> template_sections() {
    std::map<std::string, std::string> keys;
    std::string section;
    for (const plat_text_line& l : plat_settings_split_lines(mk_settings_template())) {
        line_parts p = parse_line(l.text);
        if (p.kind == line_parts::section) section = p.name;
        if (p.kind == line_parts::entry) keys.emplace(lower(p.name), section);
    }
    return keys;
}

// What the reading found, for the summary's word on the file.
struct reading {
    size_t lines = 0, not_text = 0, not_setting = 0;
};

// Every entry worth carrying, first of each section and key only (as the
// profile functions read the file).
std::vector<entry> read_entries(const std::string& text, reading* found) {
    const std::map<std::string, std::string> known = template_sections();
    std::vector<entry> kept;
    std::map<std::string, size_t> seen;  // "section\nkey", lower-cased
    std::string section;
    size_t dropped_lines = 0, line_no = 0;
    auto drop_line = [&](const std::string& why) {
        if (++dropped_lines <= 10) report("[SETTINGS] dropped line " + std::to_string(line_no) + ": " + why);
    };
    for (const plat_text_line& l : plat_settings_split_lines(text)) {
        line_no++;
        if (!trim(l.text).empty()) found->lines++;
        // Random bytes would otherwise become sections and keys of their own.
        if (!is_text(l.text)) {
            found->not_text++;
            drop_line("not text: \"" + settings_shown_text(l.text) + "\"");
            // What follows a header that is not text belongs to no section.
            if (trim(l.text).compare(0, 1, "[") == 0) section.clear();
            continue;
        }
        line_parts p = parse_line(l.text);
        if (p.kind == line_parts::section) {
            section = p.name;
            continue;
        }
        if (p.kind == line_parts::none) {
            if (!trim(l.text).empty() && trim(l.text)[0] != ';' && trim(l.text)[0] != '#') {
                found->not_setting++;
                drop_line("not a setting");
            }
            continue;
        }
        // A key the template knows goes to the template's section, whatever
        // section (or none) it stood in.
        std::string target = section;
        if (auto k = known.find(lower(p.name)); k != known.end()) target = k->second;
        if (target.empty()) {
            drop_line("the key " + p.name + " stands outside every section and is not a known setting");
            continue;
        }
        if (lower(target) == "developer" && lower(p.name) == "ini_version") continue;  // the template brings its own
        const std::string id = lower(target) + "\n" + lower(p.name);
        if (seen.count(id)) {
            report("[SETTINGS] dropped [" + target + "] " + p.name + " on line " + std::to_string(line_no) +
                   ": an earlier line sets it");
            continue;
        }
        seen.emplace(id, kept.size());
        kept.push_back({target, p.name, p.value});
    }
    if (dropped_lines > 10) report("[SETTINGS] dropped " + std::to_string(dropped_lines - 10) + " more lines");
    return kept;
}

// The template with the kept entries written over it: known keys replace the
// template's value in place, others go to the end of their section, or to new
// sections at the end of the file.
std::string merged_text(const std::vector<entry>& kept) {
    std::vector<plat_text_line> lines = plat_settings_split_lines(mk_settings_template());
    for (plat_text_line& l : lines) l.eol = "\r\n";
    std::map<std::string, size_t> index;  // "section\nkey" -> line
    std::map<std::string, size_t> section_end;  // section -> after its last non-blank line
    std::string section;
    for (size_t i = 0; i < lines.size(); i++) {
        line_parts p = parse_line(lines[i].text);
        if (p.kind == line_parts::section) section = lower(p.name);
        if (p.kind == line_parts::entry) index.emplace(section + "\n" + lower(p.name), i);
        if (!trim(lines[i].text).empty() && !section.empty()) section_end[section] = i + 1;
    }
    std::map<std::string, std::vector<std::string>> added;  // section -> "key=value" lines
    std::vector<std::string> new_sections;                  // in first-seen order, as spelt
    for (const entry& e : kept) {
        const std::string s = lower(e.section);
        if (auto at = index.find(s + "\n" + lower(e.key)); at != index.end()) {
            std::string& text = lines[at->second].text;
            text = text.substr(0, text.find('=') + 1) + e.value;
            continue;
        }
        if (!section_end.count(s) && !added.count(s)) new_sections.push_back(e.section);
        added[s].push_back(e.key + "=" + e.value);
    }
    std::string out;
    for (size_t i = 0; i <= lines.size(); i++) {
        for (const auto& [s, end] : section_end)
            if (end == i && added.count(s))
                for (const std::string& a : added[s]) out += a + "\r\n";
        if (i < lines.size()) out += lines[i].text + lines[i].eol;
    }
    for (const std::string& s : new_sections) {
        out += "\r\n[" + s + "]\r\n";
        for (const std::string& a : added[lower(s)]) out += a + "\r\n";
    }
    return out;
}

// What the file was found to be, for the summary: of an older template, of
// none, or no settings file at all.
std::string what_was_found(const std::string& bytes, const std::string& version, size_t kept, const reading& found) {
    if (bytes.empty()) return "is empty";
    if (kept == 0 && found.not_text + found.not_setting > 0)
        return "is not a settings file (" + std::to_string(found.lines) + " lines, " + std::to_string(found.not_text) +
               " of them not text, and not one setting)";
    if (!version.empty()) return "was written for an older template (ini_version=" + settings_shown_text(version) + ")";
    return "has no template version (no ini_version in [Developer])";
}

std::string backup_name(const char* path, int n) {
    return std::string(path) + ".old" + (n > 1 ? std::to_string(n) : "");
}

// Moves the file to ".old" after shifting older backups one number up (the
// oldest beyond the last number goes). False when the file could not be moved.
bool keep_backup(const char* path) {
    for (int n = kBackups - 1; n >= 1; n--) {
        const std::string from = backup_name(path, n);
        if (plat_file_exists(from.c_str())) plat_file_rename_replace(from.c_str(), backup_name(path, n + 1).c_str());
    }
    return plat_file_rename_replace(path, backup_name(path, 1).c_str());
}

}  // namespace

void mk_settings_migrate(const char* path) {
    s_report.clear();
    if (plat_file_exists(path) && plat_profile_get_int("Developer", "ini_version", 0, path) < kCurrentVersion) {
        bool ok = false;
        const std::string bytes = read_whole(path, &ok);
        if (!ok) {
            report(std::string("[SETTINGS] ") + path + " has an old template version but cannot be read; left as it is");
            return;
        }
        char version[64];
        plat_profile_get_string("Developer", "ini_version", "", version, sizeof version, path);
        reading found;
        const std::vector<entry> kept = read_entries(plat_settings_text_decode(bytes, nullptr), &found);
        if (!keep_backup(path)) {
            report(std::string("[SETTINGS] ") + path +
                   " has an old template version but cannot be moved aside; left as it is");
            return;
        }
        const std::string text = merged_text(kept);
        if (!plat_file_write_replace(path, text.data(), text.size()))
            report(std::string("[SETTINGS] the migrated settings could not be written to ") + path);
        // The summary first, then what the reading said line by line.
        s_report.insert(s_report.begin(), std::string("[SETTINGS] ") + path + " " +
                                              what_was_found(bytes, version, kept.size(), found) + ": kept as " +
                                              backup_name(path, 1) + ", " + std::to_string(kept.size()) +
                                              " settings carried over\n");
        for (size_t i = 0; i < kept.size() && i < kNamedInLog; i++)
            report("[SETTINGS] carried over [" + kept[i].section + "] " + kept[i].key);
        if (kept.size() > kNamedInLog)
            report("[SETTINGS] and " + std::to_string(kept.size() - kNamedInLog) + " more carried over");
    }
    if (!plat_file_exists(path)) mk_settings_write_template(path);
}

void mk_settings_migration_report(FILE* out) {
    for (const std::string& line : s_report) fputs(line.c_str(), out);
    s_report.clear();
}
