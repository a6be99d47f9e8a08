// A voice's hardware voices taken and programmed, and every later change of
// its parameters sent to them: mix bins, format and volumes, volumes alone,
// pitch, change masks, the 3D refresh and the routing into a submix voice.
// The words are computed afresh for each sequence, in guest stack scratch;
// nothing is sent while the voice holds no hardware voices.
#include "guest/dsound/apu_waits.h"
#include "guest/dsound/irql_guard.h"
#include "guest/dsound/voice_words.h"
#include "guest/dsound/voice_writes.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

// Voice fields.
const uint32_t kManager = 0x08, kSources = 0x44, kSourceLink = 0x5C, kNotifiers = 0x68, kBlock3d = 0x70,
               kI3dl2 = 0x74, kSettings = 0x78, kModeApplied = 0x7C;
// Settings fields.
const uint32_t kKindFlags = 0x08, kOutput = 0xB0, kOutputVoice = 0x20, kRecord3d = 0xB4;
const uint32_t kRecordMode = 0x3C, kRecordChanges = 0x78;
// 3D block fields: distance factor, change masks.
const uint32_t kDistanceFactor = 0x0C, kChangesA = 0x1C, kChangesB = 0x24;
const uint32_t k3d = 0x10, kSubmixKinds = 0x182000, kNo3dProcessing = 2;
const uint32_t kPositioner = 0x00134114;  // the routine that places a new 3D voice
const uint32_t kFullProgrammingBytes = 72;

uint32_t settings(uint32_t voice) { return rd32(voice + kSettings); }
bool started(uint32_t voice) { return (rd16(voice + kVoiceFlags) & 3) == 3; }

// The submix voice the settings route this voice into, or 0.
uint32_t destination(uint32_t voice) {
    const uint32_t output = rd32(settings(voice) + kOutput);
    return output ? rd32(output + kOutputVoice) : 0;
}

// The nine-word routing sequence of attach and detach, freshly computed.
void send_routing_with_pitch(uint32_t voice, uint32_t first_return) {
    Words w;
    w.bins(voice, first_return);
    w.volumes(voice, first_return + 1);
    w.pitch(voice, first_return + 2);
    wait_free_space(9 * hardware_voice_count(voice), true);
    write_hardware_voices(voice, VoiceLock::bracket, [&](uint32_t i) {
        w.send_routing(voice, i);
        voice_method(0x37C, w.pitch_word());
    });
}

// Steps after the handles are taken: notifiers armed, flag bit 0, every
// word to every hardware voice without a lock bracket (none is on yet), and
// a 3D voice placed and given its HRTF filter.
void program_hardware_voices(uint32_t voice) {
    g_ecx = voice + kNotifiers;
    vavodo_call_args(sub_0012E318, 0x0012E38C, {hardware_voice(voice, 0)});
    wr16(voice + kVoiceFlags, rd16(voice + kVoiceFlags) | 1);
    {
        Words w;
        w.bins(voice, 0x0012E38D);
        w.volumes(voice, 0x0012E38E);
        w.pitch(voice, 0x0012E38F);
        for (uint32_t i = 0; i < hardware_voice_count(voice); i++) {
            wait_free_space(kFullProgrammingBytes, false);
            voice_method(kSelectVoice, hardware_voice(voice, i));
            voice_method(kFormatMethod, format_for_hardware_voice(voice, i));
            voice_method(0x318, rd32(voice + 0x18));
            for (uint32_t k = 0; k < 4; k++) voice_method(0x308 + 4 * k, rd32(voice + 0x1C + 4 * k));
            voice_method(0x350, rd32(voice + 0x2C));
            for (uint32_t k = 0; k < 4; k++) voice_method(0x36C + 4 * k, rd32(voice + 0x30 + 4 * k));
            voice_method(0x300, w.routing());
            w.send_volumes(i);
            voice_method(0x37C, w.pitch_word());
            voice_method(0x31C, 0xFFFF);
        }
    }
    const uint32_t s = settings(voice);
    if (rd32(s + kKindFlags) & k3d) {
        // The positioner takes the settings in eax and the 3D block.
        g_eax = s;
        vavodo_icall_args(rd32(kPositioner), 0x0012E390, {rd32(voice + kBlock3d)});
        g_ecx = voice;
        vavodo_call(sub_0012DC40, 0x0012E391);
    }
}

}  // namespace

