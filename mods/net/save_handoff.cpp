/*
 * Carries the host's save to the joiners and puts it into a game. The host copies its progress
 * into the record's s_save and sends it in chunks until the joiners report it whole;
 * net_save_chunk_in gathers the chunks on the other side. write_save_file stores the block on
 * disk, net_save_read_file loads such a file, and net_save_frame puts it into the game until the
 * first step. A joiner's upgrades travel the other way, to the host.
 */
#include "mods/net/save_handoff.h"

#include <cstdio>
#include <cstring>

#include "mods/net/lobby.h"
#include "mods/net/net_connection.h"
#include "mods/net/net_packets.h"
#include "mods/net/net_plug_ins.h"
#include "platform/settings_files.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace {

constexpr const char* kSaveFile = "online_save.bin";
// One pass sleeps 20 times 5 ms, so the chunks go out again after about 100 ms at the earliest.
constexpr int kPumpsPerPass = 20, kPumpSleepMs = 5;
constexpr int kUpgradeSends = 4;

uint32_t now_ms() { return static_cast<uint32_t>(mk_tick_ms()); }

// Chunk k covers bytes 1024 k to 1024 k + 1023; the last has what is left.
uint32_t chunk_bytes(uint32_t offset) {
    // The offset must lie below kNetSaveBytes, or the unsigned subtraction wraps and a full chunk
    // is returned.
    const uint32_t left = static_cast<uint32_t>(kNetSaveBytes) - offset;
    return left < kNetSaveChunkBytes ? left : kNetSaveChunkBytes;
}

void send_chunks(net_state& n) {
    if (net_sock(n) == kPlatUdpClosed) return;
    // Each pass sends the whole save again, since a joiner reports only the complete save and not
    // single chunks.
    for (int k = 0; k < kNetSaveChunks; k++) {
        const net_packet p = net_build_save(n, static_cast<uint32_t>(k * kNetSaveChunkBytes));
        for (int slot = 1; slot < kNetPlayers; slot++) net_send_to(slot, p.bytes, p.length);
    }
}

void welcome_joiners(net_state& n) {
    for (int slot = 1; slot < kNetPlayers; slot++) {
        const net_packet w = net_build_welcome(n, slot);
        net_send_to(slot, w.bytes, w.length);
    }
}

// Every present joiner of the game's player count reports the whole save
// (slots that left do not hold the hand-off up).
bool every_joiner_holds(const net_state& n) {
    // With fewer than two players there is nobody to wait for.
    if (n.s_settings.b[1] < 2) return true;
    const int players = settings_player_count();
    for (int slot = 1; slot < players; slot++)
        if (net_present(n, slot) && !n.s_lb_saveok[slot]) return false;
    return true;
}

}  // namespace

void mk_net_save_get(void* buffer, uint32_t address, uint32_t count) {
    if (count == 0) return;
    vavodo_copy_out(buffer, address, count);
}

void mk_net_save_put(const void* buffer, uint32_t address, uint32_t count) {
    if (count == 0) return;
    vavodo_copy_in(address, buffer, count);
}

void net_save_take_from_game() {
    net_state& n = net_live();
    n.game.progress_get(n.s_save);
    n.s_save_ok = 1;
}

// Makes at least one pass, and returns 1 when every present joiner holds the save, 0 when the time
// ran out.
int net_save_send_until_held(int* passes) {
    net_state& n = net_live();
    const uint32_t from = now_ms();
    int made = 0;
    bool held = false;
    for (;;) {
        send_chunks(n);
        welcome_joiners(n);
        for (int i = 0; i < kPumpsPerPass; i++) {
            net_pump();
            n.game.sleep(kPumpSleepMs);
        }
        made++;
        held = every_joiner_holds(n);
        // The unsigned difference stays right when the millisecond count wraps: from 0xFFFFFFF0 to
        // 0x10 is 32 ms.
        if (held || now_ms() - from >= kNetSaveWaitMs) break;
    }
    if (passes) *passes = made;
    return held ? 1 : 0;
}

// Returns 0 when no complete save is held, so a partly received block never replaces the file, and
// also when the write fails.
int write_save_file() {
    const net_state& n = net_live();
    if (!n.s_save_ok) return 0;
    return plat_file_write_replace(kSaveFile, n.s_save, kNetSaveBytes) ? 1 : 0;
}

