// Track B moved into track A when its cross-fade ends, then the pending
// request started.
#include "guest/sound/sound_bank.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

// Every track field with its width, A and B side by side.
struct Moved {
    // Both a and b are offsets from the bank object in ecx, and bytes is the width to copy.
    uint32_t a, b, bytes;
};
// A track field left out of this table would keep track A's old value after the move, so a new
// field needs a row here with its full width.
constexpr Moved kMoved[] = {
    {kTrackA.name, kTrackB.name, kNameBytes},          {kTrackA.kind, kTrackB.kind, 4},
    {kTrackA.first, kTrackB.first, 1},                 {kTrackA.second, kTrackB.second, 1},
    {kTrackA.positional, kTrackB.positional, 1},       {kTrackA.name_index, kTrackB.name_index, 4},
    {kTrackA.suffix_index, kTrackB.suffix_index, 4},   {kTrackA.main_sound, kTrackB.main_sound, 4},
    {kTrackA.second_sound, kTrackB.second_sound, 4},   {kTrackA.main_stopped, kTrackB.main_stopped, 1},
    {kTrackA.second_stopped, kTrackB.second_stopped, 1}, {kTrackA.fading, kTrackB.fading, 1},
    {kTrackA.duration, kTrackB.duration, 4},           {kTrackA.volume, kTrackB.volume, 4},
    {kTrackA.target, kTrackB.target, 4},               {kTrackA.rate, kTrackB.rate, 4},
    {kTrackA.pending, kTrackB.pending, 1},             {kTrackA.position, kTrackB.position, 4},
    {kTrackA.remaining, kTrackB.remaining, 4},         {kTrackA.loop, kTrackB.loop, 4},
    {kTrackA.mark, kTrackB.mark, 4},                   {kTrackA.description, kTrackB.description, 4},
    {kTrackA.area, kTrackB.area, 4 * kScheduleAreaWords}, {kTrackA.switch_queued, kTrackB.switch_queued, 1},
    {kTrackA.main_instance, kTrackB.main_instance, 4}, {kTrackA.second_instance, kTrackB.second_instance, 4},
    {kTrackA.serial, kTrackB.serial, 4},               {kTrackA.track_name, kTrackB.track_name, kNameBytes},
};

}  // namespace

// eax = the pending start's result, or 0 without one.
void sub_000EB8B0() {
    const uint32_t self = g_ecx;
    // The whole copy has to finish before the resets below, which overwrite the B fields it reads.
    for (const Moved& m : kMoved)
        for (uint32_t k = 0; k < m.bytes; k++) wr8(self + m.a + k, rd8(self + m.b + k));
    const TrackFields& b = kTrackB;
    // 0xFFFFFFFF stands for no sound: start_track compares main_sound and second_sound with it to
    // see whether its request produced one.
    for (uint32_t at : {b.name_index, b.suffix_index, b.main_sound, b.second_sound}) wr32(self + at, 0xFFFFFFFFu);
    wr8(self + b.fading, 0);
    wr8(self + 0x110, 0);
    // With no sounds left both stopped flags are 1; start_track clears each one only when the
    // matching sound exists.
    wr8(self + b.main_stopped, 1);
    wr8(self + b.second_stopped, 1);
    for (uint32_t at : {b.positional, b.first, b.second}) wr8(self + at, 0);
    wr32(self + b.kind, 5);
    // A zero description also halts track B's schedule, because the schedule step returns at once
    // while it is zero.
    for (uint32_t at : {b.target, b.duration, b.rate, b.description, b.loop, b.mark, b.remaining}) wr32(self + at, 0);
    for (uint32_t k = 0; k < kScheduleAreaWords; k++) wr32(self + b.area + 4 * k, 0);
    wr8(self + b.pending, 1);
    wr32(self + b.position, 0);
    wr8(self + b.switch_queued, 0);
    wr32(self + b.main_instance, 0);
    wr32(self + b.second_instance, 0);
    // Zeroing the first byte is enough to make the name an empty string; the later bytes keep
    // their old contents.
    wr8(self + b.name, 0);
    g_eax = 0;
    if (rd8(self + bank::kPendingRequest)) {
        g_ecx = self;
        // The name is passed as an address inside the bank, so the pending fields are cleared only
        // after the call has returned.
        vavodo_call_args(sub_000EE310, 0x000EB8B1,
                         {self + bank::kPendingName, rd8(self + bank::kPendingFirst), rd8(self + bank::kPendingSecond),
                          rd32(self + bank::kPendingKind), rd32(self + bank::kPendingDuration)});
        const uint32_t result = g_eax;
        wr8(self + bank::kPendingRequest, 0);
        wr8(self + bank::kPendingName, 0);
        wr8(self + bank::kPendingFirst, 0);
        wr8(self + bank::kPendingSecond, 0);
        wr32(self + bank::kPendingKind, 5);
        wr32(self + bank::kPendingDuration, 0);
        g_eax = result;
    }
    vavodo_ret();
}
