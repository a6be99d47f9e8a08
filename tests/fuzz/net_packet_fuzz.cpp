// Fuzz target of the netplay receive checks: the input's first byte chooses
// the receiver and the datagram's source (net_seeds.h), the rest is one
// datagram handed to on_packet in the 2048-byte receive buffer (bit 3: the
// receiver holds its own frame hashes of the steps around its own, so a frame
// packet's hash is compared; bit 4: the receiver is in the lobby, and after
// the datagram its heartbeat, rows and status text run over the settings
// block it now holds; bit 5: the rest is the save file a new process reads
// at start-up, and the frames before and after the first step run). Whatever
// the datagram, the player count, own
// slot and delay stay in range, ring entries are tagged only with steps of
// the step window that map to them, the chat lines stay terminated, a desync
// is reported at most once and only for a step hashed here, the lobby's texts
// stay terminated inside their buffers, the save counts as whole only with
// all five chunks, upgrades reach the game only for heroes 1 to 4, a save
// file is put into the game only when it held exactly 4520 bytes and never
// after the first step, and nothing outside the record is written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "mods/net/lobby.h"
#include "mods/net/net_packets.h"
#include "mods/net/net_plug_ins.h"
#include "mods/net/net_state.h"
#include "mods/net/save_handoff.h"
#include "net_seeds.h"
#include "platform/udp.h"

