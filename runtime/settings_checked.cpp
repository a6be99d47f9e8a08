// Reads of settings whose value the program interprets: a value it cannot use
// is refused with a log line saying what was found, what the key takes and
// the value used in its place, so that nothing a user wrote is dropped
// silently. The log is not open yet while the settings are read: the lines
// wait for mk_settings_refusal_report.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "input/gfx_settings.h"
#include "runtime/env.h"
#include "runtime/settings.h"
#include "runtime/settings_internal.h"

namespace {

// The modifications read their settings on their own threads' first use.
std::mutex s_lock;
std::vector<std::string> s_refusals;
std::set<std::string> s_refused;  // "section\nkey": each key is reported once


bool same_without_case(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return i == a.size() && !b[i];
}

// The whole value; "" when the key is missing (the profile functions give
// the default for a missing key and an empty value alike) or when the
// environment holds `variable`, which then wins over the file.
std::string whole_value(const char* section, const char* key, const char* variable) {
    if (variable && settings_env_is_set(variable)) return "";
    return settings_str_whole(section, key, "");
}

// The refusal's line, or "" when the key was refused before.
std::string refusal_line(const char* section, const char* key, const std::string& value, const std::string& takes,
                         const std::string& used) {
    {
        std::lock_guard<std::mutex> hold(s_lock);
        if (!s_refused.insert(std::string(section) + "\n" + key).second) return "";
    }
    return "[SETTINGS] [" + std::string(section) + "] " + key + "=" + settings_shown_text(value) +
           " cannot be used (" + takes + "): " + used + " is used instead\n";
}

// A whole decimal number: an optional sign and digits only, fitting an int.
bool whole_number(const std::string& text, int* out) {
    if (text.empty()) return false;
    size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t k = i; k < text.size(); k++)
        if (text[k] < '0' || text[k] > '9') return false;
    errno = 0;
    char* end = nullptr;
    const long long v = strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || v < -2147483647LL - 1 || v > 2147483647LL) return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

bool settings_whole_number(const std::string& text, int* out) {
    int v = 0;
    if (!whole_number(text, &v)) return false;
    if (out) *out = v;
    return true;
}

std::string settings_checked_rule(const char* section, const char* key, const char* def,
                                  bool (*readable)(const std::string& value), const std::string& takes,
                                  const char* variable) {
    const std::string text = whole_value(section, key, variable);
    if (text.empty()) return def;
    if (readable && readable(text)) return text;
    settings_refuse(section, key, text, takes, def);
    return def;
}

std::string settings_shown_text(const std::string& value) {
    constexpr size_t kShown = 60;
    std::string out;
    for (size_t i = 0; i < value.size() && i < kShown; i++) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (value.size() > kShown) out += "... (" + std::to_string(value.size()) + " characters)";
    return out;
}

void settings_refuse(const char* section, const char* key, const std::string& value, const std::string& takes,
                     const std::string& used) {
    const std::string line = refusal_line(section, key, value, takes, used);
    std::lock_guard<std::mutex> hold(s_lock);
    if (!line.empty()) s_refusals.push_back(line);
}

int mk_settings_int(const char* path, const char* section, const char* key, int def, int lo, int hi,
                    const char* takes) {
    if (!path || !section || !key) return def;
    // Whole, however long, so that what was found is said as it stands.
    const std::string text = settings_whole_at(path, section, key, "");
    if (text.empty()) return def;
    int v = 0;
    if (whole_number(text, &v) && v >= lo && v <= hi) return v;
    const std::string line = refusal_line(
        section, key, text, takes ? takes : "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi),
        std::to_string(def));
    if (!line.empty()) mk_dbg("%s", line.c_str());
    return def;
}

int settings_checked_int(const char* section, const char* key, int def, int lo, int hi, const char* variable) {
    const std::string text = whole_value(section, key, variable);
    if (text.empty()) return def;
    int v = 0;
    if (whole_number(text, &v) && v >= lo && v <= hi) return v;
    settings_refuse(section, key, text,
                    "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi),
                    std::to_string(def));
    return def;
}

bool settings_checked_flag(const char* section, const char* key, bool def, const char* variable) {
    const std::string text = whole_value(section, key, variable);
    if (text.empty()) return def;
    int v = 0;
    if (whole_number(text, &v)) return v != 0;
    settings_refuse(section, key, text, "0 for off, 1 for on", def ? "1" : "0");
    return def;
}

std::string settings_checked_choice(const char* section, const char* key, const char* def,
                                    const std::vector<const char*>& choices, bool first_letter,
                                    const char* variable) {
    const std::string text = whole_value(section, key, variable);
    if (text.empty()) return def;
    for (const char* c : choices)
        if (same_without_case(text, c) ||
            (first_letter && same_without_case(text.substr(0, 1), std::string(c, 1).c_str())))
            return text;
    std::string takes = "one of ";
    for (size_t i = 0; i < choices.size(); i++) takes += std::string(i ? ", " : "") + choices[i];
    settings_refuse(section, key, text, takes, def);
    return def;
}

std::vector<const char*> settings_overlay_choices(const char* key, std::string* start) {
    int count = 0, first = 0;
    const char* const* values = xbox_GfxStoredValues(key, &count, &first, nullptr);
    if (!values) return {};
    if (start) *start = first >= 0 && first < count ? values[first] : "";
    return std::vector<const char*>(values, values + count);
}

std::string settings_checked_overlay(const char* section, const char* key, const char* variable) {
    const std::string text = whole_value(section, key, variable);
    if (text.empty()) return "";
    std::string start;
    const std::vector<const char*> choices = settings_overlay_choices(key, &start);
    if (choices.empty()) return text;
    for (const char* c : choices)
        if (same_without_case(text, c)) return text;
    std::string takes = "one of ";
    for (size_t i = 0; i < choices.size(); i++) takes += std::string(i ? ", " : "") + choices[i];
    settings_refuse(section, key, text, takes, start);
    return "";
}

double settings_checked_number(const char* section, const char* key, double def, double lo, double hi,
                               const char* variable) {
    const std::string text = whole_value(section, key, variable);
    if (text.empty()) return def;
    // Decimal only: digits, one point, an optional sign (no exponent, hex,
    // infinity or not-a-number, which strtod would take).
    size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    bool digits = false, point = false, plain = i < text.size();
    for (size_t k = i; k < text.size() && plain; k++) {
        if (text[k] >= '0' && text[k] <= '9')
            digits = true;
        else if (text[k] == '.' && !point)
            point = true;
        else
            plain = false;
    }
    char lo_text[32], hi_text[32];
    snprintf(lo_text, sizeof lo_text, "%g", lo);
    snprintf(hi_text, sizeof hi_text, "%g", hi);
    const std::string takes = std::string("a number from ") + lo_text + " to " + hi_text;
    if (!plain || !digits) {
        char used[32];
        snprintf(used, sizeof used, "%g", def);
        settings_refuse(section, key, text, takes, used);
        return def;
    }
    const double v = strtod(text.c_str(), nullptr);
    if (v >= lo && v <= hi) return v;
    // A number beyond a bound gives the bound, as the renderer takes it.
    const double used = v < lo ? lo : hi;
    settings_refuse(section, key, text, takes, v < lo ? lo_text : hi_text);
    return used;
}

void mk_settings_refusal_report(FILE* out) {
    std::lock_guard<std::mutex> hold(s_lock);
    for (const std::string& line : s_refusals) fputs(line.c_str(), out);
    s_refusals.clear();
    s_refused.clear();
}
