/*
 * Builds the netplay datagrams from the state and checks received ones before acting on them. The
 * builders fill a packet on top of header() and return it without sending it. on_packet works on
 * net_live(): it checks size, magic, version, sender and role, then the fields of the kind, and a
 * failed check ends in refuse(), which counts it. Accepted frame records go into the ring s_in,
 * where s_have_step tells which step a cell holds; the other kinds go on to net_packet_effects.
 * Builders and checks share byte offsets written out by hand, so a layout change has to be made on
 * both sides.
 */
#include "mods/net/net_packets.h"

#include <atomic>
#include <cstring>

#include "mods/net/net_plug_ins.h"
#include "runtime/clock.h"
#include "runtime/env.h"

namespace {

// The first refusal of each reason is logged once per process; the counters
// say the rest, so that a flood keeps the log short.
std::atomic<uint32_t> s_refusal_logged{0};  // not per player

// Low byte first whatever the machine's own order: 0x01020304 goes out as 04 03 02 01. Writing
// single bytes also allows unaligned places such as the chat id at offset 14.
void put32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    at[2] = static_cast<uint8_t>(v >> 16);
    at[3] = static_cast<uint8_t>(v >> 24);
}
// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t get32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

// The first 12 bytes are common to all kinds: magic, version, kind, sender slot, a zero byte, then
// the meeting number s_entry. Clearing the whole buffer first means that bytes a builder leaves
// alone go out as zero, not as stale memory.
net_packet header(const net_state& n, net_kind kind, int length) {
    net_packet p;
    std::memset(p.bytes, 0, sizeof(p.bytes));
    put32(p.bytes, kNetMagic);
    p.bytes[4] = kNetVersion;
    p.bytes[5] = static_cast<uint8_t>(kind);
    p.bytes[6] = static_cast<uint8_t>(n.s_me);
    put32(p.bytes + 8, n.s_entry);
    p.length = length;
    return p;
}

// A record on the wire: its bytes as they lie (little-endian hosts only, as the game's).
void put_record(uint8_t* at, const net_input_record& r) { std::memcpy(at, &r, sizeof(r)); }

// A ring cell is shared by all steps with the same low bits, so the tag decides whose record lies
// there. The tag is step + 1, which lets a zeroed cell mean empty: step 0 is held only once the
// tag is 1. The mask needs kNetSteps to be a power of two.
bool holds(const net_state& n, uint32_t step, int player) {
    return n.s_have_step[step & (kNetSteps - 1)][player] == step + 1;
}

// True once every player in the game has a record for this step. The count is capped so that the
// lookup stays inside the ring's row of players.
bool complete(const net_state& n, uint32_t step) {
    const int players = n.s_np < kNetPlayers ? n.s_np : kNetPlayers;
    for (int p = 0; p < players; p++)
        if (!holds(n, step, p)) return false;
    return true;
}

int clamp_players(int players) { return players < 0 ? 0 : (players > kNetPlayers ? kNetPlayers : players); }

// A stored length outside 1 to the size of the data becomes 0, so the address handed on never
// claims more bytes than it has.
plat_udp_addr peer_addr(const net_state& n, int slot) {
    plat_udp_addr a{};
    const int len = n.s_peer_len[slot];
    a.len = len > 0 && len <= static_cast<int>(sizeof(a.data)) ? len : 0;
    std::memcpy(a.data, n.s_peer[slot], sizeof(a.data));
    return a;
}

// Always returns false, so that a caller can count the refusal and leave in one statement. The
// counter goes up every time, the log line appears only for the first of a reason.
bool refuse(net_state& n, net_refusal reason, const uint8_t* d, int length, const plat_udp_addr& source) {
    const int r = static_cast<int>(reason);
    n.s_refused.by_reason[r]++;
    const uint32_t bit = 1u << r;
    // fetch_or gives back the bits from before the call, so of several callers only the one that
    // found the bit clear writes the line.
    if (!(s_refusal_logged.fetch_or(bit, std::memory_order_relaxed) & bit)) {
        char from[32];
        plat_udp_addr_text(source, from, sizeof(from));
        // The kind is byte 5, readable only from 6 bytes on; -1 stands in the log for a datagram
        // without one.
        const int kind = d && length >= 6 ? d[5] : -1;
        mk_dbg("[NET] refused a datagram: %s (kind %d, %d bytes, from %s)\n", net_refusal_text(reason), kind, length,
               from);
    }
    return false;
}

