// Buffer parameter bodies that take the library lock themselves.
#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/dsound_lock.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kOwnSettings = 28, kOwnVoice = 32;                     // DSoundBuffer
const uint32_t kData = 0xB8, kDataBytes = 0xBC, kKind = 0x08;          // BufferSettings
const uint32_t kVoiceSettings = 0x88, kSavedPosition = 0x150;         // the buffer's SoundVoice
const uint32_t kDeferData = 0x40000;

bool failed(uint32_t status) { return static_cast<int32_t>(status) < 0; }

}  // namespace

// Set the sample data (buffer, address, bytes): the voice lets go of the old
// data, the settings take the new, and a buffer with data is prepared again
// unless its settings defer that. eax = status.
void sub_0012B314() {
    const uint32_t buffer = vavodo_arg(0), data = vavodo_arg(1), bytes = vavodo_arg(2);
    const uint32_t non_empty = (data != 0 || bytes != 0) ? 1 : 0;
    locked_entry(0x0012B315, 0x0012B316, [&]() -> uint32_t {
        const uint32_t settings = rd32(buffer + kOwnSettings), voice = rd32(buffer + kOwnVoice);
        if (data == rd32(settings + kData) && bytes == rd32(settings + kDataBytes)) return 0;
        g_ecx = voice;
        g_eax = settings;
        vavodo_call_args(sub_0012F99F, 0x0012B317, {non_empty});
        if (failed(g_eax)) return g_eax;
        g_ecx = settings;
        vavodo_call_args(sub_0012B288, 0x0012B318, {data, bytes});
        if (failed(g_eax)) return g_eax;
        if (!non_empty) return 0;
        wr32(voice + kSavedPosition, 0);
        const uint32_t own = rd32(voice + kVoiceSettings);
        if (rd32(own + kKind) & kDeferData) return 0;
        g_ecx = voice;
        g_edx = own;
        vavodo_call(sub_0012F505, 0x0012B319);
        return g_eax;
    });
    vavodo_ret(12);
}
