// The sound engine object: construction, teardown, the channel pool's
// release, and two small routines that sit in the engine's code (the
// zeroing constructor of a list node or header, the pass-through to the
// library's periodic work).
#include "guest/sound/engine_layout.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

void zero_words(uint32_t from, uint32_t count) {
    for (uint32_t k = 0; k < count; k++) wr32(from + 4 * k, 0);
}

void restore_vtables(uint32_t self) {
    wr32(self + engine::kVtableWord, kEngineVtable);
    wr32(self + engine::kPool + pool::kVtableWord, kPoolVtable);
}

}  // namespace

// Constructor: ecx the engine; eax = this.
void sub_000EA820() {
    namespace e = engine;
    const uint32_t self = g_ecx;
    wr32(self + e::kVtableWord, kEngineVtable);
    // The pool's constructor, inlined.
    const uint32_t pool_base = self + e::kPool;
    wr32(pool_base + pool::kVtableWord, kPoolVtable);
    for (uint32_t n = 0; n < pool::kChannelCount; n++) {
        const uint32_t record = pool_base + pool::kChannels + channel::kBytes * n;
        wr32(record + channel::kBuffer, 0);
        wr32(record + channel::kId, n);
        wr32(record + channel::kPosition, n);
        wr32(pool_base + pool::kStack + 4 * n, record);
    }
    wr32(pool_base + pool::kTaken, 0);
    wr32(pool_base + pool::kCapacity, pool::kChannelCount);
    wr32(self + e::kDirectSound, 0);
    wr32(self + e::kStreamContext, 0);
    wr32(self + e::kWorkBlock, 0);
    zero_words(self + e::kIdListBlock, 10);
    wr8(self + e::kVerbose, 0);
    zero_words(self + e::kSixWords, 134);
    for (uint32_t k = 0; k < e::kVolumeCount; k++) wr32(self + e::kVolumes + 4 * k, static_cast<uint32_t>(kSilent));
    wr8(self + e::kMusicHold, 0);
    wr32(self + e::kHeldMusic, 0);
    wr32(self + e::kHeldMusicB, 0);
    zero_words(self + e::kMusicQueue, 272);
    zero_words(self + e::kRampQueue, 128);
    wr32(self + e::kRampQueueCount, 0);
    wr32(self + e::kMusicQueueCount, 0);
    wr8(self + e::kDirect, 0);
    wr32(self + e::kEnvironment, 0xFFFFFFFFu);
    zero_words(self + e::kReverbLevel, 7);
    wr8(self + e::kPaused, 0);
    zero_words(self + e::kSeconds, 4);
    g_eax = self;
    vavodo_ret();
}

// Destructor body: the two virtual tables put back; nothing is released.
void sub_000EA960() {
    restore_vtables(g_ecx);
    vavodo_ret();
}

// Scalar deleting destructor (flags): bit 0 frees the object; eax = this.
void sub_000EBEF0() {
    const uint32_t self = g_ecx, flags = vavodo_arg(0);
    restore_vtables(self);
    if (flags & 1) vavodo_call_cdecl(sub_000FFDE6, 0x000EBEF1, {self});
    g_eax = self;
    vavodo_ret(4);
}

// The pool's scalar deleting destructor (flags); eax = this.
void sub_000EB610() {
    const uint32_t self = g_ecx, flags = vavodo_arg(0);
    wr32(self + pool::kVtableWord, kPoolVtable);
    if (flags & 1) vavodo_call_cdecl(sub_000FFDE6, 0x000EB611, {self});
    g_eax = self;
    vavodo_ret(4);
}

// Channel release (channel): the record swaps places with the last taken
// entry of the stack, so that the taken ones stay first; eax = channel. A
// channel already in the free part (released twice) is left alone.
void sub_000EB630() {
    const uint32_t self = g_ecx, released = vavodo_arg(0);
    const uint32_t taken = rd32(self + pool::kTaken);
    if (released != 0 && taken != 0 && rd32(released + channel::kPosition) >= taken) {
        VAVODO_LOG_ONCE("[SOUND] channel released while free: ignored\n");
    } else if (released != 0 && taken != 0) {
        const uint32_t top = taken - 1;
        wr32(self + pool::kTaken, top);
        const uint32_t last = rd32(self + pool::kStack + 4 * top);
        if (released != last) {
            const uint32_t position = rd32(released + channel::kPosition);
            wr32(self + pool::kStack + 4 * position, last);
            wr32(last + channel::kPosition, position);
            wr32(self + pool::kStack + 4 * top, released);
            wr32(released + channel::kPosition, top);
        }
    }
    g_eax = released;
    vavodo_ret(4);
}

// Clears the direct flag: music requests are queued again.
void sub_000EB440() {
    wr8(g_ecx + engine::kDirect, 0);
    vavodo_ret();
}

// A CountedListNode or CountedList header: three zero dwords; eax = this.
void sub_000EB600() {
    const uint32_t self = g_ecx;
    zero_words(self, 3);
    g_eax = self;
    vavodo_ret();
}

// Straight on to the library's periodic work.
void sub_000EA980() {
    vavodo_jump(sub_0012A146);
}
