/*
 * Sets up and runs the UDP side of an online game. The start settings are read once, a socket is
 * opened as host or joiner, and net_pump drains it into on_packet. net_packet_effects then acts on
 * a packet by role: the host assigns slots and answers, the joiner adopts the host's slot, delay,
 * seed and clock words. Everything but the settings reader and the process switches works on the
 * net_live() state, where s_role is 1 for a host and 2 for a joiner. Sending to a slot needs its
 * present flag, while the address of a player who left stays in s_peer to recognise him.
 */
#include "mods/net/net_connection.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mods/coop/coop_mode.h"
#include "mods/net/chat.h"
#include "mods/net/net_packets.h"
#include "mods/net/net_plug_ins.h"
#include "mods/net/save_handoff.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/exit_notices.h"

namespace {

// kLineChars bounds one line of the ini text and so the buffer for its value; kMostDelay caps the
// delay in steps, whether it was set or derived.
constexpr int kLineChars = 255, kAddressChars = 159, kMostDelay = 30;

bool blank(char c) { return c == ' ' || c == '\t'; }

// A decimal number as the C library reads one, kept within int.
int number(const char* text) {
    // A missing variable and a text without digits both give 0, so callers that need a real value
    // test its range afterwards.
    if (!text) return 0;
    errno = 0;
    const long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

bool port_in_range(int port) { return port >= 1 && port <= 65535; }

// Cuts the text to fit and always terminates it. The capacity must be at least 1, or capacity - 1
// would wrap. The source needs no terminator, which lets ini_line pass a slice of the file.
void copy_text(char* out, size_t capacity, const char* from, size_t length) {
    const size_t keep = length < capacity - 1 ? length : capacity - 1;
    std::memcpy(out, from, keep);
    out[keep] = 0;
}

void ini_line(net_config& c, const char* line, size_t length) {
    if (length == 0 || line[0] == '#' || line[0] == ';') return;
    // The line is a slice of the whole text, so the search for '=' is bounded by its length and
    // cannot find one in a later line.
    const char* eq = static_cast<const char*>(std::memchr(line, '=', length));
    if (!eq) return;
    // Only blanks before the '=' are trimmed, so a key must start in the first column. For "port =
    // 5000\r\n" the key length shrinks from 5 to 4 and the value becomes "5000".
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
        // A number out of range leaves the earlier value, so such a line undoes neither the
        // default nor a good line before it.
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
        // Each turn consumes at least one character, either text or the newline itself, so the
        // loop ends on empty lines too.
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
        // The high digit is tested before the low one is read, so the terminator stops the loop
        // without a read past it. "1F2" stores 31 and counts one byte; the single 2 is dropped.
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
    // The first character decides before any number is read: u or r gives 240, and a 6 gives 60
    // whatever follows it. Otherwise "120" gives 120 and "24" gives 30, the lowest rate.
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
    // For a host or join request the port's sources run from weakest to strongest: the file,
    // MK_NET_PORT, then the number written in the request. Each later one counts only within 1 to
    // 65535.
    int port = c.file_port;
    const char* request = env("MK_NET");

    if (const char* v = env("MK_NET_ME")) c.want_slot = number(v);
    if (const char* v = env("MK_NET_HERO")) c.hero = static_cast<uint8_t>(number(v));
    if (const char* v = env("MK_NET_SETTINGS")) read_settings(c, v);
    // The lobby's request takes the place of the one in MK_NET, in the same "host" or "join:"
    // form.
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
    // Unlike the file's line this accepts 0 or less too, which makes the delay follow the frame
    // rate again even when the file named one.
    if (const char* v = env("MK_NET_DELAY")) c.delay = number(v);

    if (c.delay > 0) {
        c.delay_steps = c.delay < kMostDelay ? c.delay : kMostDelay;
    } else {
        c.delay_rate = frame_rate(env("MK_FPS"));
        // Rounds 90 ms up to whole steps: the product is a multiple of 10, so 998 is enough to
        // lift any remainder. 30 fps gives 3698 / 1000 = 3, 60 gives 6 and 240 gives 22; from 334
        // fps on the cap of 30 holds. 64 bits keep a huge MK_FPS from overflowing.
        const int64_t steps = (static_cast<int64_t>(c.delay_rate) * 90 + 998) / 1000;
        c.delay_steps = steps < kMostDelay ? static_cast<int>(steps) : kMostDelay;
    }

    // Without a host or join request the result carries the file's port, not the one from
    // MK_NET_PORT.
    c.port = c.file_port;
    if (!request || !request[0]) return c;
    if (std::strncmp(request, "host", 4) == 0) {
        if (request[4] == ':' && port_in_range(number(request + 5))) port = number(request + 5);
        c.request = net_request_kind::host;
        c.port = port;
    } else if (std::strncmp(request, "join:", 5) == 0) {
        char rest[kAddressChars + 1];
        copy_text(rest, sizeof(rest), request + 5, std::strlen(request + 5));
        // The last colon splits address and port: "join:name:7000" gives "name" and 7000. The text
        // is cut there even when the number is out of range, and the port found earlier then
        // stays.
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

namespace {

// Switches read once per process (tests read them again).
struct net_switches {
    bool read = false;
    char bind[64] = {};
    bool bind_set = false;
    int drop_percent = 0;
    bool packet_log = false;
};
net_switches s_switches;  // not per player

// The first call reads the environment and later ones return the stored values, so a variable
// changed afterwards has no effect until the test reset clears `read`.
const net_switches& switches() {
    if (!s_switches.read) {
        s_switches = net_switches{};
        if (const char* v = mk_getenv("MK_NET_BIND"); v && v[0]) {
            copy_text(s_switches.bind, sizeof(s_switches.bind), v, std::strlen(v));
            s_switches.bind_set = true;
        }
        s_switches.drop_percent = number(mk_getenv("MK_NET_DROP"));
        s_switches.packet_log = mk_getenv("MK_NET_PKTLOG") != nullptr;
        s_switches.read = true;
    }
    return s_switches;
}

// Marked closed before it closes: an end of the process on another thread
// sends nothing through a handle on its way out.
void close_socket(net_state& n) {
    const plat_udp socket = net_sock(n);
    net_sock_set(n, kPlatUdpClosed);
    if (socket != kPlatUdpClosed) plat_udp_close(socket);
}

// Only the flags are cleared; the addresses stay in s_peer. Both start calls run this so that no
// peer of an earlier game is sent packets of the new one.
void clear_present(net_state& n) {
    for (int slot = 0; slot < kNetPlayers; slot++) net_present_set(n, slot, 0);
}

const char* lobby_tail(const net_state& n) { return n.s_lobby ? " -- the lobby" : ""; }

// MK_NET_PKTLOG: datagrams counted by kind, one line of the counts every 3001 ms.
void packet_log(net_state& n, const uint8_t* d, int length) {
    // The kind is byte 5, hence the minimum of six bytes. The counts are not cleared after a line
    // is printed, so each line shows running totals.
    if (length >= 6 && d[5] < 16) n.s_pktlog_in[d[5]]++;
    const uint32_t now = static_cast<uint32_t>(mk_tick_ms());
    // The unsigned difference stays right when the 32-bit tick count wraps.
    if (now - n.s_pktlog_t < 3001) return;
    n.s_pktlog_t = now;
    char line[256];
    int at = std::snprintf(line, sizeof(line), "[NETPKT] role %d lobby %d screen in:", n.s_role, n.s_lobby);
    for (int kind = 0; kind < 12 && at >= 0 && at < static_cast<int>(sizeof(line)); kind++)
        at += std::snprintf(line + at, sizeof(line) - static_cast<size_t>(at), " %u", n.s_pktlog_in[kind]);
    mk_dbg("%s\n", line);
}

}  // namespace

void net_switches_reset_for_tests() {
    s_switches = net_switches{};
}

void note(const char* title, const char* text) {
    net_state& n = net_live();
    n.game.banner(title, text);
    // A sum that wraps to exactly 0 is stored as 1, so the deadline of a timed banner is never
    // zero.
    const uint32_t until = static_cast<uint32_t>(mk_tick_ms()) + 5000u;
    n.s_ban_until = until ? until : 1;
}

namespace {

constexpr size_t kMostIniBytes = 64 * 1024;

// online.ini from the working folder, null terminated; empty when there is none.
// A longer file is read to its first 64 KB (its lines are a few dozen bytes).
std::string read_online_ini(bool* found) {
    std::string text;
    *found = false;
    std::FILE* f = std::fopen("online.ini", "rb");
    if (!f) return text;
    *found = true;
    char chunk[4096];
    size_t got = 0;
    // Each append is limited to the room left, so a file of 70000 bytes gives exactly 65536.
    while (text.size() < kMostIniBytes && (got = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
        text.append(chunk, got < kMostIniBytes - text.size() ? got : kMostIniBytes - text.size());
    std::fclose(f);
    // A stray zero byte ends the text as the line reader would stop there.
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The settings in force, then the start request.
void apply_config(net_state& n, const net_config& c) {
    copy_text(n.s_host_addr, sizeof(n.s_host_addr), c.address, std::strlen(c.address));
    n.s_port = c.file_port;
    n.s_want_slot = c.want_slot;
    n.s_my_hero = c.hero;
    // Only the bytes that MK_NET_SETTINGS supplied are replaced; the rest keep what the state
    // held.
    std::memcpy(n.s_settings.b, c.settings.b, static_cast<size_t>(c.settings_bytes));
    n.s_lobby = c.lobby;
    n.s_lobby_page = c.lobby_page;
    n.s_post_wait = c.post_wait;
    if (c.note[0]) {
        n.game.banner(c.note, "");
        const uint32_t until = static_cast<uint32_t>(mk_tick_ms()) + 8000u;
        n.s_ban_until = until ? until : 1;
    }
    // Must precede the start calls, since net_start_host reports this delay. A joiner's value
    // lasts until the first WELCOME replaces it.
    n.s_delay = c.delay_steps;
    if (c.save_file[0]) net_save_read_file(c.save_file);
    if (c.delay_rate) mk_dbg("[NET] %d steps of delay (about 90 ms at %d fps)\n", c.delay_steps, c.delay_rate);

    if (c.request == net_request_kind::host) {
        n.s_port = c.port;
        // In lobby mode a successful start ends here too, without the waiting banner and the
        // n.game.online() call. The banner counts from n.s_np because net_start_host may have
        // replaced the number asked for.
        if (!net_start_host(c.port, c.players) || n.s_lobby) return;
        char title[64];
        std::snprintf(title, sizeof(title), "ONLINE: waiting for the other %d player%s", n.s_np - 1,
                      n.s_np >= 3 ? "s" : "");
        note(title, "");
    } else if (c.request == net_request_kind::join) {
        copy_text(n.s_host_addr, sizeof(n.s_host_addr), c.join_address, std::strlen(c.join_address));
        n.s_port = c.port;
        if (!net_start_join(c.join_address, c.port) || n.s_lobby) return;
    } else {
        return;  // no request, or one that opens nothing ("off")
    }
    n.game.online();
}

}  // namespace

void mk_net_init() {
    net_state& n = net_live();
    if (n.s_init_ran) return;
    n.s_init_ran = 1;
    // The notice can be registered before a socket exists, because mk_net_bye returns at once
    // while the role is 0.
    mk_exit_notice_add(mk_net_bye);
    bool found = false;
    const std::string ini = read_online_ini(&found);
    apply_config(n, net_config_read(mk_getenv, found ? ini.c_str() : nullptr));
}

// Overwrites the stored handle without closing an earlier one, so callers run close_socket first.
// The host needs its known port; a joiner passes 0, as any free port will do for the side that
// speaks first.
int net_open(int port) {
    net_state& n = net_live();
    const net_switches& sw = switches();
    net_sock_set(n, plat_udp_open(sw.bind_set ? sw.bind : nullptr, port));
    if (net_sock(n) == kPlatUdpClosed) {
        mk_dbg("[NET] can't use port %d\n", port);
        return 0;
    }
    return 1;
}

int net_start_host(int port, int players) {
    net_state& n = net_live();
    close_socket(n);
    clear_present(n);
    if (!net_open(port)) {
        note("ONLINE: that port is in use", "");
        return 0;
    }
    n.s_role = 1;
    n.s_me = 0;
    // A count outside 2 to 4 is replaced by the co-op mode's own number of players.
    if (players < 2 || players > 4) players = mk_coop_nplayers();
    n.s_np = players;
    n.s_welcomed = 1;
    uint32_t seed = (static_cast<uint32_t>(mk_tick_ms()) * 0x9E3779B1u) ^ 0x5EEDu;
    // Base 0 lets the seed be written in decimal, as 0x hexadecimal, or in octal with a leading 0.
    if (const char* v = mk_getenv("MK_NET_SEED")) seed = static_cast<uint32_t>(std::strtoul(v, nullptr, 0));
    n.s_seed = seed;
    n.mk_net_seed_v = seed;
    mk_dbg("[NET] hosting on port %d for %d players (%d steps of delay)%s\n", port, n.s_np, n.s_delay, lobby_tail(n));
    return 1;
}

int net_start_join(const char* address, int port) {
    net_state& n = net_live();
    close_socket(n);
    clear_present(n);
    if (!net_open(0)) return 0;
    // The role and s_welcomed change only once the host's address is known, so a failed join
    // leaves both as they were and closes the socket it opened.
    plat_udp_addr host{};
    if (!address || !n.transport.resolve(address, port, &host)) {
        mk_dbg("[NET] can't find the host '%s'\n", address ? address : "");
        note("ONLINE: can't find that address", address ? address : "");
        close_socket(n);
        return 0;
    }
    std::memset(n.s_peer[0], 0, sizeof(n.s_peer[0]));
    std::memcpy(n.s_peer[0], host.data, sizeof(n.s_peer[0]));
    n.s_peer_len[0] = host.len;
    // Slot 0 is the host on a joiner's side. It is marked present only after its address is
    // complete, because net_send_to goes by this flag.
    net_present_set(n, 0, 1);
    n.s_role = 2;
    // Cleared so that the next WELCOME sets this player's slot, delay and seed.
    n.s_welcomed = 0;
    mk_dbg("[NET] joining %s port %d%s\n", address, port, lobby_tail(n));
    return 1;
}

void net_send_to(int slot, const uint8_t* bytes, int length) {
    net_state& n = net_live();
    if (slot < 0 || slot >= kNetPlayers || !net_present(n, slot)) return;
    // The handle is read once, so the test and the send use the same value even if the stored one
    // changes in between.
    const plat_udp socket = net_sock(n);
    if (socket == kPlatUdpClosed) return;
    plat_udp_addr to{};
    std::memcpy(to.data, n.s_peer[slot], sizeof(to.data));
    to.len = n.s_peer_len[slot];
    n.transport.send(socket, bytes, length, to);  // a failed send is covered by the next one
}

void mk_net_bye() {
    net_state& n = net_live();
    // Nothing is sent without a role or an open socket. The socket and the state stay as they are:
    // this only tells the others, the host every present slot and a joiner the host.
    if (n.s_role == 0 || net_sock(n) == kPlatUdpClosed) return;
    const net_packet bye = net_build_bye(n);
    if (n.s_role == 1) {
        for (int slot = 1; slot < kNetPlayers; slot++) net_send_to(slot, bye.bytes, bye.length);
    } else {
        net_send_to(0, bye.bytes, bye.length);
    }
}

void net_pump() {
    net_state& n = net_live();
    uint8_t buffer[kNetRecvBytes];
    const int drop = switches().drop_percent;
    // At most 256 receives a call, so a flood cannot hold up the caller for good. The socket is
    // tested each turn, which ends the loop if handling a packet closed it.
    for (int i = 0; i < 256 && net_sock(n) != kPlatUdpClosed; i++) {
        plat_udp_addr from{};
        const int got = n.transport.recv(net_sock(n), buffer, sizeof(buffer), &from);
        if (got == PLAT_UDP_NOTHING) break;
        // Another receive error costs one turn, and the datagrams waiting behind it are still
        // read.
        if (got < 0) continue;
        // An empty datagram is refused as too short; only "nothing waiting" ends the loop.
        if (drop > 0) {
            n.s_drop_r = n.s_drop_r * 1103515245u + 12345u;
            // The higher bits are used because the low bits of such a generator repeat quickly.
            // With MK_NET_DROP at 25 the results 0 to 24 of 0 to 99 are dropped, before the packet
            // log counts them.
            if (static_cast<int>((n.s_drop_r >> 16) % 100u) < drop) continue;
        }
        if (switches().packet_log) packet_log(n, buffer, got);
        on_packet(buffer, got, from);
    }
}

namespace {

constexpr uint32_t kTakeoverSilenceMs = 1500;

// HELLO refusals logged per process.
std::atomic<int> s_hello_refusals_logged{0};  // not per player

plat_udp_addr slot_addr(const net_state& n, int slot) {
    plat_udp_addr a{};
    std::memcpy(a.data, n.s_peer[slot], sizeof(a.data));
    a.len = n.s_peer_len[slot];
    return a;
}

// The slot is absent while its address changes (an exit notice on another
// thread skips it rather than read half an address).
void record_slot(net_state& n, int slot, const plat_udp_addr& source) {
    net_present_set(n, slot, 0);
    std::memcpy(n.s_peer[slot], source.data, sizeof(n.s_peer[slot]));
    n.s_peer_len[slot] = source.len;
    n.s_peer_step[slot] = 0;  // known again from his next frame packet
    net_present_set(n, slot, 1);
}

// Ports are left out of the comparison. If either address is not IPv4 the answer is false, so a
// slot is then not handed back on this ground.
bool same_ipv4(const plat_udp_addr& a, const plat_udp_addr& b) {
    uint32_t x = 0, y = 0;
    return plat_udp_addr_ipv4(a, &x, nullptr) && plat_udp_addr_ipv4(b, &y, nullptr) && x == y;
}

// Keeps loops over the slots inside the peer arrays, whatever player count the state holds.
int players_in_table(const net_state& n) { return n.s_np < kNetPlayers ? n.s_np : kNetPlayers; }

void send_welcome(net_state& n, int slot) {
    const net_packet w = net_build_welcome(n, slot);
    net_send_to(slot, w.bytes, w.length);
}

// A slot whose player left or was lost during a game is his: it goes back
// only to the address it had (from any port, as a relaunched joiner comes),
// and not while the host steps once he proved too far behind to catch up.
bool kept_for_its_player(const net_state& n, int slot, const plat_udp_addr& source) {
    const uint32_t bit = 1u << slot;
    if (n.s_lobby || !(n.s_gone_mask & bit)) return false;
    // The old address is still there to compare with, because a BYE clears only the present flag.
    return !same_ipv4(source, slot_addr(n, slot)) || (n.s_active && (n.s_out_of_reach & bit));
}

// The address recorded for a slot of this game that is present, or whose
// player left or was lost: the socket of a process that played this level.
bool socket_of_a_slot(const net_state& n, const plat_udp_addr& source) {
    for (int s = 1; s < players_in_table(n); s++)
        if ((net_present(n, s) || (n.s_gone_mask & (1u << s))) && plat_udp_addr_same(source, slot_addr(n, s)))
            return true;
    return false;
}

// While the lockstep runs only a process that played the level from its
// start can step in it (no game state is ever sent): a player started
// again (his process has a socket of its own) or a newcomer gets no slot,
// and is told why. The host says so once a meeting for each slot.
void refuse_running_level(net_state& n, int asked, const plat_udp_addr& source) {
    // The answer goes straight to the source address, since net_send_to needs a slot and this
    // sender has none.
    const plat_udp socket = net_sock(n);
    if (socket != kPlatUdpClosed) {
        const net_packet p = net_build_level_running(n);
        n.transport.send(socket, p.bytes, p.length, source);
    }
    const bool of_this_game = asked >= 1 && asked < players_in_table(n) &&
                              (net_present(n, asked) || (n.s_gone_mask & (1u << asked)));
    // Slot 0 is the host's own, so its bit can stand for all senders who are not of this game.
    // Player 3 has slot 2 and bit 4. The bit holds back only the log line and the banner; the
    // answer above goes out each time.
    const int slot = of_this_game ? asked : 0;
    const uint32_t bit = 1u << slot;
    if (n.s_level_running_said & bit) return;
    n.s_level_running_said |= bit;
    char title[80];
    if (slot) {
        mk_dbg("[NET] player %d started again: the running level cannot be rejoined -- he can come back once it is "
               "over\n",
               slot + 1);
        std::snprintf(title, sizeof(title), "ONLINE: player %d cannot rejoin the running level", slot + 1);
    } else {
        mk_dbg("[NET] a player came: the running level cannot be joined -- he can come once it is over\n");
        std::snprintf(title, sizeof(title), "ONLINE: a player cannot join the running level");
    }
    note(title, "He can come back once this level is over");
}

// Slot assignment: the sender's present slot, the slot it asks for, or the
// first free one. A present slot silent for a while is taken back only from
// the address recorded for it (a relaunched joiner comes from a new port).
void hello(net_state& n, const uint8_t* d, int length, const plat_udp_addr& source) {
    const uint32_t now = static_cast<uint32_t>(mk_tick_ms());
    // -1 means no slot was asked for; the slot and the hero byte after it are read only from a
    // HELLO of 14 bytes or more.
    const int asked = length >= 14 ? d[12] : -1;
    if (n.s_active && !n.s_lobby && !socket_of_a_slot(n, source)) {
        refuse_running_level(n, asked, source);
        return;
    }
    int slot = -1;
    // The address and port must both match. A joiner who repeats his HELLO thus keeps his slot,
    // whatever slot he asks for.
    for (int s = 1; s < kNetPlayers && slot < 0; s++)
        if (net_present(n, s) && plat_udp_addr_same(source, slot_addr(n, s))) slot = s;
    // A joiner out of play says it is alive by HELLO; while the lockstep
    // runs that is no sign of his steps (his silence there still loses him).
    const bool stamp = slot < 0 || !n.s_active;
    if (slot < 0 && asked >= 1 && asked < players_in_table(n) && !kept_for_its_player(n, asked, source)) {
        const bool free = !net_present(n, asked) || (n.s_gone_mask & (1u << asked));
        // A sender seen 1000 ms ago still holds his slot; after 1501 ms it can be taken from the
        // same IPv4 address with a new port.
        const bool silent = now - n.s_peer_seen[asked] > kTakeoverSilenceMs;
        if (free || (silent && same_ipv4(source, slot_addr(n, asked)))) {
            slot = asked;
            record_slot(n, slot, source);
            // Tests the gone bit, so it must come before the next line clears it. Only a return
            // during a running lockstep is recorded.
            if (n.s_active && (n.s_gone_mask & (1u << slot))) n.s_taken_back |= 1u << slot;
            n.s_gone_mask &= ~(1u << slot);
            mk_dbg("[NET] player %d back\n", slot + 1);
        }
    }
    if (slot < 0 && n.s_np >= 2) {
        // Slot 0 belongs to the host, so the search starts at 1. A slot kept for a player who left
        // is passed over even though it is not present.
        for (int s = 1; s < players_in_table(n) && slot < 0; s++)
            if (!net_present(n, s) && !kept_for_its_player(n, s, source)) slot = s;
        if (slot > 0) {
            record_slot(n, slot, source);
            if (n.s_active && (n.s_gone_mask & (1u << slot))) n.s_taken_back |= 1u << slot;
            n.s_gone_mask &= ~(1u << slot);  // a slot taken is played again
            mk_dbg("[NET] player %d joined\n", slot + 1);
            char title[64];
            std::snprintf(title, sizeof(title), "ONLINE: player %d joined", slot + 1);
            note(title, "");
        }
    }
    if (slot < 0) {
        // fetch_add returns the count before the addition, so the first five refusals are logged
        // and the later ones are silent.
        if (s_hello_refusals_logged.fetch_add(1, std::memory_order_relaxed) < 5) {
            const bool named = asked >= 0 && asked < kNetPlayers;
            mk_dbg("[NET] a HELLO not taken (n %d, slot asked %d, players %d, have %d, seen %u ms ago)\n", length,
                   asked, n.s_np, named ? net_present(n, asked) : -1, named ? now - n.s_peer_seen[asked] : 0u);
        }
        return;
    }
    if (stamp) n.s_peer_seen[slot] = now;
    if (length >= 14) n.s_lb_hero[slot] = d[13];
    // A 16-byte HELLO carries the lobby flags as LOBBY does.
    if (length >= 16) {
        n.s_lb_ready[slot] = d[14];
        n.s_lb_saveok[slot] = d[15];
    }
    // Each HELLO that has a slot is answered, so a lost WELCOME is made good by the joiner's next
    // HELLO.
    send_welcome(n, slot);
}

// No length is passed, so the caller must have checked that the datagram reaches the end of the
// settings, which start at byte 20.
void welcome(net_state& n, const uint8_t* d) {
    // Setting the lowest bit keeps the time from being 0, at the cost of at most 1 ms.
    n.s_host_oop_t = static_cast<uint32_t>(mk_tick_ms()) | 1u;
    std::memcpy(n.s_settings.b, d + 20, sizeof(n.s_settings.b));
    n.s_np = d[13];
    if (n.s_welcomed) return;  // the first WELCOME fixes slot, delay and seed
    n.s_me = d[12];
    n.s_delay = d[14];
    // The seed is little-endian: bytes 01 02 00 00 give 1 + 2 * 256 = 513.
    n.s_seed = static_cast<uint32_t>(d[16]) | static_cast<uint32_t>(d[17]) << 8 | static_cast<uint32_t>(d[18]) << 16 |
               static_cast<uint32_t>(d[19]) << 24;
    n.mk_net_seed_v = n.s_seed;
    n.s_welcomed = 1;
    mk_dbg("[NET] in the host's game: player %d of %d, %d steps of delay\n", n.s_me + 1, n.s_np, n.s_delay);
    char title[64];
    std::snprintf(title, sizeof(title), "ONLINE: connected -- you are player %d of %d", n.s_me + 1, n.s_np);
    note(title, "");
}

}  // namespace

// The caller must have checked the packet's header and its length for the kind. HELLO does not use
// `slot`, as it finds one itself; for READY, LOBBY and BYE on the host it must be the sender's
// valid slot, since it is used as an index or a shift. With role 0 nothing happens.
void net_packet_effects(const uint8_t* d, int length, int slot, const plat_udp_addr& source) {
    net_state& n = net_live();
    const net_kind kind = static_cast<net_kind>(d[5]);
    if (n.s_role == 1) {
        switch (kind) {
            case net_kind::HELLO: hello(n, d, length, source); break;
            case net_kind::READY: {
                n.s_ready_mask |= 1u << slot;
                // A READY during a running lockstep is answered with START again, which covers a
                // START lost on its way to this player.
                if (n.s_active) {
                    const net_packet start = net_build_start(n);
                    net_send_to(slot, start.bytes, start.length);
                }
                break;
            }
            case net_kind::LOBBY:
                // A shorter packet leaves the fields it does not carry at their last values.
                if (length >= 14) n.s_lb_hero[slot] = d[13];
                if (length >= 16) {
                    n.s_lb_ready[slot] = d[14];
                    n.s_lb_saveok[slot] = d[15];
                }
                break;
            case net_kind::BYE: {
                mk_dbg("[NET] player %d left\n", slot + 1);
                net_present_set(n, slot, 0);
                // The gone bit with the address left in s_peer is what lets hello() keep the slot
                // for this player outside the lobby.
                n.s_gone_mask |= 1u << slot;
                char title[64];
                std::snprintf(title, sizeof(title), "ONLINE: player %d left the game", slot + 1);
                note(title, "");
                break;
            }
            case net_kind::CHAT: chat_recv(d, length, 0); break;
            case net_kind::UPGRADES: net_upgrades_in(d, length); break;
            default: break;
        }
    } else if (n.s_role == 2) {
        switch (kind) {
            case net_kind::WELCOME: welcome(n, d); break;
            case net_kind::START:
                for (int i = 0; i < kNetClockWords; i++) {
                    // The words are little-endian from byte 12 on, four bytes each, so word 2
                    // starts at byte 20.
                    const uint8_t* w = d + 12 + 4 * i;
                    n.s_clk[i] = static_cast<uint32_t>(w[0]) | static_cast<uint32_t>(w[1]) << 8 |
                                 static_cast<uint32_t>(w[2]) << 16 | static_cast<uint32_t>(w[3]) << 24;
                }
                // On a joiner, bit 1 records that the host's START has come; it is set after the
                // clock words are stored, so they are complete by then.
                n.s_ready_mask |= 2u;
                break;
            case net_kind::BYE:
                mk_dbg("[NET] the host closed the game\n");
                // Only a flag is raised here; the socket and the role stay as they are.
                n.s_host_gone = 1;
                break;
            case net_kind::CHAT: chat_recv(d, length, 1); break;
            case net_kind::SAVE: net_save_chunk_in(d, length); break;
            case net_kind::LEVEL_RUNNING:
                // Set only from 0, so a repeated packet does not overwrite another nonzero value
                // already there.
                if (!n.s_level_running) n.s_level_running = 1;
                break;
            default: break;
        }
    }
}
