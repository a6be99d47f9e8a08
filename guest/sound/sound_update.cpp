// The playing sound's update: its tracks' streams pumped and their next
// events activated a little ahead of time, finished tracks released, and a
// sound whose tracks are all released finished (the sound queued behind it
// started, the finished notification posted, its references given up).
// Also the activation of one event, a copy run now and the follow-up event.
#include "guest/sound/bank_bounds.h"
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"

using namespace audio_runtime;
namespace ps = playing;
namespace tp = track_player;
namespace sr = sound_record;

namespace {

const uint32_t kLookahead = 170000;  // 17 ms in 100 ns units
const uint32_t kEventBytes = 76, kPayloadHeader = 8;
const uint32_t kNextIndex = 25, kSavedIndex = 24, kSavedOffset = 22, kLoopsLeft = 76, kTimeBase = 32,
               kLastDue = 40;
const uint16_t kStartedBits = 0x07, kLoopEndSeen = 0x02, kInLoop = 0x10, kStopped = 0x80;
const uint32_t kLoopBegin = 12, kLoopEnd = 13, kFollowUp = 6;
const int32_t kReleasedLevel = -4000;
const uint32_t kFinishedKind = 1;
const uint32_t kPlayerState = 300, kPlayerNeedsSkip = 2;
const uint8_t kEntryReleaseWithData = 0x04;

uint32_t track(uint32_t sound, uint32_t i) { return rd32(sound + ps::kTracks) + tp::kBytes * i; }
uint32_t track_count(uint32_t sound) { return rd8(rd32(sound + ps::kRecord) + sr::kTrackCount); }
uint32_t data_of(uint32_t sound) { return rd32(rd32(sound + ps::kBank) + def_bank::kData); }
uint32_t list_word(uint32_t t) { return rd32(t + tp::kEventRecord) != 0 ? rd32(rd32(t + tp::kEventRecord)) : 0; }
uint64_t rd_i64(uint32_t at) { return static_cast<uint64_t>(rd32(at)) | static_cast<uint64_t>(rd32(at + 4)) << 32; }

void finish_event(uint32_t event, uint32_t return_address) {
    g_ecx = rd32(kInstance);
    vavodo_call_args(sub_00137C2C, return_address, {event});
}

// Whether a track not stopping or paused has nothing left to do.
bool track_done(uint32_t sound, uint32_t t) {
    const uint32_t voice = rd32(t + tp::kVoice);
    if (voice != 0) {
        g_ecx = voice;
        vavodo_call(sub_00136DB5, 0x00139BFA);
        if (g_eax != 0) return false;
    }
    if (!list_empty(t + tp::kEvents)) return false;
    const uint32_t list = list_word(t), next = rd8(t + kNextIndex);
    if (rd32(t + tp::kEventRecord) != 0 && next != 0 && next < (list & 0xFF)) return false;
    const uint16_t flags = rd16(t + tp::kFlags);
    if ((flags & tp::kStartPending) != 0) return false;
    const uint32_t entry = data_of(sound) + bank_data::kPlayTable +
                           bank_data::kPlayEntryBytes * rd16(sound + ps::kEntryIndex);
    bool ended = (flags & kStopped) != 0 || (rd8(entry) & kEntryReleaseWithData) != 0;
    if (!ended) {
        vavodo_call_args(sub_00138AF0, 0x00139BFB, {t});
        ended = g_eax == 0;
    }
    if (!ended) return false;
    if (rd32(t + tp::kContext) != 0) {
        vavodo_call_args(sub_0013524D, 0x00139BFC, {rd32(t + tp::kContext)});
        if (g_eax != 0) return false;
    }
    return true;
}

void release_track(uint32_t t) {
    const uint32_t voice = rd32(t + tp::kVoice);
    if (voice != 0) {
        g_ecx = voice;
        vavodo_call_args(sub_00136EF4, 0x00139BFD, {static_cast<uint32_t>(kReleasedLevel)});
    }
    vavodo_call_args(sub_00138E24, 0x00139BFE, {t});
}

// The track's time base: the clock offset refreshed, then the stream clock.
void start_time_base(uint32_t t) {
    const uint32_t runtime_object = rd32(kInstance);
    g_ecx = runtime_object;
    vavodo_call(sub_00137C85, 0x001389BF);
    IrqlGuard guard(0x001389C0);
    g_ecx = runtime_object;
    vavodo_call_args(sub_00137B19, 0x001389C1, {t + kTimeBase});
    guard.lower(0x001389C2);
}

}  // namespace

