// A stream's segment lists: pending packets cut into segment entries (each
// a physically contiguous run of whole sample frames, at most 0xFFFF of
// them), two lists per hardware voice handed to the processor in turn, a
// played list retired with its packets completed, and the service routine
// and notification handler that keep the lists moving.
#include <mutex>
#include <set>

#include "guest/dsound/apu_access.h"
#include "guest/dsound/apu_waits.h"
#include "guest/dsound/irql_guard.h"
#include "guest/dsound/stream_fields.h"
#include "guest/dsound/voice_writes.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kWindowMethod = 0x190, kWindowEntries = 0xFE820600, kList0Method = 0x320, kList1Method = 0x35C;
const uint32_t kMaxFrames = 0xFFFF;
const uint8_t kNotifierDone = 1, kNotifierArmed = 0x80;
const uint32_t kNotifierEnd = 3;

// Streams that have reported a stuck remainder once.
std::mutex g_reported_lock;
std::set<uint32_t>& reported() {
    static std::set<uint32_t> streams;
    return streams;
}

void report_stuck_remainder(uint32_t stream, uint32_t bytes) {
    {
        std::lock_guard<std::mutex> hold(g_reported_lock);
        if (!reported().insert(stream).second) return;
    }
    mk_dbg("[DSOUND] stream 0x%08X: %u bytes left of a packet are less than one sample frame; it and the packets "
           "behind it wait for a flush\n",
           stream, bytes);
}

// Sample counts and bytes in the voice's format (the block format counts
// 64 samples per block).
uint32_t samples_to_bytes(uint32_t settings, uint32_t samples) {
    const uint32_t block = rd32(settings + kSettingsBlock);
    return rd16(settings + kSettingsTag) == kBlockFormatTag ? (samples >> 6) * block : samples * block;
}
uint32_t bytes_to_samples(uint32_t settings, uint32_t bytes, uint32_t site) {
    const uint32_t blocks = vavodo_div32u(bytes, rd32(settings + kSettingsBlock), site);
    return rd16(settings + kSettingsTag) == kBlockFormatTag ? blocks << 6 : blocks;
}

uint32_t place(uint32_t stream, uint32_t k, uint32_t entry, uint32_t return_address) {
    return stream_call(sub_0012FC5E, stream, return_address, {k, entry});
}
void retire(uint32_t stream, uint32_t k, uint32_t status, uint32_t return_address) {
    stream_call(sub_0013018A, stream, return_address, {k, status});
}

// The list method of list k for hardware voice h with `count` entries.
void send_list(uint32_t k, uint32_t h, uint32_t count) {
    if (k == 0)
        voice_method(kList0Method, ((h << 13) & 0xFFE000) | (count & 0xFF));
    else
        voice_method(kList1Method, (((h * 2 + 1) << 12) & 0xFFFFFF) | (count & 0xFF));
}

}  // namespace

namespace dsound {

void stream_forget_reports(uint32_t stream) {
    std::lock_guard<std::mutex> hold(g_reported_lock);
    reported().erase(stream);
}

void stream_logs_reset_for_tests() {
    std::lock_guard<std::mutex> hold(g_reported_lock);
    reported().clear();
}

}  // namespace dsound

