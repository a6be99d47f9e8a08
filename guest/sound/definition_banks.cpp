// Sound definition banks and wave sources: their creation and destruction,
// and the bank's lookups (name hash, wave-source cache, players by entry,
// weighted picks) and the playing sounds made inside a bank.
#include "guest/sound/bank_bounds.h"
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"
#include "guest/sound/wave_source_steps.h"

using namespace audio_runtime;

namespace {

const uint32_t kRandomSeed = 0x00139F7C;
const uint32_t kDrawRange = 32767;

void clear_source_cache(uint32_t bank) {
    const uint32_t cache = rd32(bank + def_bank::kSourceCache);
    if (cache == 0) return;
    const uint32_t count = rd16(rd32(bank + def_bank::kData) + bank_data::kSourceNames);
    for (uint32_t i = 0; i < count; i++) wr32(cache + 4 * i, 0);
}

}  // namespace

// Bank constructor: ecx 52 bytes; eax the bank, holding one reference on the runtime.
void sub_00135F08() {
    const uint32_t self = g_ecx;
    list_init(self + def_bank::kLink);
    for (const uint32_t head : {def_bank::kSounds, def_bank::kPlayers, def_bank::kRequests}) list_init(self + head);
    wr32(self + def_bank::kReferences, 1);
    vavodo_call_args(sub_00134DA9, 0x00135F09, {rd32(kInstance)});
    g_eax = self;
    vavodo_ret();
}

// Create a bank: stack (runtime, bank data, bank parameter, out bank); eax an
// HRESULT. A failed set-up gives the half-built bank back and leaves *out.
void sub_00135675() {
    const uint32_t runtime_object = vavodo_arg(0), data = vavodo_arg(1), parameter = vavodo_arg(2), out = vavodo_arg(3);
    const uint32_t memory = alloc_by_class(alloc_class::kDefBank, def_bank::kBytes, 0x00135676);
    if (memory == 0) {
        g_eax = kOutOfMemory;
        vavodo_ret(16);
        return;
    }
    g_ecx = memory;
    vavodo_call(sub_00135F08, 0x00135677);
    const uint32_t bank = g_eax;
    g_ecx = bank;
    vavodo_call_args(sub_001364EC, 0x00135678, {data, parameter});
    const uint32_t result = g_eax;
    if (static_cast<int32_t>(result) >= 0) {
        list_append(runtime_object + runtime::kBanks, bank + def_bank::kLink);
        wr32(out, bank);
    } else {
        release_bank(bank, 0x00135679);
    }
    g_eax = result;
    vavodo_ret(16);
}

// Create a wave source: stack (runtime, description, out source); eax an
// HRESULT, *out 0 unless it succeeds.
void sub_001356EB() {
    const uint32_t runtime_object = vavodo_arg(0), description = vavodo_arg(1), out = vavodo_arg(2);
    wr32(out, 0);
    const uint32_t source = alloc_by_class(alloc_class::kWaveSource, wave_source::kBytes, 0x001356EC);
    if (source == 0) {
        g_eax = kOutOfMemory;
        vavodo_ret(12);
        return;
    }
    g_ecx = source;
    vavodo_call(sub_00137204, 0x001356ED);
    g_ecx = source;
    vavodo_call_args(sub_00137586, 0x001356EE, {description});
    const uint32_t result = g_eax;
    if (static_cast<int32_t>(result) >= 0) {
        list_append(runtime_object + runtime::kWaveSources, source + wave_source::kLink);
        wr32(out, source);
    } else {
        vavodo_call_args(sub_00137965, 0x001356EF, {source});
    }
    g_eax = result;
    vavodo_ret(12);
}

// Destroy a wave source: stack (runtime, source); eax 0. Every bank's cache is
// cleared; the idle voices of the source's kind lose their mix target, those
// playing the source stopped first.
void sub_0013575F() {
    const uint32_t runtime_object = vavodo_arg(0), source = vavodo_arg(1);
    list_unlink(source + wave_source::kLink);
    g_ecx = source;
    vavodo_call(sub_001373F1, 0x00135760);
    each_on(runtime_object + runtime::kBanks, def_bank::kLink, clear_source_cache);
    step_until_loaded(source, 0x00135761);
    const bool streamed = source_streamed(source);
    const uint32_t voices = runtime_object + (streamed ? runtime::kIdleStreamVoices : runtime::kIdleBufferVoices);
    each_on(voices, track_voice::kIdleLink, [&](uint32_t voice) {
        if (rd32(voice + track_voice::kSource) == source) {
            if (streamed) {
                const uint32_t stream = rd32(voice + track_voice::kStream), mark = g_esp;
                vavodo_vcall_args(stream, 24, 0x00135762, {stream});
                g_esp = mark;
            } else {
                vavodo_call_args(sub_0012B4EA, 0x00135763, {rd32(voice + track_voice::kBuffer), 0, 0});
            }
        }
        g_ecx = voice;
        vavodo_call_args(sub_00136E08, 0x00135764, {0});
    });
    vavodo_call_args(sub_00137965, 0x00135765, {source});
    g_eax = 0;
    vavodo_ret(8);
}

