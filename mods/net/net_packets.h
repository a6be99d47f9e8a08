// The netplay datagrams: the common header, one builder per kind on a stack
// buffer, the two frame windows, and the receive checks that every datagram
// passes before anything acts on it. Peers are untrusted: every field is
// checked against the datagram's length and the receiver's state, and a
// refusal is counted by reason in the record (the wire stays silent).
#pragma once
#include <cstdint>

#include "mods/net/net_state.h"
#include "platform/udp.h"

enum class net_kind : uint8_t {
    HELLO = 1,
    WELCOME,
    READY,
    START,
    FRAMES_ONE,
    FRAMES_ALL,
    BYE,
    LOBBY = 9,
    SAVE,
    CHAT,
    UPGRADES,
    // Host to a joiner who is no process of the running level (started
    // again mid-level, or new): that level cannot be joined. Header only.
    LEVEL_RUNNING
};

// The 12 bytes at the start of every datagram (little-endian on the wire).
struct net_header {
    uint32_t magic;
    uint8_t version;
    uint8_t kind;
    uint8_t sender;   // the sender's slot as it knows it
    uint8_t zero;
    uint32_t meeting; // UPGRADES: the packet id instead
};
static_assert(sizeof(net_header) == 12, "the header is 12 bytes");

constexpr uint32_t kNetMagic = 0x4D4B4E31u;  // bytes 31 4E 4B 4D
constexpr uint8_t kNetVersion = 1;
constexpr int kNetHeaderBytes = 12;
constexpr int kNetRecvBytes = 2048;
constexpr int kNetWindowSteps = 12;
constexpr int kNetChatMax = 60;
constexpr int kNetHeroProgressBytes = 840, kNetHeroUpgradeBytes = 80;
constexpr int kNetUpgradesBytes = 933;
constexpr int kNetSaveChunkBytes = 1024;
// A record is stored only for steps this close to the receiver's own step.
constexpr int kNetStepWindowBelow = 127, kNetStepWindowAbove = 128;

// Why a datagram was refused (the record counts each).
enum class net_refusal : uint8_t {
    too_long,
    too_short,
    magic,
    version,
    kind_for_role,
    stranger,
    sender_slot,
    meeting,
    length,
    step_window,
    welcome_fields,
    chat_author,
    hero_id,
    repeated_id,
    save_range,
    count
};
static_assert(static_cast<int>(net_refusal::count) <= 16, "the record holds 16 counters");
const char* net_refusal_text(net_refusal reason);
uint32_t net_refused(const net_state& n, net_refusal reason);
// Tests only: every reason's first refusal is logged again.
void net_refusal_log_reset_for_tests();

// A datagram being built: the largest is a SAVE chunk.
struct net_packet {
    uint8_t bytes[22 + kNetSaveChunkBytes];
    int length = 0;  // 0: nothing to send
};

// Slot asked, own hero, `ready` and whether the whole save is held.
net_packet net_build_hello(const net_state& n, uint8_t ready);
net_packet net_build_lobby(const net_state& n, uint8_t ready);
net_packet net_build_welcome(const net_state& n, int slot);
net_packet net_build_ready(const net_state& n);
net_packet net_build_start(const net_state& n);
net_packet net_build_bye(const net_state& n);
net_packet net_build_level_running(const net_state& n);
// The joiner's own records from max(0, hi - 11) to hi = step + delay.
net_packet net_build_frames_one(const net_state& n);
// The host's window of complete steps; length 0 when no step is complete.
net_packet net_build_frames_all(const net_state& n);
// The host's complete steps from `first` on (at most 12, up to the first
// incomplete one): for a joiner behind the shared window. Length 0 when
// `first` is not complete.
net_packet net_build_frames_all_from(const net_state& n, uint32_t first);
// The first step a built FRAMES_ALL carries.
uint32_t net_frames_first(const net_packet& p);
// One chunk of the save at `offset` (a multiple of 1024 inside the save).
net_packet net_build_save(const net_state& n, uint32_t offset);
// At most the first 60 bytes of `text`.
net_packet net_build_chat(const net_state& n, int author, uint32_t id, const char* text);
net_packet net_build_upgrades(const net_state& n, uint32_t packet_id, uint8_t hero, const uint8_t* progress,
                              const uint8_t* upgrades);

// The receive checks of one datagram of `length` bytes (its whole length,
// which may exceed what `datagram` holds when above 2048) from `source`; a
// taken one stamps its slot, fills the input ring and goes on to its effects.
// True when taken.
bool on_packet(const uint8_t* datagram, int length, const plat_udp_addr& source);
// What the connection does with a datagram the checks took from player
// `slot` (0 the host; a HELLO's slot is assigned here).
void net_packet_effects(const uint8_t* datagram, int length, int slot, const plat_udp_addr& source);
