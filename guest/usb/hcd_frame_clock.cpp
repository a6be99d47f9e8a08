// The frame clock: USB frames counted against the audio processor's 48 kHz
// samples, the controller's frame length nudged one bit time at a time so a
// frame keeps lasting 48 samples.
#include "guest/usb/audio_clock.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

const uint32_t kReference = 0x4D0, kLastDrift = 0x4D4, kLastMeasured = 0x4D8;
const uint32_t kMinimumGap = 20, kSteadyDriftGap = 25001;
const uint32_t kIntervalMask = 0x3FFF, kIntervalToggle = 0x80000000;

// One bit time longer or shorter, within 11985..12015; the register is
// written with its toggle flipped whether or not the length moved.
void adjust(uint32_t regs, int32_t drift) {
    uint32_t v = __atomic_load_n(gptr<uint32_t>(regs + kHcFmInterval), __ATOMIC_RELAXED);
    if (drift > 0) {
        if ((v & kIntervalMask) <= 12014) v += 1;
    } else if ((v & kIntervalMask & ~1u) >= 11986) {  // the guest tests with bit 0 cleared
        v -= 1;
    }
    wr32(regs + kHcFmInterval, v + kIntervalToggle);
}

}  // namespace

// ecx HostControllerRecord, at the start of every run of the controller DPC.
void sub_0016EBE9() {
    const uint32_t record = g_ecx;
    // The guest reads the two counters between cli and sti. Here the DPC runs
    // on the timer thread under the CPU lock and the controller's interrupt
    // routine runs under that same lock, so no interrupt routine can come
    // between the reads: the bracket needs no instruction of its own.
    const uint32_t hcca = rd32(record + kHcrHcca);
    const uint32_t frame16 = __atomic_load_n(gptr<uint16_t>(hcca + 0x80), __ATOMIC_RELAXED);
    const uint32_t samples = audio_sample_counter();

    const uint32_t high = rd32(record + kHcrFrameHigh);
    const uint32_t frame = (high | (frame16 & 0x7FFF)) + ((high ^ frame16) & 0x8000);
    const uint32_t since = frame - rd32(record + kLastMeasured);
    if (since < kMinimumGap) {
        vavodo_ret();
        return;
    }
    const uint32_t expected = frame * 48 - samples;
    const auto retake_reference = [&] {
        wr32(record + kLastDrift, 0);
        wr32(record + kReference, expected);
        wr32(record + kLastMeasured, frame);
    };
    if (rd32(record + kReference) == 0) {
        retake_reference();
        vavodo_ret();
        return;
    }
    int32_t d = static_cast<int32_t>(expected - rd32(record + kReference));
    if (d < 0) d += 47;
    const int32_t q = d / 48;
    const int32_t old_w = static_cast<int32_t>(rd32(record + kLastDrift));
    const uint32_t regs = rd32(record + kHcrRegisters);
    if (q == old_w) {
        if (q != 0 && since >= kSteadyDriftGap) {
            wr32(record + kLastMeasured, frame);
            adjust(regs, q);
        }
        vavodo_ret();
        return;
    }
    wr32(record + kLastDrift, static_cast<uint32_t>(q));
    wr32(record + kLastMeasured, frame);
    const int32_t delta = q - old_w;
    if (delta < -3 || delta > 3) {
        retake_reference();
    } else if (q != 0 && (old_w == 0 || delta > 0)) {
        adjust(regs, q);
    }
    vavodo_ret();
}