// A packet of another meeting. From a joiner the host took back while
// stepping it tells that he missed this meeting's start (a joiner back in
// the same meeting sends its number): he cannot catch up with these steps,
// like one whose frames lie below the window.
bool other_meeting(net_state& n, int slot, const uint8_t* d, int length, const plat_udp_addr& source) {
    if (n.s_role == 1 && (n.s_taken_back & (1u << slot))) n.s_out_of_reach |= 1u << slot;
    return refuse(n, net_refusal::meeting, d, length, source);
}

// The step lies close enough to the receiver's own for the ring.
bool in_step_window(const net_state& n, uint32_t step) {
    // Widened to signed 64 bits so that a step behind ours gives a negative distance: step 5
    // against our 10 is -5, where unsigned arithmetic would give 4294967291.
    const int64_t d = static_cast<int64_t>(step) - static_cast<int64_t>(n.s_step);
    return d >= -kNetStepWindowBelow && d <= kNetStepWindowAbove;
}

// A record already held for that very step is kept (a repeat), unless the
// host's: the host's records are the ones every machine applies, also over
// a joiner's own for steps the host filled while he was lost.
void store(net_state& n, uint32_t step, int player, const uint8_t* at, bool hosts) {
    const uint32_t e = step & (kNetSteps - 1);
    if (n.s_have_step[e][player] == step + 1 && !hosts) return;
    std::memcpy(&n.s_in[e][player], at, sizeof(net_input_record));
    // The tag is written with the record: without it holds() would not find the record, or would
    // take it for an older step's.
    n.s_have_step[e][player] = step + 1;
}

// FRAMES_ONE: the sender's own records, each only while wholly inside the datagram.
bool frames_one(net_state& n, const uint8_t* d, int length, int slot, const plat_udp_addr& source) {
    const uint32_t first = get32(d + 12), count = get32(d + 16);
    uint32_t whole = 0;
    // 48 bytes are the 28 before the records plus one record of 20. The count in the datagram is
    // only a claim, cut to what arrived: 100 bytes hold (100 - 28) / 20 = 3 records, even if it
    // says 12.
    if (count > 0 && length >= 48) {
        const uint32_t fit = static_cast<uint32_t>(length - 28) / 20u;
        whole = count < fit ? count : fit;
    }
    // Both ends are checked before anything is stored, so a refused datagram leaves the ring as it
    // was. The last comparison catches a range that wraps past the largest 32-bit step.
    if (whole > 0 && (!in_step_window(n, first) || !in_step_window(n, first + whole - 1) || first + whole - 1 < first)) {
        // A joiner taken back whose newest record lies below the window
        // cannot catch up with the steps the host played without him.
        const int64_t newest = static_cast<int64_t>(first) + whole - 1;
        // Only a range that is too old as a whole counts as out of reach; one that is too far
        // ahead, or reaches partly into the window, is just refused.
        if ((n.s_taken_back & (1u << slot)) && newest < static_cast<int64_t>(n.s_step) - kNetStepWindowBelow)
            n.s_out_of_reach |= 1u << slot;
        return refuse(n, net_refusal::step_window, d, length, source);
    }
    for (uint32_t i = 0; i < whole; i++) store(n, first + i, slot, d + 28 + 20 * i, false);
    if (whole > 0) {
        // The window ends at his step + delay (it starts 11 below that once past 0).
        const uint32_t newest = first + (first > 0 ? static_cast<uint32_t>(kNetWindowSteps - 1) : whole - 1);
        const uint32_t delay = n.s_delay > 0 ? static_cast<uint32_t>(n.s_delay) : 0u;
        const uint32_t his = newest >= delay ? newest - delay : 0u;
        // Kept as step + 1, so 0 can mean that nothing was heard yet. It only grows: a late, older
        // datagram does not set him back.
        if (his + 1 > n.s_peer_step[slot]) n.s_peer_step[slot] = his + 1;
    }
    // Reached also when no records came: the sender's last hash and its step travel in every
    // FRAMES_ONE.
    check_hash(slot, get32(d + 20), get32(d + 24));
    return true;
}

