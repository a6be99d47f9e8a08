// The front-end method writes of a voice configuration change, as the sound
// library sends them for an envelope on a three-voice record (27 methods:
// select, lock, seven configuration words, unlock per hardware voice):
// through the register-window call, against the same writes as plain guest
// stores that fault and are emulated; and the library's translated envelope
// routine itself on that record (its IRQL guard through the bound kernel
// imports, its free-space wait and the 27 writes through the call); a
// volume change on a six-channel buffer through the library's setter; and a
// play/stop pair on a buffer through the library's requests; and one 4 KB
// packet submitted to a running stream (its placement into a segment entry
// through the front-end window and the list programming).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "audio/apu.h"
#include "guest/dsound/dsound_globals.h"
#include "kernel/irql.h"
#include "kernel/kernel_binding.h"
#include "platform/faults.h"
#include "platform/memory.h"
#include "runtime/abi_table.h"
#include "runtime/guest_memory.h"
#include "runtime/program/program_table.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint64_t kSpan = 1ull << 33;
constexpr uint32_t kContig = 0x80000000u, kContigBytes = 1u << 20;
constexpr uint32_t kVoices = 0x00010000;
// The image, its import slots, the kernel data area, records and the stack;
// the TIB at 0x4000.
constexpr uint32_t kLow = 0x00001000, kLowBytes = 0x013FF000, kStackTop = 0x01300000, kTib = 0x4000;
constexpr uint32_t kSlotSystemTime = 0x0016FFC4;
constexpr uint32_t kSegments = 0x00040000;  // the processor's stream segment table (physical)

// A guest window whose register window stays reserved without access, with
// the game's translated code dispatched and the sound library's two IRQL
// imports bound to the kernel (and the system time the stop reads).
struct Machine {
    uint8_t* span = nullptr;
    MCPXAPUState* state = nullptr;
    bool routines = false;
    Machine() {
        span = plat_span_reserve(kSpan);
        if (!span || !plat_commit_fixed(span + kContig, kContigBytes)) return;
        g_xbox_mem_offset = reinterpret_cast<uintptr_t>(span);
        state = apu_state_create(span);
        apu_state_publish(state);
        state->regs[APU_VPVADDR] = kVoices;
        state->regs[APU_VPSSLADDR] = kSegments;
        if (!plat_commit_fixed(span + kLow, kLowBytes)) return;
        vavodo_bind_program();
        if (!vavodo_dispatch_init()) return;
        // A thunk table from the system time to the page-lock slot: only
        // five words name ordinals (KeQuerySystemTime 128, KfLowerIrql 161,
        // KfRaiseIrql 160, MmGetPhysicalAddress 173, MmLockUnlockBufferPages
        // 175).
        const uint32_t first = kSlotSystemTime, last = dsound::kSlotLockPages;
        wr32(first, 0x80000000u | 128);
        wr32(dsound::kSlotLowerIrql, 0x80000000u | 161);
        wr32(dsound::kSlotRaiseIrql, 0x80000000u | 160);
        wr32(dsound::kSlotPhysicalAddress, 0x80000000u | 173);
        wr32(last, 0x80000000u | 175);
        xbox_kernel_set_thunk_address(first, (last - first) / 4 + 1);
        xbox_kernel_bridge_init();
        g_fs_base = kTib;
        g_vavodo_checked = 0;
        routines = rd32(first) == KERNEL_THUNK_VA && rd32(last) == KERNEL_THUNK_VA + (last - first) &&
                   rd32(dsound::kSlotLowerIrql) == KERNEL_THUNK_VA + (dsound::kSlotLowerIrql - first) &&
                   rd32(dsound::kSlotRaiseIrql) == KERNEL_THUNK_VA + (dsound::kSlotRaiseIrql - first);
    }
};

Machine& machine() {
    static Machine m;
    return m;
}

