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

namespace {

const uint32_t kVtable = 0x00185248;
const uint32_t kRuntimeBytes = 288;
const uint32_t kRuntimeClass = 0x40000000, kSlotsClass = 0x40000009;
const uint32_t kSeed = 0x00139F7C;
const uint32_t kSlotInitTimer = 0x001700C8, kSlotInitDpc = 0x001700CC, kSlotCancelTimer = 0x001700DC;
const uint32_t kDpcRoutine = 0x00137E0D;
const uint32_t kDescription = 0x80, kDescriptionWords = 4,
               kSlotCount = 0x8C, kSlots = 0x7C, kSchedulerReady = 0x90, kTimerArmed = 0x94, kTimer = 0x98,
               kDpc = 0xC0, kEventHeap = 0x118;
const uint32_t kFirstList = 0x14, kLists = 13;
const uint32_t kMinSlots = 50, kSlotBytes = 48, kMixBins = 32, kSchedulerCapacity = 50;
const uint32_t kHandleBias = 8;

}  // namespace

// Creation: stack (16-byte description, out handle); eax an HRESULT. A second
// creation adds a reference to the one runtime and keeps its description.
void sub_00135E3E() {
    const uint32_t description = vavodo_arg(0), out = vavodo_arg(1);
    under_stream_lock(0x00135E3F, 0x00135E45, [&] {
        if (const uint32_t existing = rd32(kInstance)) {
            wr32(out, existing + kHandleBias);
            vavodo_call_args(sub_00134DA9, 0x00135E40, {existing});
            return 0u;
        }
        const uint32_t self = alloc_by_class(kRuntimeClass, kRuntimeBytes, 0x00135E41);
        if (self == 0) return kOutOfMemory;
        g_ecx = self;
        vavodo_call(sub_00134CD5, 0x00135E42);
        g_ecx = self;
        vavodo_call_args(sub_00134DD1, 0x00135E43, {description});
        const uint32_t result = g_eax;
        if (static_cast<int32_t>(result) >= 0) {
            wr32(out, self + kHandleBias);
        } else {
            vavodo_call_args(sub_00135E0F, 0x00135E44, {self});
        }
        return result;
    });
    vavodo_ret(8);
}

// Constructor: ecx 288 zeroed bytes; eax the object, now the one runtime.
void sub_00134CD5() {
    const uint32_t self = g_ecx;
    wr32(self, kVtable);
    wr32(self + runtime::kReferences, 1);
    if (rd32(kSeed) == 0) {
        vavodo_call(sub_000F90CB, 0x00134CD6);
        wr32(kSeed, g_eax);
    }
    wr32(kInstance, self);
    for (uint32_t i = 0; i < kLists; i++) list_init(self + kFirstList + link::kBytes * i);
    vavodo_kernel_call(kSlotInitTimer, 0x00134CD7, {self + kTimer, 0});
    vavodo_kernel_call(kSlotInitDpc, 0x00134CD8, {self + kDpc, kDpcRoutine, self});
    g_eax = self;
    vavodo_ret();
}

// Init: ecx the runtime, stack (description); eax 0, or out of memory for
// the notification slots. A device that cannot be made leaves +0x10 at 0
// and does not fail the init.
void sub_00134DD1() {
    const uint32_t self = g_ecx, description = vavodo_arg(0);
    under_stream_lock(0x00134DD2, 0x00134DD9, [&] {
        const uint32_t saved_esi = g_esi, saved_edi = g_edi;
        g_esi = description;
        g_edi = self + kDescription;
        g_ecx = kDescriptionWords;
        vavodo_rep_movs(4);  // forward or backward as the direction flag says
        g_esi = saved_esi;
        g_edi = saved_edi;
        vavodo_call_args(sub_0012B9DE, 0x00134DD3, {0, self + runtime::kDevice, 0});
        if (static_cast<int32_t>(g_eax) >= 0) {
            wr32(self + runtime::kBufferBudget, rd32(self + runtime::kBufferBudget) - rd32(self + runtime::kStreamBudget));
            for (uint32_t i = 0; i < kMixBins; i++)
                vavodo_call_args(sub_00129EB1, 0x00134DD4, {rd32(self + runtime::kDevice), i, 0});
            g_ecx = self;
            vavodo_call_args(sub_00137F26, 0x00134DD5, {kSchedulerCapacity});
        }
        uint32_t count = rd32(description + 12);
        if (count < kMinSlots) count = kMinSlots;
        wr32(self + kSlotCount, count);
        const uint32_t slots = alloc_by_class(kSlotsClass, count * kSlotBytes, 0x00134DD6);
        if (slots == 0) return kOutOfMemory;
        wr32(self + kSlots, slots);
        for (uint32_t i = 0; i < count; i++)
            list_append(self + runtime::kFreeNotificationSlots, slots + kSlotBytes * i + notification::kSlotLink);
        return 0u;
    });
    vavodo_ret(4);
}

