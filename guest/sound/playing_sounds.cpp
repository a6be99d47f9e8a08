// Playing sounds: one started instance of a bank's play entry with its
// track players. Construction, set-up, references and destruction, the
// state rule and the operations driven by it (play, start, stop, pause and
// resume), the mix target and its level.
#include "guest/sound/bank_bounds.h"
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"

using namespace audio_runtime;
namespace ps = playing;
namespace tp = track_player;

namespace {

const uint32_t kLookahead = 170000;  // 17 ms in 100 ns units
// The level list sent to the mix target: one pair for output 3.
const uint32_t kLevelOutput = 3, kLevelStep = 50;
const uint32_t kUnexpected = 0x8000FFFFu;

uint16_t state_of(uint32_t sound) { return rd16(sound + ps::kState); }
uint32_t track_count(uint32_t sound) { return rd8(rd32(sound + ps::kRecord) + sound_record::kTrackCount); }
uint32_t track(uint32_t sound, uint32_t i) { return rd32(sound + ps::kTracks) + tp::kBytes * i; }

// The state rule: whether a sound in `now` takes `wanted`.
bool accepts(uint16_t now, uint32_t wanted) {
    using namespace sound_state;
    switch (wanted) {
    case kPlaying: return now != kReserved4 && now != kReserved5;
    case kFollowUpStarted: return true;
    case kReserved4:
    case kReserved5: return false;
    case kPaused: return now < kReserved4;
    case kStopping: return now != kStopping && now != kFinished;
    default: return true;
    }
}

// The state request through the routine, as the operations make it.
bool request(uint32_t sound, uint32_t wanted, uint32_t return_address) {
    g_ecx = sound;
    vavodo_call_args(sub_00138E8B, return_address, {wanted, 0});
    return g_eax != 0;
}

}  // namespace

// Construct: ecx the memory; eax it. No entry yet, one reference, every link
// self-linked.
void sub_001386D7() {
    const uint32_t self = g_ecx;
    wr16(self + ps::kEntryIndex, ps::kNoEntry);
    wr16(self + ps::kState, sound_state::kNew);
    for (const uint32_t l : {ps::kWaitingLink, ps::kLink, ps::kBankLink}) list_init(self + l);
    wr32(self + ps::kReferences, 1);
    g_eax = self;
    vavodo_ret();
}