// Take hardware voices and program them fully; ecx voice. eax = 0, or the
// manager's answer (0x88780032) when too few are free.
void sub_0012E389() {
    const uint32_t voice = g_ecx;
    const IrqlGuard g = raise_irql(0x0012E38A);
    uint32_t result = 0;
    if (!holds_hardware_voices(voice)) {
        g_ecx = rd32(voice + kManager);
        vavodo_call_args(sub_0012C51F, 0x0012E38B, {voice});
        result = g_eax;
        if (result == 0) program_hardware_voices(voice);
    }
    lower_irql(g, 0x0012E392);
    g_eax = result;
    vavodo_ret();
}

// Mix bins, format word and volumes; ecx voice.
void sub_0012E505() {
    const uint32_t voice = g_ecx;
    const IrqlGuard g = raise_irql(0x0012E506);
    if (holds_hardware_voices(voice)) {
        Words w;
        w.bins(voice, 0x0012E507);
        w.volumes(voice, 0x0012E508);
        wait_free_space(8 * hardware_voice_count(voice), true);
        write_hardware_voices(voice, VoiceLock::bracket, [&](uint32_t i) { w.send_routing(voice, i); });
    }
    lower_irql(g, 0x0012E509);
    vavodo_ret();
}

// Volumes; ecx voice.
void sub_0012E5C6() {
    const uint32_t voice = g_ecx;
    const IrqlGuard g = raise_irql(0x0012E5C7);
    if (holds_hardware_voices(voice)) {
        Words w;
        w.volumes(voice, 0x0012E5C8);
        wait_free_space(6 * hardware_voice_count(voice), true);
        write_hardware_voices(voice, VoiceLock::bracket, [&](uint32_t i) { w.send_volumes(i); });
    }
    lower_irql(g, 0x0012E5C9);
    vavodo_ret();
}

// Pitch; ecx voice. A submix voice passes the change on to its sources and
// sends nothing for itself.
void sub_0012E65E() {
    const uint32_t voice = g_ecx;
    const IrqlGuard g = raise_irql(0x0012E65F);
    if (rd32(settings(voice) + kKindFlags) & kSubmixKinds) {
        const uint32_t head = voice + kSources;
        for (uint32_t node = rd32(head); node != head; node = rd32(node)) {
            g_ecx = node - kSourceLink;
            vavodo_call(sub_0012E65E, 0x0012E660);
        }
    } else if (holds_hardware_voices(voice)) {
        Words w;
        w.pitch(voice, 0x0012E661);
        wait_free_space(2 * hardware_voice_count(voice), true);
        write_hardware_voices(voice, VoiceLock::none, [&](uint32_t) { voice_method(0x37C, w.pitch_word()); });
    }
    lower_irql(g, 0x0012E662);
    vavodo_ret();
}

// Change mask; ecx voice, (A, B, C): A bits 0-3, B or C bits 0-1 volumes;
// A 0x10 pitch; A 0x20 the HRTF filter; C bits 2-3 the filter words.
void sub_0012E70C() {
    const uint32_t voice = g_ecx;
    const uint8_t a = static_cast<uint8_t>(vavodo_arg(0)), c = static_cast<uint8_t>(vavodo_arg(2));
    const uint32_t b = vavodo_arg(1);
    const struct {
        bool wanted;
        vavodo_fn routine;
        uint32_t return_address;
    } steps[] = {
        {(a & 0x0F) != 0 || b != 0 || (c & 0x03) != 0, sub_0012E5C6, 0x0012E70D},
        {(a & 0x10) != 0, sub_0012E65E, 0x0012E70E},
        {(a & 0x20) != 0, sub_0012DC40, 0x0012E70F},
    };
    for (const auto& s : steps) {
        if (!s.wanted) continue;
        g_ecx = voice;
        vavodo_call(s.routine, s.return_address);
    }
    if (c & 0x0C) {
        g_ecx = voice;
        vavodo_call_args(sub_0012E006, 0x0012E710, {0});
    }
    vavodo_ret(12);
}