// The 27 (method, value) pairs of the envelope routine on voices 0x40-0x42.
struct Write {
    uint32_t method, value;
};
struct Sequence {
    Write w[27];
    Sequence() {
        const uint32_t words[][2] = {{0x318, 0x0001F0F0}, {0x308, 0x11223344}, {0x30C, 0x55667788},
                                     {0x310, 0x99AABBCC}, {0x314, 0xDDEEFF00}, {0x36C, 0x05060708}};
        int n = 0;
        for (uint32_t v = 0; v < 3; v++) {
            w[n++] = {0x2F8, 0x40 + v};
            w[n++] = {0x2FC, 1};
            for (const auto& word : words) w[n++] = {word[0], word[1]};
            w[n++] = {0x2FC, 0};
        }
    }
};

void BM_EnvelopeMethodsThroughTheCall(benchmark::State& st) {
    Machine& m = machine();
    if (!m.state) {
        st.SkipWithError("no guest window");
        return;
    }
    const Sequence s;
    for (auto _ : st)
        for (const Write& w : s.w) xbox_apu_w32(APU_BASE + APU_VP_BASE + w.method, w.value);
    st.SetItemsProcessed(st.iterations() * 27);
}
BENCHMARK(BM_EnvelopeMethodsThroughTheCall);

// The translated routines and the kernel binding are there (else the
// benchmark is skipped, saying so).
bool have_routines(benchmark::State& st) {
    if (machine().routines) return true;
    st.SkipWithError("no translated routines or kernel binding");
    return false;
}

// A voice record of three hardware voices (handles 0x40-0x42) with its
// manager, source, 3D filter and settings, and `flags` at +0x12.
void lay_out_three_voices(uint32_t voice, uint32_t manager, uint32_t settings, uint32_t source, uint32_t filter3d,
                          uint16_t flags) {
    wr32(voice + 0x08, manager);
    wr32(voice + 0x70, source);
    wr32(voice + 0x74, filter3d);
    wr32(voice + 0x78, settings);
    for (uint32_t i = 0; i < 3; i++) wr16(voice + 0x0C + 2 * i, static_cast<uint16_t>(0x40 + i));
    wr8(voice + 0x64, 3);
    wr16(voice + 0x12, flags);
}

// The envelope routine on a three-voice record (handles 0x40-0x42), as the
// sound library's tests lay it out.
void BM_EnvelopeRoutineOnThreeVoices(benchmark::State& st) {
    if (!have_routines(st)) return;
    const uint32_t voice = 0x01000000, manager = 0x01000100, settings = 0x01000900, params3d = 0x01000A00,
                   source = 0x01000A80, filter3d = 0x01000B80, envelope = 0x01000C00;
    wr32(settings + 0xB4, params3d);
    lay_out_three_voices(voice, manager, settings, source, filter3d, 0x0001);
    const uint32_t words[] = {0x12A5F3C1, 0x0001F0F0, 0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00,
                              0x01020304, 0x05060708, 0x0A0B0C0D, 0x0E0F1011, 0x12131415};
    for (uint32_t k = 0; k < 11; k++) wr32(voice + 0x14 + 4 * k, words[k]);
    const uint32_t envelope_words[] = {1, 3, 0x456, 0x789, 0xABC, 0xDEF, 0x321, 0x44, 0x55, 0x66};
    for (uint32_t k = 0; k < 10; k++) wr32(envelope + 4 * k, envelope_words[k]);
    g_esp = kStackTop - 16;
    for (auto _ : st) {
        g_ecx = voice;
        vavodo_push32(envelope);
        vavodo_call(sub_0012DE74, 0x00012345);
    }
    if (g_esp != kStackTop - 16) st.SkipWithError("guest stack out of balance");
    if (g_eax != 0 || g_current_irql != 0) st.SkipWithError("the routine failed or left the IRQL raised");
    st.SetItemsProcessed(st.iterations() * 27);
}
BENCHMARK(BM_EnvelopeRoutineOnThreeVoices);

