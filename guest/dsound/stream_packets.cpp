// A stream's packets: submission, the pending, free and completed lists, the
// completion of each packet (its status, then the callback or the event) and
// the stream's status word. Completions always run outside the raised-IRQL
// section: a callback may submit the next packet.
#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/irql_guard.h"
#include "guest/dsound/object_refs.h"
#include "guest/dsound/stream_fields.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kSlotSetEvent = 0x0016FFF4;
const uint32_t kStatusNoFreePacket = 0x88780032;
const uint32_t kStatusFree = 0x00000001, kStatusPlaying = 0x00010000, kStatusPaused = 0x00020000,
               kStatusStarved = 0x00040000;

bool failed(uint32_t status) { return static_cast<int32_t>(status) < 0; }

// The first entry of `from` to the tail of `to`; eax = the entry, or `from`
// when it was empty.
uint32_t move_first(uint32_t to, uint32_t from, uint32_t return_address) {
    vavodo_call_args(sub_0012FA9C, return_address, {to, from});
    return g_eax;
}

}  // namespace

// Submit; ecx stream, (packet). eax = the hardware voices' status: a failure
// queues nothing. The library's entry checks for a free packet record first;
// without one the submit is refused (0x88780032) before it touches anything.
void sub_0013059A() {
    const uint32_t stream = g_ecx, packet = vavodo_arg(0);
    if (list_empty(stream + kStreamFree)) {
        VAVODO_LOG_ONCE("[DSOUND] stream %08X has no free packet record: the submit is refused\n", stream);
        g_eax = kStatusNoFreePacket;
        return vavodo_ret(4);
    }
    const uint32_t size_out = rd32(packet + kPacketSizeOut), status_out = rd32(packet + kPacketStatusOut);
    if (size_out) wr32(size_out, 0);
    if (status_out) wr32(status_out, kPacketPending);
    set_voice_flags(stream, voice_flags(stream) & ~kFlagStopWhenDrained);
    stream_cancel(stream, 3, 0x0013059B);
    stream_cancel(stream, 1, 0x0013059C);
    const uint32_t result = stream_call(sub_0012E389, stream, 0x0013059D);
    if (failed(result)) {
        g_eax = result;
        return vavodo_ret(4);
    }
    IrqlGuard g = raise_irql(0x0013059E);
    vavodo_call_args(sub_00128B60, 0x0013059F, {rd32(stream + kStreamFree)});
    const uint32_t entry = g_eax;
    lower_irql(g, 0x001305A0);
    for (uint32_t i = 0; i < 24; i += 4) wr32(entry + kPacketCopy + i, rd32(packet + i));
    wr32(entry + kPacketPlaced, 0);
    wr32(entry + kPacketStatus, kPacketPending);
    vavodo_kernel_call(kSlotLockPages, 0x001305A1, {rd32(packet + kPacketBuffer), rd32(packet + kPacketSize), 0});
    g = raise_irql(0x001305A2);
    append_entry(stream + kStreamPending, entry);
    lower_irql(g, 0x001305A3);
    if (!(voice_flags(stream) & kFlagServiceHeld)) stream_call(sub_00130330, stream, 0x001305A4);
    g_eax = result;
    vavodo_ret(4);
}

// Status; ecx stream, (status word out). eax = 0.
void sub_0012FBE0() {
    const uint32_t stream = g_ecx, out = vavodo_arg(0);
    const uint16_t f = voice_flags(stream);
    uint32_t status = list_empty(stream + kStreamFree) ? 0 : kStatusFree;
    if ((f & 3) != 3) {
        if ((f & (kFlagStopping | kFlagHeld)) == (kFlagStopping | kFlagHeld)) status |= kStatusPlaying;
    } else if (f & kFlagsPaused) {
        status |= kStatusPaused;
        if (f & kFlagStarved) status |= kStatusStarved;
    } else {
        status |= kStatusPlaying;
    }
    wr32(out, status);
    g_eax = 0;
    vavodo_ret(4);
}

// Busy; ecx stream. eax = 1 while packets wait or a segment list is in
// flight.
void sub_0012FABF() {
    const uint32_t stream = g_ecx;
    g_eax = (!list_empty(stream + kStreamPending) || rd32(stream + kStreamInFlight) != 0) ? 1 : 0;
    vavodo_ret();
}

