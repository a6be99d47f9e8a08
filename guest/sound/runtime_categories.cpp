// Category settings and pushes to the playing sounds, notification requests
// applied to their targets, and the pass-throughs to the DirectSound device.
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"

using namespace audio_runtime;

namespace {

uint32_t find_category(uint32_t self, uint32_t wanted) {
    const uint32_t head = self + runtime::kCategories;
    for (uint32_t l = rd32(head + link::kNext); l != head; l = rd32(l + link::kNext))
        if (rd16(l + category::kCategory) == wanted) return l;
    return 0;
}

// Each playing sound of the category (every one for 255), the next link read
// before the sound's routine runs.
template <class Each>
void each_sound_of(uint32_t self, uint32_t category_word, Each each) {
    const bool all = static_cast<uint16_t>(category_word) == category::kAll;
    each_on(self + runtime::kPlayingSounds, playing::kLink, [&](uint32_t sound) {
        if (all || rd8(rd32(sound + playing::kRecord) + playing::kRecordCategory) == static_cast<uint8_t>(category_word))
            each(sound);
    });
}

}  // namespace

// Find: ecx the runtime, stack (category, out or 0); eax the record or 0.
void sub_001355C3() {
    const uint32_t record = find_category(g_ecx, vavodo_arg(0)), out = vavodo_arg(1);
    if (record != 0 && out != 0)
        wr32(out, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(rd16(record + category::kValue)))));
    g_eax = record;
    vavodo_ret(8);
}

// Set: ecx the runtime, stack (category, value); eax the record, or 0 without memory.
void sub_001355F3() {
    const uint32_t self = g_ecx, wanted = vavodo_arg(0), value = vavodo_arg(1);
    uint32_t record = find_category(self, wanted);
    if (record == 0) {
        record = alloc_by_class(alloc_class::kSmall, category::kBytes, 0x001355F4);
        if (record != 0) list_append(self + runtime::kCategories, record);
    }
    if (record != 0) {
        wr16(record + category::kCategory, static_cast<uint16_t>(wanted));
        wr16(record + category::kValue, static_cast<uint16_t>(value));
    }
    g_eax = record;
    vavodo_ret(8);
}

// Set a category's value and refresh the volume of its playing sounds:
// stack (runtime, category, value); eax 0.
void sub_00135821() {
    const uint32_t self = vavodo_arg(0), wanted = vavodo_arg(1) & 0xFFFF, value = vavodo_arg(2);
    under_stream_lock(0x00135822, 0x00135825, [&] {
        g_ecx = self;
        vavodo_call_args(sub_001355F3, 0x00135823, {wanted, value});
        each_sound_of(self, wanted, [](uint32_t sound) {
            g_ecx = sound;
            vavodo_call(sub_0013907B, 0x00135824);
        });
        return 0u;
    });
    vavodo_ret(12);
}

// Push a value to every playing sound of a category: stack (runtime, category, value); eax 0.
void sub_001358BD() {
    const uint32_t self = vavodo_arg(0), wanted = vavodo_arg(1), value = vavodo_arg(2);
    under_stream_lock(0x001358BE, 0x001358C0, [&] {
        each_sound_of(self, wanted, [&](uint32_t sound) {
            g_ecx = sound;
            vavodo_call_args(sub_00138FE4, 0x001358BF, {value});
        });
        return 0u;
    });
    vavodo_ret(12);
}

// Apply a request: stack (request, flag 1 register / 0 remove); eax 0.
// Bit 1 of its flags names a bank-level request, bit 0 a wave-source one.
void sub_00135919() {
    const uint32_t request = vavodo_arg(0), flag = vavodo_arg(1);
    const uint16_t flags = rd16(request + 2);
    g_ecx = rd32(request + 4);
    if (flags & 2)
        vavodo_call_args(sub_001361DB, 0x0013591A, {request, flag});
    else if (flags & 1)
        vavodo_call_args(sub_0013723C, 0x0013591B, {request, flag});
    g_eax = 0;
    vavodo_ret(8);
}

namespace {

void apply_locked(uint32_t flag, uint32_t site) {
    const uint32_t self = vavodo_arg(0), request = vavodo_arg(1);
    under_stream_lock(site, site + 2, [&] {
        g_ecx = self;
        vavodo_call_args(sub_00135919, site + 1, {request, flag});
        return g_eax;
    });
    vavodo_ret(8);
}

}  // namespace

// Register a request: stack (runtime, request).
void sub_0013594C() { apply_locked(1, 0x0013594D); }

// Remove a request: stack (runtime, request).
void sub_0013597D() { apply_locked(0, 0x0013597E); }

// Device parameters: stack (runtime, record, flags); the device call's HRESULT.
// A runtime whose device creation failed has no device: refused with
// 0x80004005 instead of handing the library a null device.
void sub_00135886() {
    const uint32_t self = vavodo_arg(0), record = vavodo_arg(1), flags = vavodo_arg(2);
    under_stream_lock(0x00135887, 0x00135889, [&] {
        const uint32_t device = rd32(self + runtime::kDevice);
        if (device == 0) return kFail;
        vavodo_call_args(sub_0012B4CA, 0x00135888, {device, record, flags});
        return g_eax;
    });
    vavodo_ret(12);
}

// Pass-through of five arguments to the library's device entry.
void sub_00135EDF() {
    vavodo_call_args(sub_0012AE22, 0x00135EE0, {vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), vavodo_arg(4)});
    vavodo_ret(20);
}
