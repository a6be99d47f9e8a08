#include "mods/net/net_connection.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kLineChars = 255, kAddressChars = 159, kMostDelay = 30;

bool blank(char c) { return c == ' ' || c == '\t'; }

// A decimal number as the C library reads one, kept within int.
int number(const char* text) {
    if (!text) return 0;
    errno = 0;
    const long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

bool port_in_range(int port) { return port >= 1 && port <= 65535; }

void copy_text(char* out, size_t capacity, const char* from, size_t length) {
    const size_t keep = length < capacity - 1 ? length : capacity - 1;
    std::memcpy(out, from, keep);
    out[keep] = 0;
}

void ini_line(net_config& c, const char* line, size_t length) {
    if (length == 0 || line[0] == '#' || line[0] == ';') return;
    const char* eq = static_cast<const char*>(std::memchr(line, '=', length));
    if (!eq) return;
    size_t key_len = static_cast<size_t>(eq - line);
    while (key_len > 0 && blank(line[key_len - 1])) key_len--;
    const char* value = eq + 1;
    const char* end = line + length;
    while (value < end && blank(*value)) value++;
    while (end > value && (blank(end[-1]) || end[-1] == '\r' || end[-1] == '\n')) end--;
    char v[kLineChars + 1];
    copy_text(v, sizeof(v), value, static_cast<size_t>(end - value));
    auto key_is = [&](const char* k) { return std::strlen(k) == key_len && std::memcmp(line, k, key_len) == 0; };
    if (key_is("address")) {
        if (v[0]) copy_text(c.address, sizeof(c.address), v, std::strlen(v) < kAddressChars ? std::strlen(v) : kAddressChars);
    } else if (key_is("port")) {
        if (port_in_range(number(v))) c.file_port = number(v);
    } else if (key_is("players")) {
        if (number(v) > 1) c.players = number(v);
    } else if (key_is("delay")) {
        if (number(v) > 0) c.delay = number(v);
    }
}

// Lines of up to 255 characters: a longer one is read on as the next line.
void read_ini(net_config& c, const char* text) {
    if (!text) return;
    const char* at = text;
    while (*at) {
        size_t length = 0;
        while (at[length] && at[length] != '\n' && length < kLineChars) length++;
        const bool newline = at[length] == '\n';
        ini_line(c, at, length + (newline ? 1 : 0));
        at += length + (newline ? 1 : 0);
    }
}

int hex_digit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

void read_settings(net_config& c, const char* text) {
    for (int i = 0; i < 64; i++) {
        const int hi = hex_digit(text[2 * i]);
        if (hi < 0) return;
        const int lo = hex_digit(text[2 * i + 1]);
        if (lo < 0) return;
        c.settings.b[i] = static_cast<uint8_t>(hi * 16 + lo);
        c.settings_bytes = i + 1;
    }
}

int frame_rate(const char* fps) {
    if (!fps) return 30;
    const char first = fps[0];
    if (first == 'u' || first == 'U' || first == 'r' || first == 'R') return 240;
    if (first == '6') return 60;
    const int n = number(fps);
    return n >= 31 ? n : 30;
}

}  // namespace

net_config net_config_read(const char* (*get)(const char* name), const char* ini_text) {
    net_config c;
    auto env = [&](const char* name) -> const char* { return get ? get(name) : nullptr; };
    read_ini(c, ini_text);
    int port = c.file_port;
    const char* request = env("MK_NET");

    if (const char* v = env("MK_NET_ME")) c.want_slot = number(v);
    if (const char* v = env("MK_NET_HERO")) c.hero = static_cast<uint8_t>(number(v));
    if (const char* v = env("MK_NET_SETTINGS")) read_settings(c, v);
    if (const char* v = env("MK_NET_LOBBY")) {
        request = v;
        c.lobby = 1;
        c.lobby_page = 1;
    }
    if (env("MK_NET_POSTWAIT")) c.post_wait = 1;
    if (const char* v = env("MK_NET_NOTE")) copy_text(c.note, sizeof(c.note), v, std::strlen(v));
    if (const char* v = env("MK_NET_SAVE")) copy_text(c.save_file, sizeof(c.save_file), v, std::strlen(v));
    if (const char* v = env("MK_NET_PORT"); v && port_in_range(number(v))) port = number(v);
    if (const char* v = env("MK_NET_PLAYERS")) c.players = number(v);
    if (const char* v = env("MK_NET_DELAY")) c.delay = number(v);

    if (c.delay > 0) {
        c.delay_steps = c.delay < kMostDelay ? c.delay : kMostDelay;
    } else {
        c.delay_rate = frame_rate(env("MK_FPS"));
        const int64_t steps = (static_cast<int64_t>(c.delay_rate) * 90 + 998) / 1000;
        c.delay_steps = steps < kMostDelay ? static_cast<int>(steps) : kMostDelay;
    }

    c.port = c.file_port;
    if (!request || !request[0]) return c;
    if (std::strncmp(request, "host", 4) == 0) {
        if (request[4] == ':' && port_in_range(number(request + 5))) port = number(request + 5);
        c.request = net_request_kind::host;
        c.port = port;
    } else if (std::strncmp(request, "join:", 5) == 0) {
        char rest[kAddressChars + 1];
        copy_text(rest, sizeof(rest), request + 5, std::strlen(request + 5));
        if (char* colon = std::strrchr(rest, ':')) {
            *colon = 0;
            if (port_in_range(number(colon + 1))) port = number(colon + 1);
        }
        copy_text(c.join_address, sizeof(c.join_address), rest, std::strlen(rest));
        c.request = net_request_kind::join;
        c.port = port;
    } else {
        c.request = net_request_kind::other;
    }
    return c;
}