// A volume change on a six-channel buffer (three hardware voices, 18
// method writes: select, lock, three volume words, unlock each) through the
// library's voice-level volume setter.
void BM_VolumeChangeOnSixChannels(benchmark::State& st) {
    if (!have_routines(st)) return;
    const uint32_t record = 0x01002000, voice = 0x01002100, manager = 0x01002300, settings = 0x01002B00,
                   source = 0x01002C80, filter3d = 0x01002D80;
    for (uint32_t a = record; a < 0x01003000; a += 4) wr32(a, 0);
    wr32(record + 12, voice);
    wr32(record + 16, settings);
    lay_out_three_voices(voice, manager, settings, source, filter3d, 0x0003);
    wr16(settings + 0x0C, 1);
    wr8(settings + 0x0E, 6);
    wr8(settings + 0x0F, 16);
    wr32(settings + 0x24, 6);
    for (uint32_t b = 0; b < 6; b++) wr8(settings + 0x28 + b, static_cast<uint8_t>(b));
    g_esp = kStackTop - 16;
    uint32_t volume = 0;
    for (auto _ : st) {
        vavodo_push32(0u - (volume++ & 0x3FF));
        vavodo_push32(record);
        vavodo_call(sub_00128FAA, 0x00012345);
    }
    if (g_esp != kStackTop - 16) st.SkipWithError("guest stack out of balance");
    if (g_current_irql != 0) st.SkipWithError("the routine left the IRQL raised");
    st.SetItemsProcessed(st.iterations() * 18);
}
BENCHMARK(BM_VolumeChangeOnSixChannels);

// An empty list: the head linked to itself both ways.
void self_link(uint32_t entry) {
    wr32(entry, entry);
    wr32(entry + 4, entry);
}

// What a buffer and a stream of one hardware voice (0x40, no second voice)
// share: their links to the vtable, manager, notifier array, 3D source and
// filter and the settings (read through two fields), the manager's six voice
// lists empty, and 16-bit stereo in the settings.
void plant_voice_object(uint32_t object, uint32_t vtable, uint32_t manager, uint32_t notifiers, uint32_t source,
                        uint32_t filter3d, uint32_t settings) {
    wr32(object, vtable);
    wr32(object + 0x08, manager);
    wr16(object + 0x0C, 0x40);
    wr16(object + 0x0E, 0xFFFF);
    wr16(object + 0x10, 0xFFFF);
    wr8(object + 0x64, 1);
    wr32(object + 0x68, notifiers);
    wr32(object + 0x70, source);
    wr32(object + 0x74, filter3d);
    wr32(object + 0x78, settings);
    wr32(object + 0x88, settings);
    for (uint32_t at : {0x728u, 0x730u, 0x738u, 0x740u, 0x748u, 0x750u}) self_link(manager + at);
    wr16(settings + 0x0C, 1);
    wr8(settings + 0x0E, 2);
    wr8(settings + 0x0F, 16);
    wr32(settings + 0x14, 4);
}