// Update: ecx the sound.
void sub_00139BF9() {
    const uint32_t self = g_ecx;
    const uint16_t state = rd16(self + ps::kState);
    if (state == sound_state::kSetUp || state == sound_state::kFinished) {
        vavodo_ret();
        return;
    }
    const uint32_t n = track_count(self);
    uint32_t finished = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t t = track(self, i);
        if ((rd16(t + tp::kFlags) & tp::kReleased) != 0) {
            finished++;
            continue;
        }
        bool release = false;
        if (state == sound_state::kStopping) {
            if (rd8(t + kNextIndex) != 0) {
                g_ecx = rd32(kInstance);
                vavodo_call_args(sub_001381DB, 0x00139BFF, {t, 0, 0});
            }
            release = true;
        } else if (state != sound_state::kReserved4 && state != sound_state::kReserved5 &&
                   state != sound_state::kPaused) {
            release = track_done(self, t);
        }
        if (release) {
            release_track(t);
            finished++;
        }
    }
    if (finished < n) {
        g_ecx = self;
        vavodo_call_args(sub_001396EE, 0x00139C00, {kLookahead});
        vavodo_ret();
        return;
    }
    const uint32_t runtime_object = rd32(kInstance);
    const bool release_after = (rd32(self + ps::kFlags) & ps::kReleaseWhenFinished) != 0;
    wr32(self + ps::kFlags, rd32(self + ps::kFlags) & ~ps::kReleaseWhenFinished);
    wr32(self + ps::kReferences, rd32(self + ps::kReferences) + 1);
    if (rd32(self + ps::kLink) != self + ps::kLink) {
        list_unlink(self + ps::kLink);
        vavodo_call_args(sub_00138FB8, 0x00139C01, {self});
    }
    g_ecx = runtime_object;
    vavodo_call_args(sub_00135211, 0x00139C02, {rd8(rd32(self + ps::kRecord) + sr::kQueueKey)});
    if (g_eax != 0) {
        g_ecx = g_eax;
        vavodo_call(sub_00139B93, 0x00139C03);
    }
    g_ecx = self;
    vavodo_call_args(sub_00138E8B, 0x00139C04, {sound_state::kFinished, 0});
    g_ecx = self;
    vavodo_call_args(sub_00138F14, 0x00139C05, {0, kFinishedKind});
    if (rd32(self + ps::kMixTarget) != 0) vavodo_call_args(sub_001370E2, 0x00139C06, {rd32(self + ps::kMixTarget)});
    const uint32_t player_object = rd32(self + ps::kPlayer);
    vavodo_call_args(sub_00138FB8, 0x00139C07, {self});
    if (release_after && g_eax == 1) vavodo_call_args(sub_00138FB8, 0x00139C08, {self});
    if (player_object != 0 && rd32(player_object + kPlayerState) == kPlayerNeedsSkip)
        vavodo_call_args(sub_00136BFC, 0x00139C09, {player_object});
    vavodo_ret();
}