// Set up: ecx the sound, stack (bank, play entry index, mix target or 0); eax
// 0, or 0x8007000E without memory for the track players, or 0x80004005 for a
// play entry, record or track table outside the bank's data. An entry
// without a sound yet chooses one from its variation table and keeps the
// choice.
void sub_00139320() {
    const uint32_t self = g_ecx, bank = vavodo_arg(0), index = vavodo_arg(1), target = vavodo_arg(2);
    wr32(self + ps::kBank, bank);
    wr16(self + ps::kEntryIndex, static_cast<uint16_t>(index));
    const uint32_t data = rd32(bank + def_bank::kData);
    const uint32_t entry = bank_play_entry(bank, index);
    if (entry == 0) {
        VAVODO_LOG_ONCE("[AUDIO] play entry %u outside its bank\n", index);
        g_eax = kFail;
        vavodo_ret(12);
        return;
    }
    if (rd16(entry + play_entries::kSoundIndex) == play_entries::kChoose &&
        rd32(entry + play_entries::kVariations) != play_entries::kNoVariations) {
        g_ecx = bank;
        vavodo_call_args(sub_00135FD4, 0x00139321, {rd32(entry + play_entries::kVariations)});
        if (g_eax == 0) {
            // A table whose ranges leave the draw uncovered names no sound.
            VAVODO_LOG_ONCE("[AUDIO] play entry %u: no variation covers the draw\n", index);
            g_eax = kFail;
            vavodo_ret(12);
            return;
        }
        wr16(entry + play_entries::kSoundIndex, rd16(g_eax));
    }
    const uint32_t sound_index = rd16(entry + play_entries::kSoundIndex);
    wr16(self + ps::kSoundIndex, static_cast<uint16_t>(sound_index));
    const uint32_t record = data + bank_data::kPlayTable + bank_data::kPlayEntryBytes * rd16(data + bank_data::kEntryCount) +
                            sound_record::kBytes * sound_index;
    // The bank's offsets place the record and its track table: a place
    // outside the bank's data names no sound.
    const bool placed =
        bank_holds(bank, record, sound_record::kBytes) &&
        ((rd8(record + sound_record::kFlags) & sound_record::kNoTrackTable) != 0 ||
         bank_holds(bank, data + rd32(record + sound_record::kTrackTable), 4 * rd8(record + sound_record::kTrackCount)));
    if (!placed) {
        VAVODO_LOG_ONCE("[AUDIO] play entry %u: sound %u or its track table outside its bank\n", index, sound_index);
        g_eax = kFail;
        vavodo_ret(12);
        return;
    }
    wr32(self + ps::kRecord, record);
    const uint32_t count = rd8(record + sound_record::kTrackCount);
    const uint32_t tracks = alloc_by_class(alloc_class::kTrackPlayers, count * tp::kBytes, 0x00139322);
    wr32(self + ps::kTracks, tracks);
    if (tracks == 0) {
        g_eax = kOutOfMemory;
        vavodo_ret(12);
        return;
    }
    g_ecx = self;
    vavodo_call_args(sub_00138753, 0x00139323, {target});
    const bool listed = (rd8(record + sound_record::kFlags) & sound_record::kNoTrackTable) == 0;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t t = tracks + tp::kBytes * i;
        list_init(t + tp::kEvents);
        wr32(t + tp::kSound, self);
        if (listed) wr32(t + tp::kEventRecord, data + rd32(record + sound_record::kTrackTable) + 4 * i);
    }
    wr16(self + ps::kState, sound_state::kSetUp);
    g_eax = 0;
    vavodo_ret(12);
}

// Set the mix target: ecx the sound, stack (target); eax the track count. A
// target of 0 changes nothing; another is referenced and every track voice
// routed to it.
void sub_00138753() {
    const uint32_t self = g_ecx, target = vavodo_arg(0);
    const uint32_t count = track_count(self);
    if (target != 0) {
        wr32(self + ps::kMixTarget, target);
        vavodo_call_args(sub_00136C89, 0x00138754, {target});
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t voice = rd32(track(self, i) + tp::kVoice);
            if (voice == 0) continue;
            g_ecx = voice;
            vavodo_call_args(sub_00136E08, 0x00138755, {target});
        }
    }
    g_eax = count;
    vavodo_ret(4);
}

// Destroy the contents: ecx the sound; out of its bank's lists, the track
// players freed, the class word left in +0. eax the free's, or 0.
void sub_00138704() {
    const uint32_t self = g_ecx;
    g_ecx = rd32(self + ps::kBank);
    vavodo_call_args(sub_0013627D, 0x00138705, {self});
    uint32_t result = 0;
    const uint32_t tracks = rd32(self + ps::kTracks);
    if (tracks != 0) {
        free_by_class(alloc_class::kTrackPlayers, tracks, 0x00138706);
        result = g_eax;
    }
    wr32(self + ps::kBank, alloc_class::kPlayingSound);
    g_eax = result;
    vavodo_ret();
}

// Destroy: ecx the sound, stack (flags; bit 0 frees it); eax the sound.
void sub_00138736() {
    const uint32_t self = g_ecx, flags = vavodo_arg(0);
    vavodo_call(sub_00138704, 0x00138737);
    if ((flags & 1) != 0) free_by_class(rd32(self + ps::kBank), self, 0x00138738);
    g_eax = self;
    vavodo_ret(4);
}

// Add a reference: stack (sound); eax the new count.
void sub_00138729() {
    const uint32_t sound = vavodo_arg(0);
    const uint32_t count = rd32(sound + ps::kReferences) + 1;
    wr32(sound + ps::kReferences, count);
    g_eax = count;
    vavodo_ret(4);
}

