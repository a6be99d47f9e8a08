// Play by name: the first request starts track A, one made while track A
// plays cross-fades to it on track B, and one made during a cross-fade is
// parked until track B has moved in. The switch to a name at the next mark
// of track A's schedule, or at once without one.
#include "guest/sound/engine_layout.h"
#include "guest/sound/sound_bank.h"
#include "guest/sound/sound_text.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

constexpr uint32_t kSerialFormat = 0x17D5E0;                     // name and serial number
constexpr uint32_t kTrackEndings[2] = {0x17D5EC, 0x17D5E8};     // cut off the track name, in this order
constexpr uint32_t kGroupSuffix = 0x17D400;
constexpr uint32_t kStreamNameCount = 0x1D7E38, kStreamNames = 0x6B2D10;
constexpr uint32_t kEndWithMove = 0x110;
constexpr uint32_t kFormattedBytes = 256;  // room for the serial form before it is cut to a name
constexpr uint32_t kQueuedName = 0x1C4, kQueuedByte = 0x2C8, kQueuedFlag = 0x2C9, kTrackBQueuedByte = 0x3D8;
// The pair belongs together: the fade step adds rate times frame time, so at 4.0 a volume crosses
// the whole range from 0 to 1 in 0.25 of the frame-time unit.
constexpr int32_t kQuickDuration = 250;
constexpr float kQuickRate = 4.0f;

// A track counts as free only when both of its stopped flags are set; with either one clear, a
// request treats the track as still in use.
bool idle(uint32_t self, const TrackFields& t) { return rd8(self + t.main_stopped) && rd8(self + t.second_stopped); }

// out = the serial form of name (cut to a name), from a scratch buffer.
void serial_name(uint32_t out, uint32_t name, uint32_t serial, uint32_t max, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t scratch = vavodo_locals(kFormattedBytes, 4);
    // Formatting goes to the scratch buffer first, so out and name may be the same buffer, as both
    // cross_fade and the switch pass them.
    vavodo_call_cdecl(sub_000FF763, ra, {scratch, kSerialFormat, name, serial});
    // Ends the text within the buffer even if the formatted name fills it, so the copy below
    // cannot run past the scratch space.
    wr8(scratch + kFormattedBytes - 1, 0);
    copy_text(out, scratch, max);
    vavodo_locals_release(mark);
}

// The track name ends before the first of each ending found in it.
void cut_track_name(uint32_t field) {
    for (uint32_t ending : kTrackEndings) {
        // Measured again for each ending, because a cut made for the previous one shortens the
        // text still to be searched.
        const uint32_t length = vavodo_guest_strlen(field, kFieldChars);
        const uint32_t needle = vavodo_guest_strlen(ending, kNameChars);
        // Adding the needle to the position, rather than subtracting it from the unsigned length,
        // makes an ending longer than the name fail at once instead of wrapping round.
        for (uint32_t at = 0; at + needle <= length; at++) {
            uint32_t k = 0;
            while (k < needle && rd8(field + at + k) == rd8(ending + k)) k++;
            if (k < needle) continue;
            // Clears everything from the match up to the name size, not just one byte, so nothing
            // of the old ending stays behind the terminator.
            for (uint32_t z = at; z < kNameBytes; z++) wr8(field + z, 0);
            break;
        }
    }
}

uint32_t stream_index(uint32_t name, uint32_t ra) {
    vavodo_call_cdecl(sub_000E9550, ra, {rd32(kStreamNames), rd32(kStreamNameCount), name});
    return g_eax;
}