// Service the tracks: ecx the sound, stack (lookahead in 100 ns units); eax
// the last pump's or activation's result. Each track's stream is pumped; a
// track not started yet gets its next events while they fall due within the
// lookahead.
void sub_001396EE() {
    const uint32_t self = g_ecx, lookahead = vavodo_arg(0), runtime_object = rd32(kInstance);
    uint32_t result = 0;
    for (uint32_t i = 0, n = track_count(self); i < n; i++) {
        const uint32_t t = track(self, i);
        g_ecx = self;
        vavodo_call_args(sub_00139643, 0x001396EF, {t});
        result = g_eax;
        if ((rd16(t + tp::kFlags) & kStartedBits) != 0) continue;
        if (rd32(t + tp::kEventRecord) == 0) {
            if (rd8(t + kNextIndex) == 0) {
                IrqlGuard guard(0x001396F0);
                wr8(t + kNextIndex, 1);
                guard.lower(0x001396F1);
                const uint32_t mark = g_esp, own = vavodo_locals(kEventBytes, 4);
                g_ecx = self;
                vavodo_call_args(sub_0013879D, 0x001396F2, {own});
                g_ecx = self;
                vavodo_call_args(sub_001390F4, 0x001396F3, {own, 0});
                result = g_eax;
                vavodo_locals_release(mark);
            }
            break;
        }
        const uint32_t list = list_word(t), count = list & 0xFF;
        if (rd8(t + kNextIndex) >= count) continue;
        const uint32_t mark = g_esp, now = vavodo_locals(8, 4);
        vavodo_kernel_call(kSlotQuerySystemTime, 0x001396F4, {now});
        const uint64_t limit = rd_i64(now) + lookahead;
        vavodo_locals_release(mark);
        while (static_cast<int64_t>(limit) >= static_cast<int64_t>(rd_i64(t + kLastDue))) {
            const uint32_t e = data_of(self) + (list >> 8) + rd16(t + tp::kNextEvent);
            if (!bank_event(rd32(self + ps::kBank), e)) {
                // The list's offsets lead out of the bank's data (or to an
                // event marked as a pooled copy): no more events.
                VAVODO_LOG_ONCE("[AUDIO] track %08X: event at %08X outside its bank, no more events\n", t, e);
                IrqlGuard guard(0x001396F6);
                wr8(t + kNextIndex, static_cast<uint8_t>(count));
                guard.lower(0x001396F7);
                break;
            }
            g_ecx = runtime_object;
            vavodo_call(sub_001353DC, 0x001396F5);
            const uint32_t event = g_eax;
            if (event == 0) {
                result = kOutOfMemory;
                break;
            }
            wr32(event + scheduled::kTrack, t);
            wr32(event + scheduled::kEvent, e);
            IrqlGuard guard(0x001396F6);
            wr8(t + kNextIndex, static_cast<uint8_t>(rd8(t + kNextIndex) + 1));
            wr16(t + tp::kNextEvent, static_cast<uint16_t>(rd16(t + tp::kNextEvent) + kPayloadHeader + rd8(e + 4)));
            guard.lower(0x001396F7);
            g_ecx = self;
            vavodo_call_args(sub_001389BE, 0x001396F8, {event});
            result = g_eax;
            if (rd8(t + kNextIndex) >= count || static_cast<int32_t>(result) < 0) break;
            wr32(t + kLastDue, rd32(event + scheduled::kDue));
            wr32(t + kLastDue + 4, rd32(event + scheduled::kDue + 4));
        }
    }
    g_eax = result;
    vavodo_ret(4);
}

// Activate an event: ecx the sound, stack (scheduled event); eax the
// scheduling's HRESULT (0x80004005 for a follow-up on a track without a
// voice). Loop begins save the track's place; a track's first play event
// sets its time base.
void sub_001389BE() {
    const uint32_t event = vavodo_arg(0), e = rd32(event + scheduled::kEvent), t = rd32(event + scheduled::kTrack);
    const uint32_t runtime_object = rd32(kInstance), kind = rd8(e);
    if (kind == kLoopBegin) {
        IrqlGuard guard(0x001389C3);
        wr16(t + tp::kFlags, rd16(t + tp::kFlags) | kInLoop);
        wr16(t + kLoopsLeft, rd16(e + 6));
        wr8(t + kSavedIndex, rd8(t + kNextIndex));
        wr16(t + kSavedOffset, rd16(t + tp::kNextEvent));
        guard.lower(0x001389C4);
        if (rd8(t + kNextIndex) == 1) start_time_base(t);
    } else if (kind == kLoopEnd) {
        g_ecx = t + tp::kFlags;
        g_edx = kLoopEndSeen;
        vavodo_call(sub_001386B9, 0x001389C5);
    } else if (kind == kFollowUp && rd32(t + tp::kVoice) == 0) {
        finish_event(event, 0x001389C6);
        g_eax = kFail;
        vavodo_ret(4);
        return;
    } else if ((kind == 0 || kind == 1) && (rd16(t + tp::kFlags) & kInLoop) == 0 && rd8(t + kNextIndex) == 1) {
        start_time_base(t);
    }
    g_ecx = runtime_object;
    vavodo_call_args(sub_00137BBF, 0x001389C7, {t, event, rd8(e + 5) & 1u});
    {
        IrqlGuard guard(0x001389C8);
        list_append(t + tp::kEvents, event + scheduled::kLink);
        guard.lower(0x001389C9);
    }
    vavodo_vcall_args(runtime_object, 0, 0x001389CA, {runtime_object, event});
    const uint32_t result = g_eax;
    if (static_cast<int32_t>(result) < 0) finish_event(event, 0x001389CB);
    g_eax = result;
    vavodo_ret(4);
}

