// Fields of a packet stream (a voice whose packets play through two segment
// lists per hardware voice), shared by the routines that queue, place,
// complete and control its packets.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "guest/dsound/buffer_fields.h"
#include "runtime/vavodo.h"

namespace dsound {

// Stream fields beyond the voice's.
const uint32_t kStreamSettings = 0x88, kStreamControl = 0x8C, kStreamLists = 0x90, kStreamPending = 0xB0,
               kStreamFree = 0xB8, kStreamCompleted = 0xC0, kStreamEntries = 0xC8, kStreamEvents = 0xD8,
               kStreamCurrent = 0x198, kStreamInFlight = 0x19C;
const uint32_t kStreamVtable = 0x001851FC;

// Segment list record k: packet list head, entries written, bytes covered.
const uint32_t kListBytes = 16, kListEntries = 0x08, kListCovered = 0x0C, kListCapacity = 16;

// Packet record: the caller's packet copied at +0x08, bytes placed, status.
const uint32_t kPacketCopy = 0x08, kPacketPlaced = 0x20, kPacketStatus = 0x24;
// The caller's packet: buffer, size, size out, status out, event or context.
const uint32_t kPacketBuffer = 0x00, kPacketSize = 0x04, kPacketSizeOut = 0x08, kPacketStatusOut = 0x0C,
               kPacketEvent = 0x10;
const uint32_t kPacketPending = 0x8000000A, kPacketFlushed = 0x80004004;

// Event slots: 32 bytes each; flags, parameter, due time.
const uint32_t kEventSlotBytes = 32, kEventSlotFlags = 0x08, kEventSlotParameter = 0x14, kEventSlotDue = 0x18,
               kStreamEventKinds = 6;

// Settings fields a stream reads: callback and its context.
const uint32_t kSettingsCallback = 0xBC, kSettingsContext = 0xC0, kSettingsChannels = 0x0E;
// Settings kinds: one packet per list; the same and completions at once.
const uint32_t kKindOnePacket = 0x20000000, kKindDeliverNow = 0x40000000;

// Stream flags beyond the voice's.
const uint16_t kFlagServiceHeld = 0x0020, kFlagStarved = 0x0400, kFlagStopWhenDrained = 0x0800;

const uint32_t kStatusNoVoices = 0x88780032;

inline uint32_t stream_list(uint32_t stream, uint32_t k) { return stream + kStreamLists + kListBytes * k; }
inline uint32_t stream_event(uint32_t stream, uint32_t kind) { return stream + kStreamEvents + kEventSlotBytes * kind; }
inline uint32_t stream_settings(uint32_t stream) { return rd32(stream + kStreamSettings); }
inline bool list_empty(uint32_t head) { return rd32(head) == head; }
inline bool stream_running(uint32_t stream) { return (voice_flags(stream) & 3) == 3; }
// Status byte of notifier k of the stream's range.
inline uint32_t stream_notifier(uint32_t stream, uint32_t k) { return rd32(stream + kVoiceNotifiers) + 16 * k + 15; }

// Appends an entry that is on no list at the tail of `head`.
inline void append_entry(uint32_t head, uint32_t entry) {
    const uint32_t last = rd32(head + 4);
    wr32(entry, head);
    wr32(entry + 4, last);
    wr32(last, entry);
    wr32(head + 4, entry);
}

// Schedule (kind, time, parameter) and cancel (kind) through the stream's
// own virtual slots; eax is the slot's answer.
inline uint32_t stream_schedule(uint32_t stream, uint32_t kind, uint32_t low, uint32_t high, uint32_t parameter,
                                uint32_t return_address) {
    const uint32_t after = g_esp;
    for (uint32_t word : {parameter, high, low, kind}) vavodo_push32(word);
    vavodo_vcall(stream, kSlotScheduleEvent, return_address);
    g_esp = after;
    return g_eax;
}
inline uint32_t stream_cancel(uint32_t stream, uint32_t kind, uint32_t return_address) {
    const uint32_t after = g_esp;
    vavodo_push32(kind);
    vavodo_vcall(stream, kSlotCancelEvent, return_address);
    g_esp = after;
    return g_eax;
}

// Calls a stream routine with ecx = stream; eax is its result.
inline uint32_t stream_call(vavodo_fn routine, uint32_t stream, uint32_t return_address,
                            std::initializer_list<uint32_t> args = {}) {
    g_ecx = stream;
    if (args.size() == 0)
        vavodo_call(routine, return_address);
    else
        vavodo_call_args(routine, return_address, args);
    return g_eax;
}

// The once-per-stream report of a packet remainder too short to place
// starts afresh for a stream record that is destroyed (its memory may hold
// the next stream).
void stream_forget_reports(uint32_t stream);
// Tests: the once-per-stream reports may appear again.
void stream_logs_reset_for_tests();

}  // namespace dsound