void start_on_a(uint32_t self, uint32_t n1, uint32_t first, uint32_t second, uint32_t kind) {
    // Track B may still carry the requested name from an earlier cross-fade; the three steps that
    // the fade step also runs at the end of a move are then run first, here beginning with
    // sub_000EB8B0.
    if (vavodo_guest_streq(n1, self + kTrackB.name)) {
        uint32_t ra = 0x000EE31A;
        for (void (*step)() : {sub_000EB8B0, sub_000EBC60, sub_000EBCC0}) {
            g_ecx = self;
            vavodo_call(step, ra++);
        }
    }
    wrf(self + kTrackA.target, 1.0f);
    wr32(self + kTrackA.duration, kQuickDuration);
    wrf(self + kTrackA.rate, kQuickRate);
    wr8(self + kTrackA.fading, 1);
    // With this clear, the end of track A's fade in sub_000ED960 only stops the fading and does
    // not bring track B in.
    wr8(self + kEndWithMove, 0);
    wr32(self + kTrackA.serial, 0);
    g_ecx = self;
    // Records the options and kind, sets track A's volume to 1 and track B's to 0, and opens the
    // bank for the name, so it has to come before the call that follows.
    vavodo_call_args(sub_000EBB30, 0x000EE312, {n1, first, second, kind});
    g_ecx = self;
    vavodo_call(sub_000EDAA0, 0x000EE313);
}

void cross_fade(uint32_t self, uint32_t n1, uint32_t first, uint32_t second, uint32_t kind, int32_t duration) {
    const uint32_t mark = g_esp;
    const uint32_t n2 = vavodo_locals(kNameBuffer, 4);
    copy_text(n2, n1, kNameChars);
    copy_text(self + kTrackB.track_name, n1, kFieldChars);
    cut_track_name(self + kTrackB.track_name);
    // A repeat of the playing name gets the next serial, so the two tracks carry different names:
    // with serial 0 on track A, track B takes the form with 1. The track name copied above stays
    // free of the serial.
    if (vavodo_guest_streq(n2, self + kTrackA.name)) {
        const uint32_t serial = rd32(self + kTrackA.serial) + 1;
        serial_name(n2, n2, serial, kNameChars, 0x000EE314);
        wr32(self + kTrackB.serial, serial);
    } else {
        wr32(self + kTrackB.serial, 0);
    }
    // These kinds have no stream groups to look up; group_levels skips an index of 0xFFFFFFFF.
    if (kind == 2 || kind == 4) {
        wr32(self + kTrackB.name_index, 0xFFFFFFFFu);
        wr32(self + kTrackB.suffix_index, 0xFFFFFFFFu);
    } else {
        wr32(self + kTrackB.name_index, stream_index(n2, 0x000EE315));
        const uint32_t suffixed = vavodo_locals(kNameBuffer, 4);
        join_name(suffixed, kNameBuffer, n2, kGroupSuffix);
        wr32(self + kTrackB.suffix_index, stream_index(suffixed, 0x000EE316));
    }
    copy_text(self + kTrackB.name, n2, kFieldChars);
    // A duration of zero or less becomes 100, which also keeps the divisor of the rate below from
    // being zero.
    wr32(self + kTrackA.duration, static_cast<uint32_t>(duration < 1 ? 100 : duration));
    // Track B rises from silence at the quick rate whatever duration was asked for; the duration
    // shapes only track A's fall to 0.
    wrf(self + kTrackB.volume, 0.0f);
    wrf(self + kTrackB.target, 1.0f);
    wr32(self + kTrackB.duration, kQuickDuration);
    wrf(self + kTrackB.rate, kQuickRate);
    wrf(self + kTrackA.target, 0.0f);
    wr8(self + kTrackB.first, static_cast<uint8_t>(first));
    wr8(self + kTrackB.second, static_cast<uint8_t>(second));
    wr8(self + kTrackB.positional, 0);
    wr32(self + kTrackB.kind, kind);
    wr8(self + kTrackA.fading, 1);
    wr8(self + kTrackB.fading, 1);
    // Makes the end of track A's fade run the move of track B into its place.
    wr8(self + kEndWithMove, 1);
    wr8(self + kTrackA.switch_queued, 0);
    // Without a description, a later switch request is played at once rather than queued.
    wr32(self + kTrackA.description, 0);
    const double a_duration = static_cast<int32_t>(rd32(self + kTrackA.duration));
    wrf(self + kTrackA.rate, vavodo_f32(static_cast<double>(rdf(kTimeScale)) / a_duration));
    vavodo_locals_release(mark);
    g_ecx = self;
    vavodo_call(sub_000EDBA0, 0x000EE317);
}