// Run a copy now: ecx the sound, stack (track event, track index or -1 for
// all); eax the last activation's result, 0x8007000E when a pool is empty.
void sub_001390F4() {
    const uint32_t self = g_ecx, e = vavodo_arg(0), index = vavodo_arg(1), runtime_object = rd32(kInstance);
    uint32_t result = 0;
    const uint32_t n = track_count(self);
    for (uint32_t i = index == 0xFFFFFFFFu ? 0 : index; i < n; i++) {
        g_ecx = runtime_object;
        vavodo_call(sub_001353DC, 0x001390F5);
        const uint32_t event = g_eax;
        if (event == 0) {
            result = kOutOfMemory;
            break;
        }
        g_ecx = runtime_object;
        vavodo_call(sub_0013547A, 0x001390F6);
        const uint32_t copy = g_eax;
        if (copy == 0) {
            g_ecx = runtime_object;
            vavodo_call_args(sub_00135444, 0x001390F7, {event});
            result = kOutOfMemory;
            break;
        }
        for (uint32_t k = 0; k < kEventBytes; k += 4) wr32(copy + k, rd32(e + k));
        wr8(copy + 5, rd8(copy + 5) | 1);
        wr32(event + scheduled::kTrack, track(self, i));
        wr32(event + scheduled::kEvent, copy);
        g_ecx = self;
        vavodo_call_args(sub_001389BE, 0x001390F8, {event});
        result = g_eax;
        if (index != 0xFFFFFFFFu) break;
    }
    g_eax = result;
    vavodo_ret(8);
}

// The follow-up event: ecx the sound. A kind-6 copy of the entry's follow-up
// record (its second half when +40 bit 6), run on every track after the
// state becomes 3; none when the record lies outside the bank's data.
void sub_00139410() {
    const uint32_t self = g_ecx;
    const uint32_t mark = g_esp, event = vavodo_locals(kEventBytes, 4);
    for (uint32_t k = 0; k < kEventBytes; k += 4) wr32(event + k, 0);
    wr8(event, kFollowUp);
    wr8(event + 4, 8);
    wr8(event + 5, 1);
    const uint32_t flags = rd32(self + ps::kFlags);
    if ((flags & ps::kSecondHalf) != 0) wr32(self + ps::kFlags, flags & ~ps::kFollowUp);
    const uint32_t data = data_of(self);
    const uint32_t entry = data + bank_data::kPlayTable + bank_data::kPlayEntryBytes * rd16(self + ps::kEntryIndex);
    const uint32_t followups = data + rd32(data + 12);
    const uint32_t half = followups + 16 * rd16(entry + play_entries::kFollowUp) + ((flags & ps::kSecondHalf) ? 8 : 0);
    if (!bank_holds(rd32(self + ps::kBank), half, 8)) {
        // The table's offset comes from the bank: a record outside it is no
        // follow-up, and the sound plays on without one.
        VAVODO_LOG_ONCE("[AUDIO] play entry %u: follow-up record outside its bank\n", rd16(self + ps::kEntryIndex));
        vavodo_locals_release(mark);
        vavodo_ret();
        return;
    }
    wr32(event + 8, rd32(half));
    wr32(event + 12, rd32(half + 4));
    g_ecx = self;
    vavodo_call_args(sub_00138E8B, 0x00139411, {sound_state::kFollowUpStarted, 0});
    g_ecx = self;
    vavodo_call_args(sub_001390F4, 0x00139412, {event, 0xFFFFFFFFu});
    vavodo_locals_release(mark);
    vavodo_ret();
}