// Place one packet's data into list k; ecx stream, (k, packet record). eax =
// the bytes placed by this call. A packet placed whole joins the list's
// packets; one that did not fit stays first on the pending list with its
// placed count advanced.
void sub_0012FC5E() {
    const uint32_t stream = g_ecx, k = vavodo_arg(0), entry = vavodo_arg(1);
    const uint32_t list = stream_list(stream, k);
    uint32_t data = rd32(entry + kPacketCopy + kPacketBuffer), total = rd32(entry + kPacketCopy + kPacketSize);
    if (const uint32_t placed = rd32(entry + kPacketPlaced)) {
        data += placed;
        total -= placed;
    }
    const uint32_t format = rd32(stream + kVoiceSettings), settings = stream_settings(stream);
    const uint32_t most = samples_to_bytes(format, kMaxFrames);
    uint32_t written = 0;
    if (total != 0) {
        const uint32_t count = hardware_voice_count(stream);
        while (rd32(list + kListEntries) < kListCapacity) {
            const uint32_t chunk = total - written < most ? total - written : most;
            const uint32_t mark = g_esp, run_at = vavodo_locals(4, 4);
            wr32(run_at, 0);
            vavodo_call_args(sub_001321AE, 0x0012FC5F, {data + written, chunk, 0, run_at});
            const uint32_t physical = g_eax;
            uint32_t run = rd32(run_at);
            vavodo_locals_release(mark);
            // The run reaches to a page end; only the chunk's bytes belong
            // to this packet.
            if (run > chunk) run = chunk;
            const uint32_t frames = bytes_to_samples(format, run, 0x0012FC60);
            run = samples_to_bytes(format, frames);
            if (frames == 0) break;
            const uint32_t stride = (uint32_t{rd8(settings + kSettingsBits)} * 2) / 8;
            wait_free_space(3 * count, true);
            const uint32_t high = rd32(stream + kStreamControl) & 0xFFFF0000;
            for (uint32_t v = 0; v < count; v++) {
                const uint32_t index = hardware_voice(stream, v) * 32 + k * 16 + rd32(list + kListEntries);
                voice_method(kWindowMethod, index & 0x3FFFC0);
                apu_write(kWindowEntries + 8 * (index & 63), physical + v * stride);
                apu_write(kWindowEntries + 4 + 8 * (index & 63), high | frames);
            }
            written += run;
            wr32(list + kListCovered, rd32(list + kListCovered) + run);
            wr32(list + kListEntries, rd32(list + kListEntries) + 1);
            if (written >= total) break;
        }
        if (written < total) {
            wr32(entry + kPacketPlaced, rd32(entry + kPacketPlaced) + written);
            if (written == 0 && rd32(list + kListEntries) < kListCapacity) report_stuck_remainder(stream, total);
            g_eax = written;
            return vavodo_ret(8);
        }
    }
    vavodo_call_args(sub_0012C383, 0x0012FC61, {list, entry});
    g_eax = written;
    vavodo_ret(8);
}

// Fill list k from the pending packets and hand it over; ecx stream, (k).
// eax = 1 when something was placed.
void sub_00130051() {
    const uint32_t stream = g_ecx, k = vavodo_arg(0), list = stream_list(stream, k);
    uint32_t any = 0;
    if (rd32(list + kListEntries) == 0) {
        const uint32_t pending = stream + kStreamPending;
        while (!list_empty(pending)) {
            if (place(stream, k, rd32(pending), 0x00130052) == 0) break;
            any = 1;
            if ((rd32(stream_settings(stream) + kSettingsKind) & (kKindOnePacket | kKindDeliverNow)) ||
                rd32(list + kListEntries) > 15)
                break;
        }
        if (any) stream_call(sub_0012FDBF, stream, 0x00130053, {k});
    }
    g_eax = any;
    vavodo_ret(4);
}

// Hand list k to the hardware voices; ecx stream, (k): the list methods,
// its notifier armed, the in-flight count, the completion event, the voices
// started and a starved stream resumed.
void sub_0012FDBF() {
    const uint32_t stream = g_ecx, k = vavodo_arg(0), entries = rd32(stream_list(stream, k) + kListEntries);
    wait_free_space(2 * hardware_voice_count(stream), true);
    write_hardware_voices(stream, VoiceLock::none, [&](uint32_t v) { send_list(k, hardware_voice(stream, v), entries); });
    wr8(stream_notifier(stream, k), kNotifierArmed);
    const uint32_t in_flight = rd32(stream + kStreamInFlight);
    wr32(stream + kStreamInFlight, in_flight + 1);
    if (in_flight == 0) wr32(stream + kStreamCurrent, k);
    if (!(rd32(stream_settings(stream) + kSettingsKind) & kKindDeliverNow)) stream_schedule(stream, 2, 0, 0, 0, 0x0012FDC0);
    stream_call(sub_0012EAF0, stream, 0x0012FDC1);
    stream_call(sub_0012DB5A, stream, 0x0012FDC2, {static_cast<uint32_t>(voice_flags(stream) & ~kFlagStarved)});
    vavodo_ret(4);
}