// FRAMES_ALL: groups of p records per step, at most four players stored.
bool frames_all(net_state& n, const uint8_t* d, int length, const plat_udp_addr& source) {
    const uint32_t first = get32(d + 12), count = get32(d + 16), p = d[20];
    // on_packet has already required 36 bytes, so the subtraction cannot go below zero. The
    // product of count and p is taken in 64 bits because both come from the datagram.
    const uint64_t fit = static_cast<uint64_t>(length - 32) / 20u;
    uint64_t records = p == 0 ? 0 : static_cast<uint64_t>(count) * p;
    if (records > fit) records = fit;
    // Rounded up so that a last, cut-off group is covered by the window check too: 10 records in
    // groups of 4 touch 3 steps.
    const uint32_t steps = p == 0 ? 0 : static_cast<uint32_t>((records + p - 1) / p);
    if (steps > 0 && (!in_step_window(n, first) || !in_step_window(n, first + steps - 1) || first + steps - 1 < first))
        return refuse(n, net_refusal::step_window, d, length, source);
    for (uint64_t r = 0; r < records; r++) {
        const uint32_t player = static_cast<uint32_t>(r % p);
        // Surplus players are skipped but still counted in r, since the place of each later record
        // depends on the sender's p.
        if (player >= kNetPlayers) continue;
        store(n, first + static_cast<uint32_t>(r / p), static_cast<int>(player), d + 32 + 20 * r, true);
    }
    check_hash(0, get32(d + 24), get32(d + 28));
    return true;
}

// Role 1 is the host and role 2 a joiner. With any other role, or a kind byte that names no kind,
// the answer is false, so nothing is accepted outside a game.
bool kind_for_role(int role, net_kind kind) {
    switch (kind) {
        case net_kind::HELLO:
        case net_kind::READY:
        case net_kind::FRAMES_ONE:
        case net_kind::LOBBY:
        case net_kind::UPGRADES: return role == 1;
        case net_kind::WELCOME:
        case net_kind::START:
        case net_kind::FRAMES_ALL:
        case net_kind::SAVE:
        case net_kind::LEVEL_RUNNING: return role == 2;
        case net_kind::BYE:
        case net_kind::CHAT: return role == 1 || role == 2;
    }
    return false;
}

}  // namespace

// The texts are picked by the reason's number, so their order has to follow net_refusal; a new
// reason needs its text at the same place.
const char* net_refusal_text(net_refusal reason) {
    static const char* const kText[] = {"too long",        "too short",   "magic",         "version",
                                        "kind for this role", "stranger", "sender slot",   "meeting",
                                        "length",          "step window", "welcome fields", "chat author",
                                        "hero id",         "repeated id", "save range"};  // not per player
    const int r = static_cast<int>(reason);
    return r >= 0 && r < static_cast<int>(net_refusal::count) ? kText[r] : "?";
}

uint32_t net_refused(const net_state& n, net_refusal reason) {
    return n.s_refused.by_reason[static_cast<int>(reason)];
}

// Clears only the marks for lines already logged; the refusal counters keep their values.
void net_refusal_log_reset_for_tests() {
    s_refusal_logged.store(0, std::memory_order_relaxed);
}

net_packet net_build_hello(const net_state& n, uint8_t ready) {
    net_packet p = header(n, net_kind::HELLO, 16);
    // A welcomed joiner asks for the slot it plays (it may have been lost meanwhile).
    const bool playing = n.s_role == 2 && n.s_welcomed && n.s_me >= 1 && n.s_me < kNetPlayers;
    p.bytes[12] = static_cast<uint8_t>(playing ? n.s_me : n.s_want_slot);
    p.bytes[13] = n.s_my_hero;
    p.bytes[14] = ready;
    p.bytes[15] = n.s_save_ok;
    return p;
}

// Same bytes as HELLO with another kind, but received under stricter rules: on_packet takes HELLO
// from any address, LOBBY only from a present slot at its own address.
net_packet net_build_lobby(const net_state& n, uint8_t ready) {
    net_packet p = net_build_hello(n, ready);
    p.bytes[5] = static_cast<uint8_t>(net_kind::LOBBY);
    return p;
}

net_packet net_build_level_running(const net_state& n) { return header(n, net_kind::LEVEL_RUNNING, 12); }

// The ranges have to agree with on_packet's check, or the joiner refuses it: slot 1 to 3 and below
// the player count, 2 to kNetPlayers players, delay 1 to 30.
net_packet net_build_welcome(const net_state& n, int slot) {
    net_packet p = header(n, net_kind::WELCOME, 84);
    p.bytes[12] = static_cast<uint8_t>(slot);
    p.bytes[13] = static_cast<uint8_t>(n.s_np);
    p.bytes[14] = static_cast<uint8_t>(n.s_delay);
    put32(p.bytes + 16, n.s_seed);
    std::memcpy(p.bytes + 20, n.s_settings.b, sizeof(n.s_settings.b));
    return p;
}