void net_save_chunk_in(const uint8_t* d, int length) {
    net_state& n = net_live();
    if (length < 22) return;
    // Little-endian: bytes 00 04 00 00 give offset 1024, which is chunk 1. The chunk's length
    // follows at 16, its data at 22.
    const uint32_t offset = static_cast<uint32_t>(d[12]) | static_cast<uint32_t>(d[13]) << 8 |
                            static_cast<uint32_t>(d[14]) << 16 | static_cast<uint32_t>(d[15]) << 24;
    const uint32_t bytes = d[16] | static_cast<uint32_t>(d[17]) << 8;
    // Must come before chunk_bytes and the copy: both rely on an offset inside the save.
    if (offset % kNetSaveChunkBytes != 0 || offset >= static_cast<uint32_t>(kNetSaveBytes)) return;
    // Only a whole chunk counts as held: a shorter one would mark bytes as
    // the host's that never came.
    if (bytes != chunk_bytes(offset) || 22 + bytes > static_cast<uint32_t>(length)) return;
    // A repeated chunk lands in the same place, so duplicates and any order of arrival do no harm.
    std::memcpy(n.s_save + offset, d + 22, bytes);
    n.s_save_have[offset / kNetSaveChunkBytes] = 1;
    for (uint8_t have : n.s_save_have)
        if (!have) return;
    if (n.s_save_ok) return;
    n.s_save_ok = 1;
    mk_dbg("[NET] the host's save is here\n");
}

void net_upgrades_in(const uint8_t* d, int length) {
    net_state& n = net_live();
    // The hero number is 1 to 4; the progress record starts at byte 13, with the upgrade table
    // right behind it.
    if (length < kNetUpgradesBytes || d[12] < 1 || d[12] > 4) return;
    n.game.upgrades(d[12], d + 13, d + 13 + kNetHeroProgressBytes);
}

void net_save_take_file_bytes(const uint8_t* bytes, int count) {
    net_state& n = net_live();
    // Any other size leaves s_save as it was and turns the apply off.
    const bool whole = bytes && count == kNetSaveBytes;
    if (whole) std::memcpy(n.s_save, bytes, kNetSaveBytes);
    n.s_save_apply = whole ? 1 : 0;
    mk_dbg("[NET] the host's save: %s\n", whole ? "read, put in place until the level begins" : "missing");
}

void net_save_read_file(const char* path) {
    uint8_t block[kNetSaveBytes];
    int got = 0;
    // A null or empty path, or a file that does not open, leaves the count at 0 and is reported as
    // missing.
    if (std::FILE* f = path && path[0] ? std::fopen(path, "rb") : nullptr) {
        got = static_cast<int>(std::fread(block, 1, sizeof(block), f));
        std::fclose(f);
    }
    net_save_take_file_bytes(block, got);
}

void net_save_frame() {
    net_state& n = net_live();
    if (!n.s_save_apply) return;
    // From the first step on the game's own copy runs on: a level's progress
    // is never put back to the save the process started with.
    if (n.s_active) {
        n.s_save_apply = 0;
        return;
    }
    n.game.progress_put(n.s_save);
}

void mk_net_p2_upg_send(int hero, uint32_t record, uint32_t upgrades) {
    net_state& n = net_live();
    if (n.s_role != 2) return;
    // Both ranges are checked before either is copied, so nothing is sent from a half-readable
    // pair.
    if (hero < 1 || hero > 4 || !guest_range_mapped(record, kNetHeroProgressBytes) ||
        !guest_range_mapped(upgrades, kNetHeroUpgradeBytes)) {
        mk_dbg("[NET] player 2's upgrades not sent: hero %d's records are not in guest memory\n", hero);
        return;
    }
    uint8_t progress[kNetHeroProgressBytes], table[kNetHeroUpgradeBytes];
    mk_net_save_get(progress, record, sizeof(progress));
    mk_net_save_get(table, upgrades, sizeof(table));
    // Built once, so all the repeats carry the same number; the | 1u keeps it from being 0.
    const net_packet p = net_build_upgrades(n, now_ms() | 1u, static_cast<uint8_t>(hero), progress, table);
    for (int i = 0; i < kUpgradeSends; i++) {
        net_send_to(0, p.bytes, p.length);
        n.game.sleep(5);
    }
    mk_dbg("[NET] player 2's upgrades sent to the host (hero %d)\n", hero);
}

void mk_net_post_wait() {
    net_state& n = net_live();
    if (n.s_role != 2) return;
    // Set before net_relaunch, which writes the settings block into the new process's environment.
    settings_host_save() = 1;
    mk_setenv("MK_NET_NOTE", nullptr);
    mk_dbg("[NET] player 2 ready: waiting for player 1 to choose the mission\n");
    n.s_post_wait = 1;
    // The relaunch to the menu leaves this variable alone, so the new process sees it; a relaunch
    // into the game removes it.
    mk_setenv("MK_NET_POSTWAIT", "1");
    net_relaunch(0);
}
