// The voice object every buffer and stream of the library owns: its
// construction and destruction (the buffer's level included), its voice
// notifier ranges and the status query over its flags word.
#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/object_refs.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kVtSoundVoice = 0x001851B4, kVtSoundBuffer = 0x001851D8;
const uint32_t kNotifierArea = 0x00134870;  // memory block 4: the notifier entries
const uint32_t kEntryBytes = 16, kStatus = 15;
const uint8_t kArmed = 0x80;

// Voice fields.
const uint32_t kRefs = 0x04, kManager = 0x08, kHandles = 0x0C, kFlags = 0x12, kSources = 0x44, kOrder = 0x4C,
               kCompletion = 0x54, kSourceLink = 0x5C, kListIndex = 0x65, kNotifiers = 0x68, kSource3d = 0x70,
               kFilter3d = 0x74, kSettings = 0x78, kMode3d = 0x7C;
// Buffer fields: its own settings, and the six event slots of 32 bytes.
const uint32_t kBufferSettings = 0x88, kEvents = 0x90, kEventBytes = 32, kEventKinds = 6;

const uint16_t kHeld = 0x0001, kStarted = 0x0002, kLooped = 0x0200, kStopping = 0x8000, kPausedKinds = 0x0444;

void self_link(uint32_t entry) {
    wr32(entry, entry);
    wr32(entry + 4, entry);
}

// Points `range` at `count` notifier entries from `first` and arms them.
void arm_range(uint32_t range, uint32_t first, uint32_t count) {
    const uint32_t entries = rd32(kNotifierArea) + kEntryBytes * first;
    wr32(range, entries);
    wr32(range + 4, count);
    for (uint32_t i = 0; i < count; i++) wr8(entries + kEntryBytes * i + kStatus, kArmed);
}

// Releases the object held in `field` through its slot 2, when there is one.
void release(uint32_t field, uint32_t return_address) {
    const uint32_t object = rd32(field);
    if (object == 0) return;
    vavodo_push32(object);
    vavodo_vcall(object, 8, return_address);
}

}  // namespace

// Voice constructor; ecx this, (manager, settings). eax = this.
void sub_0012E759() {
    const uint32_t voice = g_ecx, manager = vavodo_arg(0), settings = vavodo_arg(1);
    wr32(voice + kRefs, 1);
    wr32(voice, kVtSoundVoice);
    wr32(voice + kNotifiers, 0);
    wr32(voice + kNotifiers + 4, 0);
    vavodo_call_args(sub_0012E2E5, 0x0012E75A, {manager});
    wr32(voice + kManager, g_eax);
    vavodo_call_args(sub_0012E2E5, 0x0012E75B, {settings});
    wr32(voice + kSettings, g_eax);
    wr8(voice + kListIndex, 0xFF);
    for (uint32_t entry : {kOrder, kCompletion, kSourceLink, kSources}) self_link(voice + entry);
    wr32(voice + kMode3d, 0);
    for (uint32_t i = 0; i < 3; i++) wr16(voice + kHandles + 2 * i, 0xFFFF);
    g_eax = voice;
    vavodo_ret(8);
}

// Voice destructor body; ecx this.
void sub_0012E32F() {
    const uint32_t voice = g_ecx;
    wr32(voice, kVtSoundVoice);
    g_ecx = voice;
    vavodo_call(sub_0012E164, 0x0012E330);
    for (uint32_t field : {kSource3d, kFilter3d})
        if (const uint32_t block = rd32(voice + field)) vavodo_call_args(sub_0012BBAA, 0x0012E331, {block});
    release(voice + kSettings, 0x0012E332);
    release(voice + kManager, 0x0012E333);
    wr32(voice, kVtBase);
    vavodo_ret();
}

// Voice deleting destructor; ecx this, (flags).
void sub_0012E7C1() {
    delete_with(sub_0012E32F, 0x0012E7C2);
}

// Buffer destructor body; ecx this: the hardware voices stopped and given
// back, the six event slots cancelled with the manager, its settings
// released, then the voice's body.
void sub_0012F962() {
    const uint32_t buffer = g_ecx;
    wr32(buffer, kVtSoundBuffer);
    g_ecx = buffer;
    vavodo_call(sub_0012F830, 0x0012F963);
    const uint32_t manager = rd32(buffer + kManager);
    for (uint32_t kind = 0; kind < kEventKinds; kind++) {
        g_ecx = manager;
        vavodo_call_args(sub_0012CC21, 0x0012F964, {buffer + kEvents + kEventBytes * kind});
    }
    release(buffer + kBufferSettings, 0x0012F965);
    wr32(buffer + kBufferSettings, 0);
    g_ecx = buffer;
    vavodo_call(sub_0012E32F, 0x0012F966);
    vavodo_ret();
}

