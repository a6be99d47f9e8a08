// The decoder object's queries and requests: status, information, format,
// position, length, text blocks and the decode request.
#include "guest/decoder/decoder_calls.h"

using namespace decoder;
namespace ad = audio_decoder;

namespace {

bool ready(uint32_t object) { return (rd32(object + ad::kFlags) & decoder_flags::kReady) != 0; }

// The sample rate of a format summary's rate code; codes above 6 have none.
uint32_t rate_of_code(uint32_t code) {
    return code < 7 ? kRateOfCode[code] : 0;
}

}  // namespace

// (object, info): eax 0; pops 8. info +4 stays as the caller had it.
void sub_0014FBD9() {
    const uint32_t object = vavodo_arg(0), info = vavodo_arg(1);
    DecoderLock lock(object, 0x0014FBDA);
    wr32(info + buffer_info::kZero, 0);
    wr32(info + buffer_info::kKind, 3);
    wr32(info + buffer_info::kFrameBytes, rd32(object + format_info::kChannels) << 12);
    lock.leave(0x0014FBDB);
    g_eax = 0;
    vavodo_ret(8);
}

// (object): eax 0; pops 4.
void sub_0014FC12() {
    g_eax = 0;
    vavodo_ret(4);
}

// (object, address of a status word or 0): eax 0; pops 8.
void sub_0014FC17() {
    const uint32_t object = vavodo_arg(0), status = vavodo_arg(1);
    DecoderLock lock(object, 0x0014FC18);
    if (status != 0) wr32(status, ready(object) ? 2 : 0);
    lock.leave(0x0014FC19);
    g_eax = 0;
    vavodo_ret(8);
}

// (object, text-block request): eax 0, 0x80004005 or 0x8000FFFF; pops 8.
void sub_0014FC4C() {
    const uint32_t object = vavodo_arg(0), request = vavodo_arg(1);
    DecoderLock lock(object, 0x0014FC4D);
    uint32_t result = kNotReady;
    if (ready(object)) {
        vavodo_call_args(sub_0015033D, 0x0014FC4E, {rd32(object + ad::kParser), request});
        result = g_eax == 0 ? kOk : kFailed;
    }
    lock.leave(0x0014FC4F);
    g_eax = result;
    vavodo_ret(8);
}

// (object, input, packet): eax HRESULT; pops 12. Before the header is read
// the packet fails at once with nothing written.
void sub_0014FE35() {
    const uint32_t object = vavodo_arg(0), packet = vavodo_arg(2);
    DecoderLock lock(object, 0x0014FE36);
    uint32_t result = kNotReady;
    if (ready(object)) {
        vavodo_call_args(sub_0014F9B5, 0x0014FE37, {object, packet});
        result = g_eax;
    } else {
        const uint32_t status = rd32(packet + audio_packet::kStatus);
        if (status != 0) wr32(status, kFailed);
        const uint32_t size = rd32(packet + audio_packet::kCompletedSize);
        if (size != 0) wr32(size, 0);
    }
    lock.leave(0x0014FE38);
    g_eax = result;
    vavodo_ret(12);
}

// (object, two unread words, address of a position word or 0): eax 0; pops 16.
void sub_0014FC96() {
    const uint32_t object = vavodo_arg(0), position = vavodo_arg(3);
    if (position != 0) wr32(position, rd32(object + ad::kConsumedPos));
    g_eax = 0;
    vavodo_ret(16);
}

// (object, address of a length word or 0): eax 0; pops 8. The end of the
// last data packet, 0 before the header is read.
void sub_0014FCAC() {
    const uint32_t object = vavodo_arg(0), length = vavodo_arg(1);
    if (length != 0)
        wr32(length, rd32(object + format_info::kLastPacketPos) + rd32(object + format_info::kPacketSize));
    g_eax = 0;
    vavodo_ret(8);
}

// (object, format): eax 0; pops 8.
void sub_0014FD72() {
    const uint32_t object = vavodo_arg(0), format = vavodo_arg(1);
    for (uint32_t i = 0; i < decoder_format::kBytes; i += 4) wr32(format + i, 0);
    wr32(format + decoder_format::kVersion, rd32(object + format_info::kVersion));
    wr32(format + decoder_format::kRateHz, rate_of_code(rd32(object + format_info::kRateCode)));
    wr32(format + decoder_format::kChannels, rd32(object + format_info::kChannels));
    wr32(format + decoder_format::kDurationMs, rd32(object + format_info::kDurationMs));
    wr32(format + decoder_format::kBitsPerSecond, rd32(object + format_info::kBitsPerSecond));
    g_eax = 0;
    vavodo_ret(8);
}