// There is a single pending slot, so a further request made during the same cross-fade replaces
// the one parked before it.
void park(uint32_t self, uint32_t n1, uint32_t first, uint32_t second, uint32_t kind, uint32_t duration) {
    const uint32_t pending = self + bank::kPendingName;
    if (vavodo_guest_streq(n1, self + kTrackA.name)) {
        serial_name(pending, n1, rd32(self + kTrackA.serial) + 1, kFieldChars, 0x000EE318);
    } else if (vavodo_guest_streq(n1, self + kTrackB.name)) {
        serial_name(pending, n1, rd32(self + kTrackB.serial) + 1, kFieldChars, 0x000EE319);
    } else {
        copy_text(pending, n1, kFieldChars);
    }
    wr8(self + bank::kPendingFirst, static_cast<uint8_t>(first));
    wr8(self + bank::kPendingSecond, static_cast<uint8_t>(second));
    wr32(self + bank::kPendingKind, kind);
    wr32(self + bank::kPendingDuration, duration);
    wr8(self + bank::kPendingRequest, 1);
    // Hurries the running cross-fade so the parked request waits less: a fade of 2000 is cut to
    // 250 at rate 4.0, while one of 100 keeps its own duration and rate.
    for (const TrackFields* t : {&kTrackB, &kTrackA}) {
        if (static_cast<int32_t>(rd32(self + t->duration)) <= kQuickDuration) continue;
        wr32(self + t->duration, kQuickDuration);
        wrf(self + t->rate, kQuickRate);
    }
    wr8(self + kTrackA.fading, 1);
    wr8(self + kTrackB.fading, 1);
}

}  // namespace

// Play by name (name, first, second, kind, duration).
void sub_000EE310() {
    const uint32_t self = g_ecx, name = vavodo_arg(0);
    const uint32_t first = vavodo_arg(1) & 0xFF, second = vavodo_arg(2) & 0xFF, kind = vavodo_arg(3);
    const uint32_t duration = vavodo_arg(4);
    const uint32_t mark = g_esp;
    const uint32_t n1 = vavodo_locals(kNameBuffer, 4);
    // Works on a private upper-case copy, leaving the caller's string untouched and letting the
    // name comparisons ignore the case it was given in.
    copy_text(n1, name, kNameChars);
    upper_case(n1);
    if (idle(self, kTrackA)) {
        start_on_a(self, n1, first, second, kind);
    } else if (idle(self, kTrackB)) {
        cross_fade(self, n1, first, second, kind, static_cast<int32_t>(duration));
    } else {
        park(self, n1, first, second, kind, duration);
    }
    vavodo_locals_release(mark);
    vavodo_ret(20);
}

// Switch to a name (name, byte): queued for track A's next mark when it has
// a schedule, else played at once; al = 1.
void sub_000EE8B0() {
    const uint32_t self = g_ecx, name = vavodo_arg(0);
    const uint8_t queued_byte = static_cast<uint8_t>(vavodo_arg(1));
    const uint32_t mark = g_esp;
    const uint32_t n = vavodo_locals(kNameBuffer, 4);
    copy_text(n, name, kNameChars);
    upper_case(n);
    if (vavodo_guest_streq(n, self + kTrackA.name)) {
        copy_text(self + kTrackB.track_name, n, kFieldChars);
        const uint32_t serial = rd32(self + kTrackA.serial) + 1;
        serial_name(n, n, serial, kNameChars, 0x000EE8B1);
        wr32(self + kTrackB.serial, serial);
    } else {
        wr32(self + kTrackB.serial, 0);
    }
    if (rd32(self + kTrackA.description) != 0) {
        // Only stores the request in track A's queue fields; nothing is started or faded here.
        wr8(self + kTrackA.switch_queued, 1);
        copy_text(self + kQueuedName, n, kNameChars);
        wr8(self + kQueuedByte, queued_byte);
        wr8(self + kQueuedFlag, 1);
    } else {
        copy_text(self + kTrackA.track_name, self + kTrackB.track_name, kFieldChars);
        g_ecx = self;
        vavodo_call_args(sub_000EE310, 0x000EE8B2, {n, 1, rd8(self + kTrackBQueuedByte), 0, 250});
    }
    // Released only after the play call, which is handed the address of this buffer.
    vavodo_locals_release(mark);
    // Set last, since the calls above may leave something else in eax.
    vavodo_set_al(1);
    vavodo_ret(8);
}