net_packet net_build_ready(const net_state& n) { return header(n, net_kind::READY, 12); }
net_packet net_build_bye(const net_state& n) { return header(n, net_kind::BYE, 12); }

net_packet net_build_start(const net_state& n) {
    net_packet p = header(n, net_kind::START, 108);
    for (int i = 0; i < kNetClockWords; i++) put32(p.bytes + 12 + 4 * i, n.s_clk[i]);
    return p;
}

// Sends this machine's own records up to the step + delay, with the older ones of the window
// repeated, so that a lost datagram is made up for by a later one. At step 50 with delay 3 these
// are steps 42 to 53; at step 5 they start at 0.
net_packet net_build_frames_one(const net_state& n) {
    net_packet p = header(n, net_kind::FRAMES_ONE, 28);
    const int me = n.s_me >= 0 && n.s_me < kNetPlayers ? n.s_me : 0;
    const uint32_t hi = n.s_step + static_cast<uint32_t>(n.s_delay);
    const uint32_t first = hi < kNetWindowSteps - 1 ? 0 : hi - (kNetWindowSteps - 1);
    uint32_t count = 0;
    // Stops at the first step not held, because the receiver numbers the records on from first
    // without gaps. With none held the packet is still valid: 28 bytes with the hash.
    for (uint32_t t = first; t <= hi && count < kNetWindowSteps && holds(n, t, me); t++, count++)
        put_record(p.bytes + 28 + 20 * count, n.s_in[t & (kNetSteps - 1)][me]);
    put32(p.bytes + 12, first);
    put32(p.bytes + 16, count);
    put32(p.bytes + 20, n.s_last_hash_step);
    put32(p.bytes + 24, n.s_last_hash);
    p.length = 28 + 20 * static_cast<int>(count);
    return p;
}

namespace {

// Steps first to hi, every one complete, in one FRAMES_ALL.
net_packet frames_all_window(const net_state& n, uint32_t first, uint32_t hi) {
    net_packet p = header(n, net_kind::FRAMES_ALL, 0);
    const int players = clamp_players(n.s_np);
    const uint32_t steps = hi - first + 1;
    int at = 32;
    for (uint32_t t = first; t <= hi; t++)
        for (int q = 0; q < players; q++, at += 20) put_record(p.bytes + at, n.s_in[t & (kNetSteps - 1)][q]);
    put32(p.bytes + 12, first);
    put32(p.bytes + 16, steps);
    p.bytes[20] = static_cast<uint8_t>(players);
    put32(p.bytes + 24, n.s_last_hash_step);
    put32(p.bytes + 28, n.s_last_hash);
    // The length is known only now; header() was given 0 for it.
    p.length = at;
    return p;
}

}  // namespace

// The host's newest window. hi starts at step + delay and walks down past steps still waiting for
// a player's record, but not below lo.
net_packet net_build_frames_all(const net_state& n) {
    const uint32_t lo = n.s_step < kNetWindowSteps ? 0 : n.s_step - (kNetWindowSteps - 1);
    uint32_t hi = n.s_step + static_cast<uint32_t>(n.s_delay);
    while (hi > lo && !complete(n, hi)) hi--;
    // The search may have stopped at lo without success; then there is nothing to send and a blank
    // packet goes back.
    if (!complete(n, hi)) return net_packet{};
    uint32_t first = hi < kNetWindowSteps - 1 ? 0 : hi - (kNetWindowSteps - 1);
    while (first < hi && !complete(n, first)) first++;
    return frames_all_window(n, first, hi);
}

// The same packet from a chosen older step, growing upwards until the window is full, the newest
// step is reached or a step is incomplete. From 30, at step 50 with delay 3, it carries at most 30
// to 41.
net_packet net_build_frames_all_from(const net_state& n, uint32_t first) {
    if (!complete(n, first)) return net_packet{};
    const uint32_t newest = n.s_step + static_cast<uint32_t>(n.s_delay);
    uint32_t hi = first;
    while (hi - first < kNetWindowSteps - 1 && hi < newest && complete(n, hi + 1)) hi++;
    return frames_all_window(n, first, hi);
}