// A play from the beginning and a stop of a held, mapped 16-bit stereo
// buffer of one hardware voice, through the library's play and stop
// requests: buffer programming and voice-on, then play cursor, voice-off and
// the status poll on the buffer's own event slots. The processor's voice-end
// report and the library's voice DPC are not part of the pair: after each
// stop the voice is put back as they leave it (out of both voice lists, the
// stopping state gone).
void BM_PlayStopPair(benchmark::State& st) {
    if (!have_routines(st)) return;
    Machine& m = machine();
    const uint32_t buffer = 0x01004000, vtable = 0x01004200, notifiers = 0x01004280, manager = 0x01004400,
                   settings = 0x01004C00, source = 0x01004D00, filter3d = 0x01004E00, data = 0x01005000;
    for (uint32_t a = buffer; a < 0x01006000; a += 4) wr32(a, 0);
    // The processor's list registers per list, and where its voice array lies.
    for (uint32_t l = 0; l < 3; l++)
        for (uint32_t k = 0; k < 3; k++) wr32(0x00133F5C + 12 * l + 4 * k, voice_list_regs[l][k]);
    wr32(0x00134860, kVoices);
    // The buffer's schedule, cancel and dispatch slots are the library's own.
    wr32(vtable + 0x18, 0x0012F307);
    wr32(vtable + 0x1C, 0x0012F336);
    wr32(vtable + 0x20, 0x0012F9D0);
    plant_voice_object(buffer, vtable, manager, notifiers, source, filter3d, settings);
    wr32(buffer + 0x14, 0x0001F3C1);
    wr32(buffer + 0x6C, 4);
    wr32(buffer + 0x15C, 0x00123466);
    for (uint32_t node : {0x44u, 0x4Cu, 0x54u, 0x5Cu}) self_link(buffer + node);
    for (uint32_t kind = 0; kind < 6; kind++) {
        self_link(buffer + 0x90 + 32 * kind);
        wr32(buffer + 0x90 + 32 * kind + 8, kind < 3 ? 5 : 0);
    }
    wr32(settings + 0xB8, data);
    wr32(settings + 0xBC, 0x1000);
    wr32(settings + 0xC4, 0x1000);
    g_esp = kStackTop - 16;
    bool played = true, stopped = true;
    for (auto _ : st) {
        wr16(buffer + 0x12, 0x0101);  // held and mapped
        wr8(buffer + 0x65, 0xFF);
        g_ecx = buffer;
        vavodo_push32(2);  // from the beginning
        vavodo_call(sub_0012F553, 0x00012345);
        bool listed = false;  // voice-on reached the processor
        for (uint32_t l = 0; l < 3; l++) listed |= (m.state->regs[voice_list_regs[l][0]].load() & 0xFFFF) == 0x40;
        played &= g_eax == 0 && (rd16(buffer + 0x12) & 0x0002) != 0 && listed;
        g_ecx = buffer;
        vavodo_push32(0);
        vavodo_call(sub_0012F66C, 0x00012345);
        stopped &= g_eax == 0 && (rd16(buffer + 0x12) & 0x8000) != 0;
        // What the voice-end report and the voice DPC leave.
        for (uint32_t l = 0; l < 3; l++) m.state->regs[voice_list_regs[l][0]].store(0xFFFF);
        for (uint32_t l = 0; l < 3; l++) self_link(manager + 0x728 + 8 * l);
        self_link(buffer + 0x4C);
    }
    if (g_esp != kStackTop - 16) st.SkipWithError("guest stack out of balance");
    if (g_current_irql != 0) st.SkipWithError("a routine left the IRQL raised");
    if (!played || !stopped) st.SkipWithError("the buffer did not start or did not stop");
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PlayStopPair);

