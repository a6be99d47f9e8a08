// The audio processor's interrupt and what follows it: the acknowledge and
// the pending bits, the front end's trapped voice-end notice, the engine
// restart, and the voice DPC that takes the pending bits over (only through
// the kernel's synchronise service, so none is lost) and finishes voices.
#include "guest/dsound/apu_access.h"
#include "guest/dsound/apu_manager.h"
#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/voice_writes.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kInterruptStatus = 0xFE801000, kTrapControl = 0xFE801100, kTrapMethod = 0xFE801300,
               kTrapParameter = 0xFE801304, kSyncAddress = 0xFE801324, kSyncValue = 0xFE801334,
               kRestartWord = 0xFE85FFFC;
const uint32_t kStatusPending = 0x01, kStatusTrap = 0x10, kStatusRestart = 0x08, kStatusVoices = 0x40;
const uint32_t kTrapAllStopped = 0xF00, kVoiceEndMethod = 0x8000;
const uint32_t kRestarts = 0x001346F0, kSyncSequence = 0x001346F4, kSyncWord = 0x00134850,
               kSyncWordPhysical = 0x00134854, kDescriptors = 0x00134860;
const uint32_t kDescriptorBytes = 128, kDescriptorFormat = 4, kKeepAlive = 1u << 23, kLastHandle = 255;
const uint32_t kSyncTries = 100;
// Voice fields and slots.
const uint32_t kOrder = 0x4C, kCompletion = 0x54, kSlotService = 0x14;

uint32_t engine(uint32_t manager) { return manager + kManagerEngine; }

void busy(uint32_t manager, int32_t by) {
    wr32(manager + kManagerBusy, rd32(manager + kManagerBusy) + static_cast<uint32_t>(by));
}

void engine_setter(uint32_t manager, vavodo_fn setter, uint32_t value, uint32_t return_address) {
    g_ecx = engine(manager);
    vavodo_call_args(setter, return_address, {value});
}

}  // namespace

// Interrupt routine (interrupt object, manager). al = 1 when the processor
// had an interrupt pending.
void sub_0012CE45() {
    g_ecx = vavodo_arg(1);
    vavodo_call(sub_0012CDA9, 0x0012CE46);
    vavodo_set_al(g_eax & 0xFF);
    vavodo_ret(8);
}

// Interrupt body; ecx = the manager. eax = 1 when bit 0 of the status was
// set (acknowledged and handled), else 0 with nothing written.
void sub_0012CDA9() {
    const uint32_t manager = g_ecx;
    const uint32_t status = apu_read(kInterruptStatus);
    if (!(status & kStatusPending)) {
        g_eax = 0;
        return vavodo_ret();
    }
    apu_write(kInterruptStatus, status);
    atomic_or32(manager + kManagerPending, status);
    if (status & kStatusTrap) {
        g_ecx = manager;
        vavodo_call(sub_0012CC8C, 0x0012CDAA);
    }
    if (status & kStatusRestart) {
        g_ecx = manager;
        vavodo_call(sub_0012C72E, 0x0012CDAB);
    }
    if (status & kStatusVoices) vavodo_kernel_call(kSlotInsertDpc, 0x0012CDAC, {manager + kManagerVoiceDpc, 0, 0});
    apu_read(kInterruptStatus);
    g_eax = 1;
    vavodo_ret();
}

// Front-end trap; ecx = the manager. A voice-end notice (method 0x8000 with
// every stop bit of the control word) goes to the voice; the front end then
// goes on.
void sub_0012CC8C() {
    const uint32_t manager = g_ecx;
    const uint32_t control = apu_read(kTrapControl);
    const uint32_t method = apu_read(kTrapMethod) & 0xFFFF;
    const uint32_t parameter = apu_read(kTrapParameter);
    if ((control & kTrapAllStopped) == kTrapAllStopped && method == kVoiceEndMethod) {
        g_ecx = manager;
        vavodo_call_args(sub_0012C78C, 0x0012CC8D, {parameter});
    }
    engine_setter(manager, sub_001320F1, 0, 0x0012CC8E);
    engine_setter(manager, sub_001320F1, 1, 0x0012CC8F);
    vavodo_ret();
}

// Voice end (hardware voice handle); ecx = the manager. Ends the voice that
// owns the handle when it is that voice's last and the voice is in a list;
// ignored while the library itself changes voices (busy) and for a
// descriptor kept alive (format bit 23).
void sub_0012C78C() {
    const uint32_t manager = g_ecx, handle = vavodo_arg(0);
    if (handle <= kLastHandle && rd32(manager + kManagerBusy) == 0) {
        const uint32_t descriptor = rd32(kDescriptors) + kDescriptorBytes * handle;
        const uint32_t voice = rd32(manager + kManagerOwners + 4 * handle);
        // A handle already given back has no owner: nothing to end.
        if (!(rd32(descriptor + kDescriptorFormat) & kKeepAlive) && voice != 0) {
            const uint32_t last = hardware_voice(voice, hardware_voice_count(voice) - 1);
            if (last == handle && rd32(voice + kOrder) != voice + kOrder) {
                g_ecx = voice;
                vavodo_call_args(sub_0012D830, 0x0012C78D, {1});
            }
        }
    }
    vavodo_ret(4);
}