// A packet too short for the field gives 0, which is also a real first step, so the result alone
// does not tell the two apart.
uint32_t net_frames_first(const net_packet& p) { return p.length >= 16 ? get32(p.bytes + 12) : 0; }

net_packet net_build_save(const net_state& n, uint32_t offset) {
    // Offsets lie on chunk borders, as the receiver demands. An offset at or past the end gives a
    // blank packet, which also keeps the subtraction below from wrapping.
    if (offset % kNetSaveChunkBytes != 0 || offset >= static_cast<uint32_t>(kNetSaveBytes)) return net_packet{};
    const uint32_t left = static_cast<uint32_t>(kNetSaveBytes) - offset;
    // Only the last chunk can be shorter. It goes into two bytes because a chunk may exceed 255.
    const uint32_t length = left < kNetSaveChunkBytes ? left : kNetSaveChunkBytes;
    net_packet p = header(n, net_kind::SAVE, 22 + static_cast<int>(length));
    put32(p.bytes + 12, offset);
    p.bytes[16] = static_cast<uint8_t>(length);
    p.bytes[17] = static_cast<uint8_t>(length >> 8);
    std::memcpy(p.bytes + 22, n.s_save + offset, length);
    return p;
}

// The text is cut at kNetChatMax and sent without its terminator; byte 13 carries the length. The
// id has to rise for each author and start above 0, as the receiver refuses any id not above the
// last one.
net_packet net_build_chat(const net_state& n, int author, uint32_t id, const char* text) {
    const size_t length = text ? strnlen(text, kNetChatMax) : 0;
    net_packet p = header(n, net_kind::CHAT, 18 + static_cast<int>(length));
    p.bytes[12] = static_cast<uint8_t>(author);
    p.bytes[13] = static_cast<uint8_t>(length);
    put32(p.bytes + 14, id);
    if (length) std::memcpy(p.bytes + 18, text, length);
    return p;
}

net_packet net_build_upgrades(const net_state& n, uint32_t packet_id, uint8_t hero, const uint8_t* progress,
                              const uint8_t* upgrades) {
    net_packet p = header(n, net_kind::UPGRADES, kNetUpgradesBytes);
    // The packet's own id takes the place of the meeting number, so this kind cannot be compared
    // with s_entry. on_packet uses it to tell a repeat from a new one.
    put32(p.bytes + 8, packet_id);
    p.bytes[12] = hero;
    if (progress) std::memcpy(p.bytes + 13, progress, kNetHeroProgressBytes);
    if (upgrades) std::memcpy(p.bytes + 13 + kNetHeroProgressBytes, upgrades, kNetHeroUpgradeBytes);
    return p;
}