namespace {

void check(bool ok) {
    if (!ok) abort();
}

constexpr uint32_t kLoopback = 0x7F000001u;
constexpr uint8_t kGuard = 0xA7;

// The record between two guard blocks: a write beside it shows there.
struct Guarded {
    uint8_t before[64];
    net_state n;
    uint8_t after[64];
};

void set_peer(net_state& n, int slot, uint16_t port) {
    const plat_udp_addr a = plat_udp_addr_make(kLoopback, port);
    std::memcpy(n.s_peer[slot], a.data, sizeof(a.data));
    n.s_peer_len[slot] = a.len;
    n.s_have_peer[slot] = 1;
}

// What the record's game port was handed (no guest here).
struct PortCalls {
    int block_writes = 0, block_reads = 0, upgrades = 0, bad_hero = 0;
};
PortCalls s_port;  // not per player

void take_port(net_state& n) {
    s_port = PortCalls{};
    n.game.progress_get = [](uint8_t*) { s_port.block_reads++; };
    n.game.progress_put = [](const uint8_t*) { s_port.block_writes++; };
    n.game.upgrades = [](int hero, const uint8_t* progress, const uint8_t* upgrades) {
        s_port.upgrades++;
        if (hero < 1 || hero > 4 || !progress || !upgrades) s_port.bad_hero++;
    };
    // A joiner's heartbeat may relaunch: nothing starts, and the online game
    // it then leaves gives back no pad hook or overlay of the program's.
    n.game.relaunch = [](int) {};
    n.game.offline = [] {};
}

// The save file as the start-up reads it: at most 4520 bytes of it, then
// frames before the first step (the block put each time, when it was
// whole) and after it (never).
int save_file(const uint8_t* data, size_t size) {
    auto g = std::make_unique<Guarded>();
    std::memset(g->before, kGuard, sizeof(g->before));
    std::memset(g->after, kGuard, sizeof(g->after));
    net_state& n = g->n;
    take_port(n);
    net_bind_thread(&n);
    const int count = size < static_cast<size_t>(kNetSaveBytes) ? static_cast<int>(size) : kNetSaveBytes;
    net_save_take_file_bytes(data, count);
    const bool whole = count == kNetSaveBytes;
    check(n.s_save_apply == (whole ? 1 : 0));
    for (int frame = 0; frame < 3; frame++) net_save_frame();
    check(s_port.block_writes == (whole ? 3 : 0));
    check(!whole || std::memcmp(n.s_save, data, kNetSaveBytes) == 0);
    n.s_active = 1;
    net_save_frame();
    n.s_active = 0;
    net_save_frame();
    check(s_port.block_writes == (whole ? 3 : 0));
    net_bind_thread(nullptr);
    for (uint8_t b : g->before) check(b == kGuard);
    for (uint8_t b : g->after) check(b == kGuard);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if ((data[0] >> 5) & 1) return save_file(data + 1, size - 1);
    auto g = std::make_unique<Guarded>();
    std::memset(g->before, kGuard, sizeof(g->before));
    std::memset(g->after, kGuard, sizeof(g->after));
    net_state& n = g->n;
    n.game.banner = [](const char*, const char*) {};
    n.game.screen = [] { return 5u; };  // no guest here: the front end's screen
    take_port(n);
    const bool lobby = (data[0] >> 4) & 1;
    if (lobby) {
        n.s_lobby = 1;
        n.s_active = 0;
    }
    const bool host = (data[0] & 1) == vavodo_fuzz::kNetHostReceives;
    n.s_entry = vavodo_fuzz::kNetFuzzMeeting;
    n.s_step = vavodo_fuzz::kNetFuzzStep;
    n.s_active = 1;
    n.s_welcomed = 1;
    if (host) {
        n.s_role = 1;
        n.s_np = 4;
        for (int s = 1; s < 4; s++) set_peer(n, s, static_cast<uint16_t>(40000 + s));
    } else {
        n.s_role = 2;
        n.s_np = 3;
        n.s_me = 2;
        set_peer(n, 0, 40000);
    }
    // The report sink counts; nothing is written.
    static int s_reports;  // not per player
    s_reports = 0;
    n.hash.sink = {[] { s_reports++; }, [](const char*) {}, [] {}};
    const bool hashed = (data[0] >> 3) & 1;
    if (hashed)
        for (uint32_t step = vavodo_fuzz::kNetFuzzStep - 20; step <= vavodo_fuzz::kNetFuzzStep + 20; step++) {
            n.s_hash[step & (kNetSteps - 1)] = step * 7u;
            n.s_hash_step[step & (kNetSteps - 1)] = step + 1;
        }
    static const uint16_t kSourcePorts[4] = {0, 40002, 45555, 40003};  // not per player
    const int source_choice = (data[0] >> 1) & 3;
    const uint16_t port = source_choice == 0 ? (host ? 40001 : 40000) : kSourcePorts[source_choice];
    const plat_udp_addr source = plat_udp_addr_make(kLoopback, port);

    std::vector<uint8_t> buffer(kNetRecvBytes, 0);
    const size_t length = size - 1;
    std::memcpy(buffer.data(), data + 1, length < buffer.size() ? length : buffer.size());
    net_bind_thread(&n);
    on_packet(buffer.data(), static_cast<int>(length > 0x7FFFFFFF ? 0x7FFFFFFF : length), source);
    if (lobby) {
        mk_net_lobby_tick_();
        check(n.s_np >= 2 && n.s_np <= 4);
        char text[64];
        for (int row = -1; row <= 7; row++) {
            std::memset(text, kGuard, sizeof(text));
            mk_net_lobby_value(row, text, 40);
            check(std::memchr(text, 0, 40) != nullptr && static_cast<uint8_t>(text[40]) == kGuard);
            check(std::strlen(mk_net_lobby_label(row)) < 20);
        }
        std::vector<char> status(96, static_cast<char>(kGuard));
        mk_net_lobby_status(status.data(), 80);
        check(std::memchr(status.data(), 0, 80) != nullptr && static_cast<uint8_t>(status[80]) == kGuard);
    }
    net_bind_thread(nullptr);

    check(n.s_np >= 2 && n.s_np <= 4);
    check(n.s_me >= 0 && n.s_me < kNetPlayers);
    check(n.s_delay >= 1 && n.s_delay <= 30);
    for (int e = 0; e < kNetSteps; e++)
        for (int p = 0; p < kNetPlayers; p++) {
            const uint32_t tag = n.s_have_step[e][p];
            if (tag == 0) continue;
            const uint32_t step = tag - 1;
            check((step & (kNetSteps - 1)) == static_cast<uint32_t>(e));
            const int64_t d = static_cast<int64_t>(step) - static_cast<int64_t>(n.s_step);
            check(d >= -kNetStepWindowBelow && d <= kNetStepWindowAbove);
        }
    check(s_reports <= 1 && n.s_desync_said == (s_reports ? 1 : 0));
    check(hashed || s_reports == 0);
    for (const char* line : n.s_chat_log) check(std::memchr(line, 0, kNetChatLineBytes) != nullptr);
    bool all_chunks = true;
    for (uint8_t have : n.s_save_have) all_chunks = all_chunks && have == 1;
    check(!n.s_save_ok || all_chunks);
    check(host || s_port.upgrades == 0);
    check(s_port.upgrades <= 1 && s_port.bad_hero == 0);
    check(s_port.block_reads == 0 && s_port.block_writes == 0);
    for (uint8_t b : g->before) check(b == kGuard);
    for (uint8_t b : g->after) check(b == kGuard);
    return 0;
}