// Trapped method (method, parameter); ecx = the manager.
void sub_0012CC0B() {
    const uint32_t manager = g_ecx, method = vavodo_arg(0), parameter = vavodo_arg(1);
    if (method == kVoiceEndMethod) {
        g_ecx = manager;
        vavodo_call_args(sub_0012C78C, 0x0012CC0C, {parameter});
    }
    vavodo_ret(8);
}

// Restart of the engine and its two output channels; ecx = the manager.
void sub_0012C72E() {
    const uint32_t manager = g_ecx;
    wr32(kRestarts, rd32(kRestarts) + 1);
    engine_setter(manager, sub_0013214C, 0, 0x0012C72F);
    for (uint32_t k = 0; k < 2; k++) {
        g_ecx = rd32(manager + kManagerOutputs + 4 * k);
        vavodo_call(sub_00132B10, 0x0012C730);
    }
    g_ecx = engine(manager);
    vavodo_call(sub_001322A1, 0x0012C731);
    apu_write(kRestartWord, 1);
    g_ecx = engine(manager);
    vavodo_call(sub_00131E47, 0x0012C732);
    for (uint32_t k = 0; k < 2; k++) {
        g_ecx = rd32(manager + kManagerOutputs + 4 * k);
        vavodo_call_args(sub_00132BD0, 0x0012C733, {0xFFFFFFFF});
    }
    engine_setter(manager, sub_0013214C, 1, 0x0012C734);
    vavodo_ret();
}

// Voice DPC (DPC, manager, two system arguments).
void sub_0012CC65() {
    g_ecx = vavodo_arg(1);
    vavodo_call(sub_0012CBC9, 0x0012CC66);
    vavodo_ret(16);
}

// Voice DPC body; ecx = the manager. Takes the pending bits over, in step
// with the interrupt, until an interrupt's bit 0 is no longer among them.
void sub_0012CBC9() {
    const uint32_t manager = g_ecx;
    for (;;) {
        vavodo_kernel_call(kSlotSynchronize, 0x0012CBCA, {kApuInterrupt, 0x0012C702, manager});
        const uint32_t taken = rd32(manager + kManagerTaken);
        if (!(taken & kStatusPending)) break;
        if (taken & kStatusVoices) {
            g_ecx = manager;
            vavodo_call(sub_0012C689, 0x0012CBCB);
        }
        wr32(manager + kManagerTaken, 0);
    }
    vavodo_ret();
}

// Hand-over (manager), run in step with the interrupt: the pending bits
// swapped with 0 and added to the taken ones. al = 1.
void sub_0012C702() {
    const uint32_t manager = vavodo_arg(0);
    uint32_t pending = rd32(manager + kManagerPending);
    for (uint32_t seen; (seen = atomic_cmpxchg32(manager + kManagerPending, pending, 0)) != pending;)
        pending = seen;
    wr32(manager + kManagerTaken, rd32(manager + kManagerTaken) | pending);
    vavodo_set_al(1);
    vavodo_ret(4);
}

// Completion processing; ecx = the manager: every listed voice serviced,
// then the completion list drained, each voice serviced once.
void sub_0012C689() {
    const uint32_t manager = g_ecx;
    g_ecx = manager;
    vavodo_call(sub_0012C626, 0x0012C68A);
    for (uint32_t k = 0; k < kManagerVoiceLists; k++) {
        const uint32_t head = manager + kManagerLists + 8 * k;
        for (uint32_t entry = rd32(head); entry != head;) {
            vavodo_vcall(entry - kOrder, kSlotService, 0x0012C68B);
            busy(manager, 1);
            // A voice that left its list sends the walk back to the head.
            entry = rd32(entry) == entry ? rd32(head) : rd32(entry);
            busy(manager, -1);
        }
    }
    const uint32_t head = manager + kManagerCompletions;
    for (;;) {
        busy(manager, 1);
        vavodo_call_args(sub_00128B60, 0x0012C68C, {rd32(head)});
        const uint32_t entry = g_eax;
        busy(manager, -1);
        if (entry == head) break;
        vavodo_vcall(entry - kCompletion, kSlotService, 0x0012C68D);
    }
    vavodo_ret();
}

// Front-end synchronisation; ecx = the manager. The front end is asked to
// store the next sequence number into the notifier word; eax = the word once
// it holds it, or 0 after 100 stalls of 1 us.
void sub_0012C626() {
    const uint32_t manager = g_ecx;
    const uint32_t q = rd32(kSyncSequence), sequence = q + 1;
    wr32(kSyncSequence, sequence);
    const uint32_t word = rd32(kSyncWord);
    wr32(word, 0u - q - 2);
    engine_setter(manager, sub_001320BA, 1, 0x0012C627);
    apu_write(kSyncAddress, rd32(kSyncWordPhysical));
    apu_write(kSyncValue, sequence);
    engine_setter(manager, sub_001320BA, 0, 0x0012C628);
    for (uint32_t n = 0; n < kSyncTries; n++) {
        if (rd32(word) == sequence) {
            g_eax = sequence;
            return vavodo_ret();
        }
        vavodo_kernel_call(kSlotStall, 0x0012C629, {1});
    }
    g_eax = 0;
    vavodo_ret();
}