// Buffer deleting destructor; ecx this, (flags).
void sub_0012FA1F() {
    delete_with(sub_0012F962, 0x0012FA20);
}

// Notifier range over `count` entries from entry `first`, armed; ecx = the
// range, (first, count).
void sub_0012E2FA() {
    arm_range(g_ecx, vavodo_arg(0), vavodo_arg(1));
    vavodo_ret(8);
}

// The four notifiers of hardware voice v, armed; ecx = the range, (v in
// the low 16 bits).
void sub_0012E318() {
    const uint32_t voice = vavodo_arg(0) & 0xFFFF;
    arm_range(g_ecx, 2 + 4 * voice, 4);
    vavodo_ret(4);
}

// Status query; ecx this, (status out). 1 playing (a stopping voice still
// plays), 2 paused, +4 looped; eax = 0.
void sub_0012F10A_gen() {
    const uint16_t flags = rd16(g_ecx + kFlags);
    uint32_t status;
    if ((flags & (kHeld | kStarted)) != (kHeld | kStarted))
        status = (flags & (kHeld | kStopping)) == (kHeld | kStopping) ? 1 : 0;
    else
        status = ((flags & kPausedKinds) ? 2 : 1) + ((flags & kLooped) ? 4 : 0);
    wr32(vavodo_arg(0), status);
    g_eax = 0;
    vavodo_ret(4);
}

namespace {

const uint32_t kVtStreamSoundVoice = 0x001851FC;
const uint32_t kItemFlags = 8, kItemTarget = 12, kItemIndex = 16, kWorkItems = 6;
const uint32_t kDeferredRepeat = 0x5, kDeferredOnce = 0x1;

// The base voice with the given settings referenced again at +0x88, under
// its own virtual table.
void construct_voice(uint32_t voice, uint32_t vtable, uint32_t base_return) {
    const uint32_t manager = vavodo_arg(0), settings = vavodo_arg(1);
    g_ecx = voice;
    vavodo_call_args(sub_0012E759, base_return, {manager, settings});
    wr32(voice, vtable);
    vavodo_call_args(sub_0012E2E5, base_return + 1, {settings});
    wr32(voice + kBufferSettings, g_eax);
}

// Work item i of a voice: self-linked, aimed at the voice with argument i.
void make_item(uint32_t voice, uint32_t item, uint32_t i, uint32_t flags) {
    self_link(item);
    wr32(item + kItemTarget, voice);
    wr32(item + kItemIndex, i);
    wr32(item + kItemFlags, flags);
}

}  // namespace

// Buffer voice constructor; ecx this, (manager, settings). eax = this.
void sub_0012F350() {
    const uint32_t voice = g_ecx;
    construct_voice(voice, kVtSoundBuffer, 0x0012F351);
    for (uint32_t i = 0; i < kWorkItems; i++)
        make_item(voice, voice + kEvents + kEventBytes * i, i, i < 3 ? kDeferredRepeat : 0);
    g_eax = voice;
    vavodo_ret(8);
}

// Stream voice constructor; ecx this, (manager, settings). eax = this.
void sub_0012FF6D() {
    const uint32_t voice = g_ecx;
    construct_voice(voice, kVtStreamSoundVoice, 0x0012FF6E);
    for (uint32_t head : {0xB8u, 0xB0u, 0xC0u, 0x90u, 0xA0u}) self_link(voice + head);
    const uint32_t flags[kWorkItems] = {kDeferredRepeat, kDeferredOnce, kDeferredRepeat, kDeferredRepeat, 0, 0};
    for (uint32_t i = 0; i < kWorkItems; i++) make_item(voice, voice + 0xD8 + kEventBytes * i, i, flags[i]);
    wr16(voice + kFlags, rd16(voice + kFlags) | 0x0010);
    g_eax = voice;
    vavodo_ret(8);
}

// The 16-bit word at ecx &= dx.
void sub_0012FAB7() {
    wr16(g_ecx, rd16(g_ecx) & static_cast<uint16_t>(g_edx));
    vavodo_ret();
}

// The 16-bit word at ecx |= dx.
void sub_0012FABB() {
    wr16(g_ecx, rd16(g_ecx) | static_cast<uint16_t>(g_edx));
    vavodo_ret();
}