// Release: stack (runtime); eax the new count. The runtime goes with its last
// reference. A passive-level operation: the section is entered directly.
void sub_00135E0F() {
    const uint32_t self = vavodo_arg(0);
    vavodo_kernel_call(kSlotEnterCs, 0x00135E10, {kStreamLock});
    const uint32_t count = rd32(self + runtime::kReferences) - 1;
    wr32(self + runtime::kReferences, count);
    if (count == 0) {
        g_ecx = self;
        vavodo_call_args(sub_00135DF2, 0x00135E11, {1});
    }
    vavodo_kernel_call(kSlotLeaveCs, 0x00135E12, {kStreamLock});
    g_eax = count;
    vavodo_ret(4);
}

// Destructor: ecx the runtime. The scheduler stopped, every pooled record
// and voice given back, the device released; the instance global cleared.
void sub_00135CDD() {
    const uint32_t self = g_ecx;
    wr32(self, kVtable);
    under_stream_lock(0x00135CDE, 0x00135CEA, [&] {
        IrqlGuard guard(0x00135CDF);
        wr32(self + kSchedulerReady, 0);
        guard.lower(0x00135CE0);
        if (rd32(self + kTimerArmed) != 0) vavodo_kernel_call(kSlotCancelTimer, 0x00135CE1, {self + kTimer});
        g_ecx = self;
        vavodo_call(sub_00138198, 0x00135CE2);
        if (const uint32_t heap = rd32(self + kEventHeap)) {
            g_ecx = heap;
            vavodo_call_args(sub_00134D8C, 0x00135CE3, {1});
        }
        each_on(self + runtime::kCategories, 0, [](uint32_t record) {
            free_by_class(alloc_class::kSmall, record, 0x00135CE4);
        });
        for (const uint32_t voices : {runtime::kIdleBufferVoices, runtime::kIdleStreamVoices}) {
            each_on(self + voices, 0, [](uint32_t voice) { vavodo_call_args(sub_001370E2, 0x00135CE5, {voice}); });
        }
        if (const uint32_t device = rd32(self + runtime::kDevice)) vavodo_call_args(sub_00128C77, 0x00135CE6, {device});
        g_ecx = self;
        vavodo_call_args(sub_00135AB0, 0x00135CE7, {1});
        vavodo_call_args(sub_00135A46, 0x00135CE8, {self, 0});
        if (const uint32_t slots = rd32(self + kSlots)) free_by_class(kSlotsClass, slots, 0x00135CE9);
        each_on(self + runtime::kFreeEventBlocks, 0, [](uint32_t block) {
            free_by_class(alloc_class::kEventBlock, block, 0x00135CEB);
        });
        wr32(kInstance, 0);
        wr32(self, kRuntimeClass);
        return 0u;
    });
    vavodo_ret();
}

// Deleting destructor: ecx the runtime, stack (flags); bit 0 frees it with
// the class word the destructor left at +0. eax the object.
void sub_00135DF2() {
    const uint32_t self = g_ecx, flags = vavodo_arg(0);
    vavodo_call(sub_00135CDD, 0x00135DF3);
    if (flags & 1) free_by_class(rd32(self), self, 0x00135DF4);
    g_eax = self;
    vavodo_ret(4);
}

// The event heap's deleting destructor: ecx the heap, stack (flags).
void sub_00134D8C() {
    const uint32_t heap = g_ecx, flags = vavodo_arg(0);
    vavodo_call(sub_00137A1D, 0x00134D8D);
    if (flags & 1) free_by_class(rd32(heap), heap, 0x00134D8E);
    vavodo_ret(4);
}
