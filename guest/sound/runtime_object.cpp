// The audio runtime object: its references and the sweep that frees retired
// stream contexts (once their reads are done) and event copies.
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"

using namespace audio_runtime;

// Add a reference: stack (runtime); eax the new count.
void sub_00134DA9() {
    const uint32_t self = vavodo_arg(0);
    under_stream_lock(0x00134DAA, 0x00134DAB, [&] {
        const uint32_t count = rd32(self + runtime::kReferences) + 1;
        wr32(self + runtime::kReferences, count);
        return count;
    });
    vavodo_ret(4);
}

// Retire sweep: ecx the runtime, stack (force). Without force a context whose
// read is still in flight stays on its list.
void sub_00135AB0() {
    namespace sc = stream_context;
    const uint32_t self = g_ecx, force = vavodo_arg(0);
    const uint32_t contexts = self + runtime::kRetiredContexts;
    for (uint32_t l = rd32(contexts + link::kNext); l != contexts;) {
        const uint32_t next = rd32(l + link::kNext);
        bool keep = false;
        if (force == 0) {
            vavodo_call_args(sub_0013524D, 0x00135AB1, {l});
            keep = g_eax != 0;
        }
        if (!keep) {
            const uint32_t buffer_class = rd16(l + sc::kPhysical) != 0 ? alloc_class::kPacketsPhysical : alloc_class::kPacketsHeap;
            free_by_class(buffer_class, rd32(l + sc::kBuffer), 0x00135AB2);
            list_unlink(l);
            free_by_class(alloc_class::kStreamContext, l, 0x00135AB3);
        }
        l = next;
    }
    const uint32_t copies = self + runtime::kRetiredEventCopies;
    while (!list_empty(copies)) {
        const uint32_t l = rd32(copies + link::kNext);
        list_unlink(l);
        free_by_class(alloc_class::kEventCopy, l, 0x00135AB4);
    }
    vavodo_ret(4);
}

// Periodic work: ecx the runtime; the wave sources step, retired contexts
// whose reads are done go, the playing sounds update. eax that of the last call.
void sub_00135B45() {
    const uint32_t self = g_ecx;
    under_stream_lock(0x00135B46, 0x00135B4A, [&] {
        each_on(self + runtime::kWaveSources, runtime::kWaveSourceLink, [](uint32_t source) {
            g_ecx = source;
            vavodo_call(sub_00137813, 0x00135B47);
        });
        g_ecx = self;
        vavodo_call_args(sub_00135AB0, 0x00135B48, {0});
        each_on(self + runtime::kPlayingSounds, playing::kLink, [](uint32_t sound) {
            g_ecx = sound;
            vavodo_call(sub_00139BF9, 0x00135B49);
        });
        return g_eax;
    });
    vavodo_ret();
}

// The per-frame pump: the library's work and the runtime's periodic work,
// nothing without a runtime.
void sub_00135CAB() {
    under_stream_lock(0x00135CAC, 0x00135CAF, [] {
        const uint32_t self = rd32(kInstance);
        if (self != 0) {
            vavodo_call(sub_0012A146, 0x00135CAD);
            g_ecx = self;
            vavodo_call(sub_00135B45, 0x00135CAE);
        }
        return g_eax;
    });
    vavodo_ret();
}