// Move a list's packets to the completed list with a status, or (given the
// completed list) deliver the completed packets; ecx stream, (list, status).
void sub_001300BD() {
    const uint32_t stream = g_ecx, list = vavodo_arg(0), status = vavodo_arg(1);
    const uint32_t completed = stream + kStreamCompleted;
    if (list != completed) {
        const IrqlGuard g = raise_irql(0x001300BE);
        while (!list_empty(list)) wr32(move_first(completed, list, 0x001300BF) + kPacketStatus, status);
        lower_irql(g, 0x001300C0);
        return vavodo_ret(8);
    }
    for (;;) {
        const IrqlGuard g = raise_irql(0x001300C1);
        const uint32_t entry = move_first(stream + kStreamFree, completed, 0x001300C2);
        lower_irql(g, 0x001300C3);
        if (entry == completed) break;
        stream_call(sub_0012FE98, stream, 0x001300C4, {entry, status});
    }
    vavodo_ret(8);
}

// Deliver completions; ecx stream. Each packet reports the status stamped
// on it.
void sub_00130133() {
    const uint32_t stream = g_ecx;
    if (!stream_running(stream)) stream_cancel(stream, 2, 0x00130134);
    stream_call(sub_001300BD, stream, 0x00130135, {stream + kStreamCompleted, kPacketPending});
    vavodo_ret();
}

// Complete one packet record; ecx stream, (record, status). A status
// stamped on the record wins; the size reported is always the whole packet.
void sub_0012FE98() {
    const uint32_t stream = g_ecx, entry = vavodo_arg(0);
    uint32_t status = vavodo_arg(1);
    if (rd32(entry + kPacketStatus) != kPacketPending) status = rd32(entry + kPacketStatus);
    const uint32_t packet = entry + kPacketCopy, size = rd32(packet + kPacketSize);
    vavodo_kernel_call(kSlotLockPages, 0x0012FE99, {rd32(packet + kPacketBuffer), size, 1});
    const uint32_t settings = stream_settings(stream);
    vavodo_call_args(sub_0012FA58, 0x0012FE9A,
                     {packet, size, rd32(settings + kSettingsCallback), rd32(settings + kSettingsContext), status});
    vavodo_ret(8);
}

// Complete a packet: (packet, size, callback or 0, context, status). The
// callback is stdcall (context, the packet's +0x10, status); without one the
// packet's event is signalled. eax = the callback's answer, else 0.
void sub_0012FA58() {
    const uint32_t packet = vavodo_arg(0), size = vavodo_arg(1), callback = vavodo_arg(2), context = vavodo_arg(3),
                   status = vavodo_arg(4);
    if (const uint32_t out = rd32(packet + kPacketSizeOut)) wr32(out, size);
    if (const uint32_t out = rd32(packet + kPacketStatusOut)) wr32(out, status);
    const uint32_t handle = rd32(packet + kPacketEvent);
    uint32_t result = 0;
    if (callback != 0) {
        const uint32_t after = g_esp;
        for (uint32_t word : {status, handle, context}) vavodo_push32(word);
        vavodo_icall(callback, 0x0012FA59);
        g_esp = after;
        result = g_eax;
    } else if (handle != 0) {
        vavodo_kernel_call(kSlotSetEvent, 0x0012FA5A, {handle, 0});
    }
    g_eax = result;
    vavodo_ret(20);
}

// Move the first entry: (destination head, source head). eax = the entry, or
// the source head when it was empty. The caller holds the section.
void sub_0012FA9C() {
    const uint32_t to = vavodo_arg(0), from = vavodo_arg(1);
    uint32_t result = from;
    if (!list_empty(from)) {
        vavodo_call_args(sub_0012C383, 0x0012FA9D, {to, rd32(from)});
        result = g_eax;
    }
    g_eax = result;
    vavodo_ret(8);
}

// Destructor body; ecx stream: its events cancelled, every packet still
// held completed as flushed, the hardware voices, the settings reference and
// the packet records given back.
void sub_0013044A() {
    const uint32_t stream = g_ecx;
    wr32(stream, kStreamVtable);
    const uint32_t device = rd32(stream + kVoiceManager);
    for (uint32_t kind = 0; kind < kStreamEventKinds; kind++) {
        g_ecx = device;
        vavodo_call_args(sub_0012CC21, 0x0013044B, {stream_event(stream, kind)});
    }
    stream_call(sub_0013024F, stream, 0x0013044C);
    stream_call(sub_0012FEE4, stream, 0x0013044D);
    if (const uint32_t settings = rd32(stream + kStreamSettings)) release_object(settings, 0x0013044E);
    if (const uint32_t block = rd32(stream + kStreamEntries)) vavodo_call_args(sub_0012BBAA, 0x0013044F, {block});
    stream_forget_reports(stream);
    stream_call(sub_0012E32F, stream, 0x00130450);
    vavodo_ret();
}

// Deleting destructor; ecx stream, (flags). eax = the stream.
void sub_0013073A() { delete_with(sub_0013044A, 0x0013073B); }