// Returns true only for an accepted datagram. The order matters: each check reads bytes or indexes
// tables that an earlier one has shown to be in range.
bool on_packet(const uint8_t* d, int length, const plat_udp_addr& source) {
    net_state& n = net_live();
    if (length > kNetRecvBytes) return refuse(n, net_refusal::too_long, d, length, source);
    if (!d || length < kNetHeaderBytes) return refuse(n, net_refusal::too_short, d, d ? length : 0, source);
    if (get32(d) != kNetMagic) return refuse(n, net_refusal::magic, d, length, source);
    if (d[4] != kNetVersion) return refuse(n, net_refusal::version, d, length, source);
    const net_kind kind = static_cast<net_kind>(d[5]);
    // For UPGRADES this is the packet's id, not a meeting number.
    const uint32_t meeting = get32(d + 8);

    // Who sent it: on the host a present slot from its own address (HELLO
    // from anyone); on a joiner the host's address.
    int slot = 0;
    if (n.s_role == 1) {
        if (kind != net_kind::HELLO) {
            slot = d[6];
            // The slot is a raw byte from the datagram, so its range is tested before it indexes
            // the peer tables.
            if (slot < 1 || slot >= kNetPlayers || !net_present(n, slot))
                return refuse(n, net_refusal::sender_slot, d, length, source);
            if (!plat_udp_addr_same(source, peer_addr(n, slot)))
                return refuse(n, net_refusal::stranger, d, length, source);
        }
    } else if (n.s_role == 2) {
        // A joiner listens to the host alone; slot stays 0, which is the host's.
        if (!net_present(n, 0) || !plat_udp_addr_same(source, peer_addr(n, 0)))
            return refuse(n, net_refusal::stranger, d, length, source);
    }
    if (!kind_for_role(n.s_role, kind)) return refuse(n, net_refusal::kind_for_role, d, length, source);

    switch (kind) {
        case net_kind::WELCOME: {
            if (length < 84) return refuse(n, net_refusal::length, d, length, source);
            const int to = d[12], players = d[13], delay = d[14];
            // The slot must also exist in the game: with 2 players only slot 1 passes.
            if (to < 1 || to > 3 || players < 2 || players > kNetPlayers || to >= players || delay < 1 || delay > 30)
                return refuse(n, net_refusal::welcome_fields, d, length, source);
            break;
        }
        case net_kind::READY:
            // READY, START and both frame kinds belong to one meeting; a late one from an earlier
            // meeting would otherwise act on the present game.
            if (meeting != n.s_entry) return other_meeting(n, slot, d, length, source);
            break;
        case net_kind::START:
            if (meeting != n.s_entry) return other_meeting(n, slot, d, length, source);
            if (length < 108) return refuse(n, net_refusal::length, d, length, source);
            break;
        case net_kind::FRAMES_ONE:
            if (meeting != n.s_entry) return other_meeting(n, slot, d, length, source);
            if (length < 28) return refuse(n, net_refusal::length, d, length, source);
            break;
        case net_kind::FRAMES_ALL:
            if (meeting != n.s_entry) return other_meeting(n, slot, d, length, source);
            if (length < 36) return refuse(n, net_refusal::length, d, length, source);
            break;
        case net_kind::SAVE: {
            if (length < 22) return refuse(n, net_refusal::length, d, length, source);
            const uint32_t offset = get32(d + 12), chunk = d[16] | static_cast<uint32_t>(d[17]) << 8;
            // The offset is compared first, so that the subtraction for the room left cannot wrap.
            if (offset % kNetSaveChunkBytes != 0 || offset > static_cast<uint32_t>(kNetSaveBytes) ||
                chunk > static_cast<uint32_t>(kNetSaveBytes) - offset)
                return refuse(n, net_refusal::save_range, d, length, source);
            if (chunk + 22 > static_cast<uint32_t>(length)) return refuse(n, net_refusal::length, d, length, source);
            break;
        }
        case net_kind::CHAT: {
            if (length < 18) return refuse(n, net_refusal::length, d, length, source);
            const int author = d[12];
            // The host takes a joiner's line only under the joiner's own slot.
            if (author > 3 || (n.s_role == 1 && author != slot))
                return refuse(n, net_refusal::chat_author, d, length, source);
            // The text must lie wholly inside the datagram: 17 characters need 35 bytes.
            if (d[13] > kNetChatMax || d[13] + 18 > length) return refuse(n, net_refusal::length, d, length, source);
            // A repeat of a line already shown, or one older than the newest:
            // refused before it counts as a sign of life.
            if (get32(d + 14) <= n.s_chat_last[author]) return refuse(n, net_refusal::repeated_id, d, length, source);
            break;
        }
        case net_kind::UPGRADES: {
            // Only player 2's machine sends his upgrades after a level.
            if (slot != 1) return refuse(n, net_refusal::sender_slot, d, length, source);
            if (length < kNetUpgradesBytes) return refuse(n, net_refusal::length, d, length, source);
            if (d[12] < 1 || d[12] > 4) return refuse(n, net_refusal::hero_id, d, length, source);
            // Only the very last id counts as a repeat; unlike chat, a lower one is accepted.
            if (meeting == n.s_upg_last_id) return refuse(n, net_refusal::repeated_id, d, length, source);
            break;
        }
        default: break;
    }

    // The frame kinds store their records here, and a refused step window leaves before the sender
    // is marked as seen.
    if (kind == net_kind::FRAMES_ONE && !frames_one(n, d, length, slot, source)) return false;
    if (kind == net_kind::FRAMES_ALL && !frames_all(n, d, length, source)) return false;
    if (kind == net_kind::UPGRADES) n.s_upg_last_id = meeting;
    // The slot assignment stamps a HELLO's slot once it has one.
    if (kind != net_kind::HELLO && (n.s_role == 1 || n.s_role == 2))
        n.s_peer_seen[slot] = static_cast<uint32_t>(mk_tick_ms());
    if (kind != net_kind::FRAMES_ONE && kind != net_kind::FRAMES_ALL) net_packet_effects(d, length, slot, source);
    return true;
}