// One 4 KB packet submitted to a running 16-bit stereo stream of one
// hardware voice through the library's submit: the page lock, the service
// placing it as one segment entry (window base method and the entry's two
// words), the list programming, the notifier and the completion event
// scheduled on the stream's own slot. After each submit the packet record
// goes back to the free list and the list to empty, as a retire leaves them
// (the retire itself is not part of the figure).
void BM_StreamPacketSubmit(benchmark::State& st) {
    if (!have_routines(st)) return;
    const uint32_t stream = 0x01008000, vtable = 0x01008200, notifiers = 0x01008280, packet = 0x010082C0,
                   records = 0x01008300, manager = 0x01008400, settings = 0x01008C00, source = 0x01008D00,
                   filter3d = 0x01008E00, data = 0x01009000;
    for (uint32_t a = stream; a < data; a += 4) wr32(a, 0);
    const auto append = [](uint32_t head, uint32_t entry) {
        const uint32_t last = rd32(head + 4);
        wr32(entry, head);
        wr32(entry + 4, last);
        wr32(last, entry);
        wr32(head + 4, entry);
    };
    // The stream's schedule and cancel slots are the library's own.
    wr32(vtable + 0x18, 0x0012FF24);
    wr32(vtable + 0x1C, 0x0012FF53);
    plant_voice_object(stream, vtable, manager, notifiers, source, filter3d, settings);
    wr8(stream + 0x65, 0xFF);
    wr32(stream + 0x8C, 0x00850000);  // 16-bit stereo
    for (uint32_t head : {0x90u, 0xA0u, 0xB0u, 0xB8u, 0xC0u}) self_link(stream + head);
    const uint32_t slot_flags[] = {5, 1, 5, 5, 0, 0};
    for (uint32_t kind = 0; kind < 6; kind++) {
        const uint32_t slot = stream + 0xD8 + 32 * kind;
        self_link(slot);
        wr32(slot + 8, slot_flags[kind]);
        wr32(slot + 12, stream);
        wr32(slot + 16, kind);
    }
    wr32(stream + 0xC8, records);
    for (uint32_t i = 0; i < 4; i++) append(stream + 0xB8, records + 40 * i);
    const uint32_t words[] = {data, 4096, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 6; i++) wr32(packet + 4 * i, words[i]);
    g_esp = kStackTop - 16;
    bool placed = true;
    for (auto _ : st) {
        wr16(stream + 0x12, 0x0003);  // held and running
        g_ecx = stream;
        vavodo_push32(packet);
        vavodo_call(sub_0013059A, 0x00012345);
        placed &= g_eax == 0 && rd32(stream + 0x98) == 1 && rd32(stream + 0x9C) == 4096;
        // As the retire of list 0 and the delivery leave the stream.
        const uint32_t entry = rd32(stream + 0x90);
        self_link(stream + 0x90);
        wr32(stream + 0x98, 0);
        wr32(stream + 0x9C, 0);
        wr32(stream + 0x19C, 0);
        wr32(stream + 0x198, 0);
        if (entry != stream + 0x90) append(stream + 0xB8, entry);
    }
    if (g_esp != kStackTop - 16) st.SkipWithError("guest stack out of balance");
    if (g_current_irql != 0) st.SkipWithError("a routine left the IRQL raised");
    // A packet left pending (the list move not taking it to the list) would
    // be placed again into every entry of the list: no figure then.
    if (!placed) st.SkipWithError("the packet was not placed as one entry (is the list move built?)");
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_StreamPacketSubmit);

int trap(plat_fault* f) {
    const uint64_t guest = f->fault_address - g_xbox_mem_offset;
    if (f->kind != PLAT_FAULT_ACCESS || guest < APU_BASE || guest >= APU_BASE + 0x80000)
        return PLAT_FAULT_CONTINUE_SEARCH;
    return apu_mmio_emulate(machine().state, f, f->fault_address, static_cast<uint32_t>(guest), f->is_write)
               ? PLAT_FAULT_CONTINUE_EXECUTION
               : PLAT_FAULT_CONTINUE_SEARCH;
}

[[gnu::noinline]] void store(volatile uint32_t* p, uint32_t v) {
    *p = v;
}

void BM_EnvelopeMethodsAsTrappedStores(benchmark::State& st) {
    Machine& m = machine();
    plat_fault_registration* reg = m.state ? plat_fault_add_first(trap) : nullptr;
    if (!reg) {
        st.SkipWithError("no fault hook");
        return;
    }
    const Sequence s;
    for (auto _ : st)
        for (const Write& w : s.w)
            store(reinterpret_cast<volatile uint32_t*>(vavodo_host(APU_BASE + APU_VP_BASE + w.method)), w.value);
    st.SetItemsProcessed(st.iterations() * 27);
    plat_fault_remove(reg);
}
BENCHMARK(BM_EnvelopeMethodsAsTrappedStores);

}  // namespace