// 3D refresh of a started voice, inside the floating-point bracket; ecx voice.
// eax = the record's change bits it handled (0 for a voice not started): the
// 3D commit clears exactly those from the dirty word, so bits set meanwhile
// stay for the next commit.
void sub_0012E90C() {
    const uint32_t voice = g_ecx;
    uint32_t handled = 0;
    vavodo_call(sub_00128B90, 0x0012E90D);
    if (started(voice)) {
        const uint32_t record = rd32(settings(voice) + kRecord3d);
        const uint32_t mode = rd32(record + kRecordMode), applied = rd32(voice + kModeApplied);
        uint32_t a = 0, b = 0, c = 0;
        if (mode != applied) {
            if ((mode == kNo3dProcessing) != (applied == kNo3dProcessing)) {
                a = 0x3F;
                b = 0xFFFFFFFF;
                c = 0x0F;
            }
            wr32(voice + kModeApplied, mode);
            wr16(record + kRecordChanges, rd16(record + kRecordChanges) | 0x1FF);
        }
        handled = rd16(record + kRecordChanges);
        if (mode != kNo3dProcessing) {
            const uint32_t block = rd32(voice + kBlock3d);
            g_ecx = block;
            vavodo_call_args(sub_0012BEF0, 0x0012E90E, {rd16(record + kRecordChanges)});
            a |= rd32(block + kChangesA);
            b |= rd32(block + kChangesB);
            if (rd16(record + kRecordChanges) & 0x100) {
                const uint32_t state = rd32(voice + kI3dl2);
                g_ecx = state;
                vavodo_call_args(sub_001316F9, 0x0012E90F, {rd32(block + kDistanceFactor)});
                c |= rd32(state);
            }
        }
        g_ecx = voice;
        vavodo_call_args(sub_0012E70C, 0x0012E910, {a & 0xFF, b, c & 0xFF});
    }
    vavodo_call(sub_00128BB5, 0x0012E911);
    g_eax = handled;
    vavodo_ret();
}

// Attach to the submix voice the settings name; ecx voice. A playing voice
// is stopped first.
void sub_0012E9E3() {
    const uint32_t voice = g_ecx;
    const IrqlGuard g = raise_irql(0x0012E9E4);
    // Without a destination there is no list to join.
    if (const uint32_t target = destination(voice)) {
        if (started(voice)) {
            g_ecx = voice;
            vavodo_call_args(sub_0012E7DC, 0x0012E9E5, {0});
        }
        const uint32_t head = target + kSources, node = voice + kSourceLink, last = rd32(head + 4);
        wr32(node, head);
        wr32(node + 4, last);
        wr32(last, node);
        wr32(head + 4, node);
        if (holds_hardware_voices(voice)) send_routing_with_pitch(voice, 0x0012E9E6);
    }
    lower_irql(g, 0x0012E9E9);
    vavodo_ret();
}

// Detach from the submix voice; ecx voice.
void sub_0012E164() {
    const uint32_t voice = g_ecx;
    const IrqlGuard g = raise_irql(0x0012E165);
    if (destination(voice) != 0) {
        vavodo_call_args(sub_00128B60, 0x0012E166, {voice + kSourceLink});
        if (holds_hardware_voices(voice)) send_routing_with_pitch(voice, 0x0012E167);
    }
    lower_irql(g, 0x0012E16A);
    vavodo_ret();
}

// Wait until the voice leaves the stopping state; ecx voice.
void sub_0012E6F0() {
    const uint32_t voice = g_ecx;
    while ((rd16(voice + kVoiceFlags) & 0x8001) == 0x8001) {
        g_ecx = voice;
        vavodo_call(sub_0012DB00, 0x0012E6F1);
    }
    vavodo_ret();
}
