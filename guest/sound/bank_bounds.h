// Where a definition bank's own data ends. The engine reads the bank's file
// whole into its block and hands the bank the file's size with the data (the
// bank parameter, +8); the bank's offsets and counts place its play entries,
// sound records, track tables, events, names and tables, and a damaged bank
// can point them at any other guest object. Everything the bank places is
// taken only when it lies inside those bytes, so nothing read or written
// through the bank's own offsets reaches past its data (the ramp and fade
// steps write their step delay back into the event).
#pragma once
#include <cstdint>

#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"

namespace audio_runtime {

inline uint32_t bank_data_bytes(uint32_t bank) { return rd32(bank + def_bank::kParameter); }

// Whether the `bytes` at `at` lie inside the bank's data (and in guest memory).
inline bool bank_holds(uint32_t bank, uint32_t at, uint64_t bytes) {
    const uint32_t data = rd32(bank + def_bank::kData);
    const uint64_t end = uint64_t{data} + bank_data_bytes(bank);
    if (at < data || at + bytes > end) return false;
    return bytes == 0 || readable_range(at, static_cast<uint32_t>(bytes));
}

// How many of the bank's bytes lie from `at` to its end, at most `most` (0
// outside it).
inline uint32_t bank_room(uint32_t bank, uint32_t at, uint32_t most) {
    const uint32_t data = rd32(bank + def_bank::kData);
    const uint64_t end = uint64_t{data} + bank_data_bytes(bank);
    if (at < data || at >= end) return 0;
    const uint64_t room = end - at;
    return readable_bytes(at, room < most ? static_cast<uint32_t>(room) : most);
}

// The play entry `index` of the bank, or 0 when the bank's data does not hold it.
inline uint32_t bank_play_entry(uint32_t bank, uint32_t index) {
    const uint32_t at = rd32(bank + def_bank::kData) + bank_data::kPlayTable + bank_data::kPlayEntryBytes * index;
    return index < 0x10000 && bank_holds(bank, at, bank_data::kPlayEntryBytes) ? at : 0;
}

// A track event the bank places: its 8-byte head and the payload its length
// byte gives inside the bank's data, the 76 bytes a handler may read in guest
// memory, and not marked as a pooled copy (a finished copy goes back to the
// copy pool, which would take the bank's bytes for one of its blocks).
const uint32_t kTrackEventBytes = 76, kTrackEventHead = 8;
const uint8_t kTrackEventCopy = 0x01;
inline bool bank_event(uint32_t bank, uint32_t e) {
    if (!bank_holds(bank, e, kTrackEventHead) || !readable_range(e, kTrackEventBytes)) return false;
    return bank_holds(bank, e, kTrackEventHead + uint64_t{rd8(e + 4)}) && (rd8(e + 5) & kTrackEventCopy) == 0;
}

}  // namespace audio_runtime
