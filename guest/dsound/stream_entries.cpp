// The stream implementations behind the public stream entries: each a
// locked entry (0x80004005 once the audio processor is shut down) that
// forwards to the stream's voice with thiscall, and the look-ahead of the
// stream's voice.
#include <cstdint>

#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/dsound_lock.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kVoicePart = 4, kRefs = 8, kOwnSettings = 32, kOwnVoice = 36;  // DSoundStream
const uint32_t kPlayedSettings = 0x88, kChannels = 0x0E, kBits = 0x0F, kBlock = 0x14;
const uint32_t kInfoFlags = 5, kStatusNoRoom = 0x88780032, kStatusAcceptsPacket = 1;

uint32_t voice_of(uint32_t stream) { return rd32(stream + kOwnVoice); }

bool failed(uint32_t status) { return static_cast<int32_t>(status) < 0; }

// Twice the larger of 32 sample frames and a block of the settings.
uint32_t look_ahead(uint32_t settings) {
    const uint32_t frame = (uint32_t{rd8(settings + kBits)} * rd8(settings + kChannels) * 4) & ~31u;
    const uint32_t block = rd32(settings + kBlock);
    return 2 * (frame > block ? frame : block);
}

}  // namespace

// AddRef (stream). eax = the new count of the stream's voice part.
void sub_0012966C() {
    const uint32_t stream = vavodo_arg(0);
    locked_entry(0x0012966D, 0x0012966E, [&]() -> uint32_t {
        const uint32_t count = rd32(stream + kRefs) + 1;
        wr32(stream + kRefs, count);
        return count;
    });
    vavodo_ret(4);
}

// Release (stream). eax = the new count, 0 once destroyed.
void sub_001296B3() {
    const uint32_t stream = vavodo_arg(0);
    locked_entry(0x001296B4, 0x001296B5, [&]() -> uint32_t {
        vavodo_call_args(sub_00128BE0, 0x001296B6, {stream + kVoicePart});
        return g_eax;
    });
    vavodo_ret(4);
}

// Information (stream, record out): flags, input size, output size, most
// look-ahead. eax = 0.
void sub_00129701() {
    const uint32_t stream = vavodo_arg(0), record = vavodo_arg(1);
    locked_entry(0x00129702, 0x00129703, [&]() -> uint32_t {
        wr32(record, kInfoFlags);
        wr32(record + 4, rd32(rd32(stream + kOwnSettings) + kBlock));
        wr32(record + 8, 0);
        wr32(record + 12, look_ahead(rd32(voice_of(stream) + kPlayedSettings)));
        return 0;
    });
    vavodo_ret(8);
}

// Status (stream, status out).
void sub_00129802() { forward_to_voice(kOwnVoice, sub_0012FBE0, 0x00129802, {vavodo_arg(1)}, 8); }
// Discontinuity (stream): stop once the queued packets have played.
void sub_00129768() { forward_to_voice(kOwnVoice, sub_0013015B, 0x00129768, {}, 4); }
// Flush (stream).
void sub_001297B5() { forward_to_voice(kOwnVoice, sub_0013024F, 0x001297B5, {}, 4); }
// Pause (stream, mode).
void sub_001298CA() { forward_to_voice(kOwnVoice, sub_00130661, 0x001298CA, {vavodo_arg(1)}, 8); }

// Submit (stream, input packet, output packet): queued only while the
// stream's status says it takes a packet. eax = the status query's failure,
// 0x88780032, or the submission's status. The output packet is not read.
void sub_00129853() {
    const uint32_t stream = vavodo_arg(0), packet = vavodo_arg(1);
    locked_entry(0x00129854, 0x00129855, [&]() -> uint32_t {
        const uint32_t mark = g_esp, status = vavodo_locals(4, 4);
        wr32(status, 0);
        g_ecx = voice_of(stream);
        vavodo_call_args(sub_0012FBE0, 0x00129856, {status});
        const uint32_t word = rd32(status);
        vavodo_locals_release(mark);
        if (failed(g_eax)) return g_eax;
        if (!(word & kStatusAcceptsPacket)) return kStatusNoRoom;
        g_ecx = voice_of(stream);
        vavodo_call_args(sub_0013059A, 0x00129857, {packet});
        return g_eax;
    });
    vavodo_ret(12);
}

// Flush at a time (stream, time low, time high, flags): flags 0 flush now.
void sub_0012991B() {
    const uint32_t stream = vavodo_arg(0), low = vavodo_arg(1), high = vavodo_arg(2), flags = vavodo_arg(3);
    locked_entry(0x0012991C, 0x0012991D, [&]() -> uint32_t {
        g_ecx = voice_of(stream);
        if (flags != 0)
            vavodo_call_args(sub_00130018, 0x0012991E, {low, high, flags});
        else
            vavodo_call(sub_0013024F, 0x0012991F);
        return g_eax;
    });
    vavodo_ret(16);
}

// Most look-ahead of a stream voice; ecx voice. eax = the bytes, ecx the
// block size, edx the channel count.
void sub_00128C54() {
    const uint32_t settings = rd32(g_ecx + kPlayedSettings);
    g_eax = look_ahead(settings);
    g_ecx = rd32(settings + kBlock);
    g_edx = rd8(settings + kChannels);
    vavodo_ret();
}