// Release a reference: stack (sound); eax the count left. A sound released
// when finished also gives up the creator's last reference; at 0 it is
// destroyed and freed.
void sub_00138FB8() {
    const uint32_t sound = vavodo_arg(0);
    uint32_t count = rd32(sound + ps::kReferences) - 1;
    if (count == 1 && (rd32(sound + ps::kFlags) & ps::kReleaseWhenFinished) != 0) count = 0;
    wr32(sound + ps::kReferences, count);
    if (count == 0) {
        g_ecx = sound;
        vavodo_call_args(sub_00138736, 0x00138FB9, {1});
    }
    g_eax = count;
    vavodo_ret(4);
}

// Request a state: ecx the sound, stack (state, address for the old state or
// 0); eax 1 when the rule accepts it, else 0. At DISPATCH_LEVEL, as the timer
// reads the state.
void sub_00138E8B() {
    const uint32_t self = g_ecx, wanted = vavodo_arg(0), old = vavodo_arg(1);
    IrqlGuard guard(0x00138E8C);
    const uint16_t now = state_of(self);
    const bool taken = accepts(now, wanted);
    if (taken) {
        if (old != 0) wr32(old, now);
        wr16(self + ps::kState, static_cast<uint16_t>(wanted));
    }
    guard.lower(0x00138E8D);
    g_eax = taken ? 1 : 0;
    vavodo_ret(8);
}

// Play: ecx the sound, stack (play flags); eax an HRESULT. The flags replace
// +40 (less the two that ask for states 4 and 5, which the rule refuses);
// prepared tracks put the sound on the playing list and start it.
void sub_00139DE7() {
    const uint32_t self = g_ecx, flags = vavodo_arg(0);
    uint32_t wanted = sound_state::kPlaying;
    if ((flags & ps::kPlayAsState4) != 0) {
        wanted = sound_state::kReserved4;
    } else if ((flags & ps::kPlayAsState5) != 0) {
        wanted = sound_state::kReserved5;
    }
    wr32(self + ps::kFlags, flags & ~(ps::kPlayAsState4 | ps::kPlayAsState5));
    if (!request(self, wanted, 0x00139DE8)) {
        g_eax = kFail;
        vavodo_ret(4);
        return;
    }
    g_ecx = self;
    vavodo_call(sub_00139ACF, 0x00139DE9);
    uint32_t result = g_eax;
    if (static_cast<int32_t>(result) >= 0) {
        g_ecx = rd32(kInstance);
        vavodo_call_args(sub_00137AF7, 0x00139DEA, {self});
        if (wanted == sound_state::kPlaying) {
            g_ecx = self;
            vavodo_call(sub_00139B93, 0x00139DEB);
            result = g_eax;
        }
    }
    g_eax = result;
    vavodo_ret(4);
}

// Start: ecx the sound; eax the tracks' service result, 0x8000FFFF while
// stopping. The state becomes playing without the rule; the follow-up event
// runs when asked for and not yet started.
void sub_00139B93() {
    const uint32_t self = g_ecx;
    if (state_of(self) == sound_state::kStopping) {
        g_eax = kUnexpected;
        vavodo_ret();
        return;
    }
    for (uint32_t i = 0, n = track_count(self); i < n; i++) {
        const uint32_t t = track(self, i);
        wr16(t + tp::kFlags, rd16(t + tp::kFlags) & ~tp::kPaused);
    }
    wr16(self + ps::kState, sound_state::kPlaying);
    g_ecx = self;
    vavodo_call_args(sub_001396EE, 0x00139B94, {kLookahead});
    const uint32_t result = g_eax;
    if (static_cast<int32_t>(result) >= 0 && (rd32(self + ps::kFlags) & ps::kFollowUp) != 0 &&
        state_of(self) != sound_state::kFollowUpStarted) {
        g_ecx = self;
        vavodo_call(sub_00139410, 0x00139B95);
    }
    g_eax = result;
    vavodo_ret();
}