// Retire list k; ecx stream, (k, status for its packets). A list with no
// entries changes nothing.
void sub_0013018A() {
    const uint32_t stream = g_ecx, k = vavodo_arg(0), status = vavodo_arg(1), list = stream_list(stream, k);
    const IrqlGuard g = raise_irql(0x0013018B);
    if (rd32(list + kListEntries) != 0) {
        wait_free_space(2 * hardware_voice_count(stream), true);
        write_hardware_voices(stream, VoiceLock::none, [&](uint32_t v) { send_list(k, hardware_voice(stream, v), 0); });
        stream_call(sub_001300BD, stream, 0x0013018C, {list, status});
        wr32(list + kListEntries, 0);
        wr32(list + kListCovered, 0);
        wr32(stream + kStreamInFlight, rd32(stream + kStreamInFlight) - 1);
        wr32(stream + kStreamCurrent, ~rd32(stream + kStreamCurrent) & 1);
    }
    lower_irql(g, 0x0013018D);
    vavodo_ret(8);
}

// Service; ecx stream: retire the played lists, refill the free ones, until
// a fill places nothing. eax = bit 0 a list retired, bit 1 a list filled.
// Completions due at once are delivered after the section.
void sub_00130330() {
    const uint32_t stream = g_ecx;
    const IrqlGuard g = raise_irql(0x00130331);
    uint32_t result = 0;
    for (bool more = true; more;) {
        uint32_t played = rd32(stream + kStreamCurrent);
        for (int n = 0; n < 2; n++) {
            if (rd8(stream_notifier(stream, played)) != kNotifierDone) break;
            retire(stream, played, 0, 0x00130332);
            result |= 1;
            played = (played - 1) & 1;
        }
        uint32_t free_list = (rd32(stream + kStreamCurrent) + rd32(stream + kStreamInFlight)) & 1;
        for (int n = 0; n < 2; n++) {
            if (stream_call(sub_00130051, stream, 0x00130333, {free_list}) == 0) {
                more = false;
                break;
            }
            result |= 2;
            free_list = (free_list - 1) & 1;
        }
    }
    lower_irql(g, 0x00130334);
    if (rd32(stream_settings(stream) + kSettingsKind) & kKindDeliverNow) stream_call(sub_00130133, stream, 0x00130335);
    g_eax = result;
    vavodo_ret();
}

// Notification handler (the stream's slot 5); ecx stream. Notifier 3 done
// flushes the stream; otherwise a running stream is serviced, and one whose
// last list has played stops (when asked to stop once drained) or starves.
// eax = 1.
void sub_001303DE() {
    const uint32_t stream = g_ecx;
    const uint32_t end = stream_notifier(stream, kNotifierEnd);
    if (rd8(end) == kNotifierDone) {
        wr8(end, kNotifierArmed);
        stream_call(sub_0013024F, stream, 0x001303DF);
    } else if (stream_running(stream)) {
        const uint32_t serviced = stream_call(sub_00130330, stream, 0x001303E0);
        if ((serviced & 3) == 1 && rd32(stream + kStreamInFlight) == 0) {
            const uint16_t f = voice_flags(stream);
            if (f & kFlagStopWhenDrained)
                stream_call(sub_0012FC31, stream, 0x001303E1);
            else if (!(f & kFlagStarved))
                stream_call(sub_0012DB5A, stream, 0x001303E2, {static_cast<uint32_t>(f | kFlagStarved)});
        }
    }
    g_eax = 1;
    vavodo_ret();
}