// Find a wave source by name: ecx the runtime, stack (16-byte name, out
// source); eax 0 or 0x80004005. Each source is stepped until loaded before its
// name is compared, and the walk goes on past a match: the last one wins.
void sub_00135343() {
    const uint32_t self = g_ecx, name = vavodo_arg(0), out = vavodo_arg(1);
    under_stream_lock(0x00135344, 0x00135346, [&] {
        uint32_t result = kFail;
        wr32(out, 0);
        each_on(self + runtime::kWaveSources, wave_source::kLink, [&](uint32_t source) {
            step_until_loaded(source, 0x00135345);
            // One given up on before its header came has no name to match.
            const uint32_t format = rd32(source + wave_source::kFormat);
            if (format == 0) return;
            const uint32_t own = format + wave_source::kName;
            bool same = true;
            for (uint32_t i = 0; i < wave_source::kNameBytes && same; i++) same = rd8(name + i) == rd8(own + i);
            if (same) {
                result = 0;
                wr32(out, source);
            }
        });
        return result;
    });
    vavodo_ret(8);
}

// Name hash: ecx the bank, stack (name); eax the bucket. No buckets answers 0
// (the division logs).
void sub_00135F40() {
    const uint32_t self = g_ecx;
    uint32_t name = vavodo_arg(0), h = 0;
    for (uint32_t c; (c = rd8(name)) != 0; name++) h += (h >> 1) ^ (h << 1) ^ (c * c);
    g_eax = vavodo_rem32u(h, rd32(rd32(self + def_bank::kData) + bank_data::kBuckets), 0x00135F41);
    vavodo_ret(4);
}

// Free the name index: ecx the bank; every chained node, then the array.
void sub_00135F88() {
    const uint32_t self = g_ecx, index = rd32(self + def_bank::kNameIndex);
    if (index != 0) {
        const uint32_t buckets = rd32(rd32(self + def_bank::kData) + bank_data::kBuckets);
        for (uint32_t b = 0; b < buckets; b++) {
            for (uint32_t node = rd32(index + 8 * b); node != 0;) {
                const uint32_t next = rd32(node);
                free_by_class(alloc_class::kNameIndex, node, 0x00135F89);
                node = next;
            }
        }
        free_by_class(alloc_class::kNameIndex, index, 0x00135F8A);
        wr32(self + def_bank::kNameIndex, 0);
    }
    vavodo_ret();
}

// Weighted pick: ecx the bank, stack (offset of the table in the bank data);
// eax the entry covering a draw below 32767 or 0, ecx its index (the count
// when none covers it).
void sub_00135FD4() {
    const uint32_t self = g_ecx, offset = vavodo_arg(0);
    vavodo_call_args(sub_00107816, 0x00135FD5, {kRandomSeed});
    const uint32_t draw = g_eax % kDrawRange;
    const uint32_t table = rd32(self + def_bank::kData) + offset;
    // The offset and count come from the bank: a table that leaves the
    // bank's data ends where it does.
    const bool placed = bank_holds(self, table, 4);
    if (!placed) VAVODO_LOG_ONCE("[AUDIO] bank %08X: weighted table at %08X outside its bank\n", self, table);
    const uint32_t count = placed ? rd32(table) : 0;
    uint32_t i = 0, found = 0;
    for (; i < count; i++) {
        const uint32_t entry = table + bank_data::kWeightedFirst + bank_data::kWeightedBytes * i;
        if (!bank_holds(self, entry, bank_data::kWeightedBytes)) {
            VAVODO_LOG_ONCE("[AUDIO] bank %08X: weighted table at %08X runs out of its bank\n", self, table);
            i = count;
            break;
        }
        if (rd16(entry + bank_data::kWeightedLow) <= draw && rd16(entry + bank_data::kWeightedHigh) >= draw) {
            found = entry;
            break;
        }
    }
    g_eax = found;
    g_ecx = i;
    vavodo_ret(4);
}

// The player of an entry: ecx the bank, stack (entry index); eax it or 0.
void sub_00136023() {
    const uint32_t self = g_ecx, index = vavodo_arg(0);
    uint32_t found = 0;
    const uint32_t head = self + def_bank::kPlayers;
    for (uint32_t l = rd32(head + link::kNext); l != head; l = rd32(l + link::kNext)) {
        if (rd32(l - player::kBankLink + player::kEntry) == index) {
            found = l - player::kBankLink;
            break;
        }
    }
    g_eax = found;
    vavodo_ret(4);
}

// Create a playing sound: ecx the bank, stack (entry index, mix target, out
// sound); eax an HRESULT. A failed set-up releases the sound and leaves *out.
void sub_00136046() {
    const uint32_t self = g_ecx, index = vavodo_arg(0), mix_target = vavodo_arg(1), out = vavodo_arg(2);
    uint32_t result = kOutOfMemory;
    const uint32_t memory = alloc_by_class(alloc_class::kPlayingSound, playing::kBytes, 0x00136047);
    if (memory != 0) {
        g_ecx = memory;
        vavodo_call(sub_001386D7, 0x00136048);
        const uint32_t sound = g_eax;
        if (sound != 0) {
            g_ecx = sound;
            vavodo_call_args(sub_00139320, 0x00136049, {self, index, mix_target});
            result = g_eax;
            if (static_cast<int32_t>(result) >= 0) {
                wr32(out, sound);
                list_append(self + def_bank::kSounds, sound + playing::kBankLink);
            } else {
                vavodo_call_args(sub_00138FB8, 0x0013604A, {sound});
            }
        }
    }
    g_eax = result;
    vavodo_ret(12);
}

// Clear the wave-source cache: ecx the bank.
void sub_001360C1() {
    clear_source_cache(g_ecx);
    vavodo_ret();
}
