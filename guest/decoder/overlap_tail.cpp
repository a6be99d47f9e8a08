// The overlap tail a block leaves for the next: the signal past the output
// phases weighted by the falling window, stored as signed 17-bit values (a
// 16-bit low part per value, interleaved by channel, and one sign word per 16
// values, the first value's sign in bit 15).
#include "guest/decoder/codec_calls.h"

using namespace decoder;
namespace cs = codec_state;
namespace ch = channel_record;

namespace {

int32_t clamp17(int32_t i) { return i < -65536 ? -65536 : i > 65535 ? 65535 : i; }

// Stores values one after another; a sign word goes out with each 16th value
// of a region. A region whose count is not a multiple of 16 also writes its
// last group, the bits of the values it lacks 0, so that every stored value
// has its sign in the guest format.
class TailWriter {
public:
    TailWriter(uint32_t low, uint32_t signs, uint32_t stride) : low_(low), signs_(signs), stride_(stride) {}
    void store(float v) {
        const int32_t i = clamp17(vavodo_fist32(static_cast<double>(v)));
        wr16(low_, static_cast<uint16_t>(i));
        low_ += stride_;
        acc_ = (acc_ << 1) | (static_cast<uint32_t>(i) >> 31);
        if (++group_ == 16) put_sign_word();
    }
    void end_region() {
        if (group_ != 0) {
            acc_ <<= 16 - group_;
            put_sign_word();
        }
    }

private:
    void put_sign_word() {
        wr16(signs_, static_cast<uint16_t>(acc_));
        signs_ += 2;
        group_ = 0;
    }
    uint32_t low_, signs_, stride_, acc_ = 0, group_ = 0;
};

}  // namespace

// (codec, channel): the channel's overlap tail from where its output stopped
// to `tail_end`; `out_pos` moved there; eax 0; pops 8.
void sub_0015541B() {
    const uint32_t c = vavodo_arg(0), rec = vavodo_arg(1);
    const uint32_t stride = 2 * static_cast<uint32_t>(rd16(c + cs::kChannelCount));
    int32_t p = static_cast<int16_t>(rd16(rec + ch::kOutPos));
    uint32_t window = rd32(c + cs::kFallWinPtr), signal = rd32(rec + ch::kSignalPtr);
    TailWriter tail(rd32(rec + ch::kTailStart), rd32(rec + ch::kSignBase), stride);

    // Back along the signal from where the phases stopped, the window from its end.
    const int32_t len1 = 3 * rds32(c + cs::kPhase1End) - p;
    for (int32_t n = 0; n < len1; n++) {
        window -= 4;
        signal -= 4;
        tail.store(vavodo_f32(static_cast<double>(rdf(window)) * static_cast<double>(rdf(signal))));
    }
    tail.end_region();
    if (len1 > 0) p += len1;

    // Then forwards along the signal, the window still backwards, negated.
    const int32_t len2 = rds32(c + cs::kTailEnd) - p;
    for (int32_t n = 0; n < len2; n++) {
        window -= 4;
        tail.store(vavodo_f32(static_cast<double>(rdf(signal)) * -static_cast<double>(rdf(window))));
        signal += 4;
    }
    tail.end_region();
    if (len2 > 0) p += len2;

    wr16(rec + ch::kOutPos, static_cast<uint16_t>(p));
    g_eax = 0;
    vavodo_ret(8);
}