// Stop: ecx the sound, stack (flags: bit 0 release when finished, bit 1
// update now); eax 0. A refused stop releases a finished sound once, or
// updates it.
void sub_00139E53() {
    const uint32_t self = g_ecx, flags = vavodo_arg(0);
    if (request(self, sound_state::kStopping, 0x00139E54)) {
        g_ecx = self;
        vavodo_call(sub_001386BD, 0x00139E55);
        if ((flags & 1) != 0) wr32(self + ps::kFlags, rd32(self + ps::kFlags) | ps::kReleaseWhenFinished);
        if ((flags & 2) != 0) {
            g_ecx = self;
            vavodo_call(sub_00139BF9, 0x00139E56);
        }
    } else if (state_of(self) == sound_state::kFinished) {
        vavodo_call_args(sub_00138FB8, 0x00139E57, {self});
    } else {
        g_ecx = self;
        vavodo_call(sub_00139BF9, 0x00139E58);
    }
    g_eax = 0;
    vavodo_ret(4);
}

// Detach the playlist player: ecx the sound; eax the release's, or 0.
void sub_001386BD() {
    const uint32_t self = g_ecx, player_object = rd32(self + ps::kPlayer);
    uint32_t result = 0;
    if (player_object != 0) {
        vavodo_call_args(sub_001369EF, 0x001386BE, {player_object});
        result = g_eax;
        wr32(self + ps::kPlayer, 0);
        wr32(self + ps::kFlags, rd32(self + ps::kFlags) & ~ps::kPlayerStream);
    }
    g_eax = result;
    vavodo_ret();
}

// Pause (1) or resume (anything else asks for playing): ecx the sound, stack
// (p); eax 0 when refused, else as the IRQL restore leaves it. Only a 0
// resumes the played tracks' voices; any other value pauses them.
void sub_00138FE4() {
    const uint32_t self = g_ecx, p = vavodo_arg(0);
    if (!request(self, p == 1 ? sound_state::kPaused : sound_state::kPlaying, 0x00138FE5)) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    IrqlGuard guard(0x00138FE6);
    for (uint32_t i = 0, n = track_count(self); i < n; i++) {
        const uint32_t t = track(self, i);
        const uint16_t f = rd16(t + tp::kFlags);
        wr16(t + tp::kFlags, p == 0 ? f & ~tp::kPaused : f | tp::kPaused);
        if ((f & tp::kPlayed) == 0) continue;
        g_ecx = rd32(t + tp::kVoice);
        if (p == 0) {
            vavodo_call(sub_00136F3A, 0x00138FE7);
        } else {
            vavodo_call(sub_00136E55, 0x00138FE8);
        }
    }
    guard.lower(0x00138FE9);
    vavodo_ret(4);
}

// Apply the volume: ecx the sound; every track's level, then the send level
// to the mix target as one pair for output 3 in hundredths of a decibel. eax
// the mix target's answer, or 0 without one.
void sub_0013907B() {
    const uint32_t self = g_ecx;
    for (uint32_t i = 0, n = track_count(self); i < n; i++) {
        g_ecx = self;
        vavodo_call_args(sub_001387CE, 0x0013907C, {track(self, i)});
    }
    uint32_t result = 0;
    const uint32_t target = rd32(self + ps::kMixTarget);
    if (target != 0) {
        const uint32_t send = rd16(rd32(self + ps::kRecord) + sound_record::kLevels) >> sound_record::kSendShift;
        const uint32_t mark = g_esp, pair = vavodo_locals(16, 4), list = pair + 8;
        wr32(pair, kLevelOutput);
        wr32(pair + 4, 0u - send * kLevelStep);
        wr32(list, 1);
        wr32(list + 4, pair);
        vavodo_call_args(sub_00129F95, 0x0013907D, {rd32(target + track_voice::kBuffer), list});
        result = g_eax;
        vavodo_locals_release(mark);
    }
    g_eax = result;
    vavodo_ret();
}
