// Fuzz target of the sound engine's files and the audio runtime's definition
// banks, by the input's first byte: a sound set switched with the input as
// its wave bank or as its id list (the other file a small valid one), then
// ids looked up in the list; or the input read whole into the engine's
// sound-bank block and made a definition bank (directly, or by the engine's
// sound-set load with the input as its sound-bank file), names looked up in it, a
// playing sound made of each entry found, its tracks' event lists walked for
// their play events, the sound started (its events fed within the
// look-ahead), each event taken run by the runtime's event handler (a ramp
// or fade again while it asks to be rescheduled), and the bank released.
// The file calls answer from the input, and every read must land inside
// the engine object it fills; the allocator hands out guest blocks up to a
// bound and refuses beyond it, and after the bank's run nothing past the
// bank's data that its offsets can reach may have changed but the objects
// its sounds fill (another object planted right after the bank's block
// among them). The voices and their preparation, the stream pump and the
// scheduling itself are stood in for; the game's memory layout tells what
// can be read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "guest/sound/engine_layout.h"
#include "guest/sound/runtime_layout.h"
#include "guest_fuzz.h"
#include "runtime/vavodo.h"
#include "sound_seeds.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/import_slots.h"

using namespace vavodo_test;
using namespace sound;

namespace {

const uint32_t kWorkBlock = 0x02000000, kWorkBlockBytes = 0x271000;
const uint32_t kIdBlock = 0x02300000, kIdBlockBytes = 4096;
const uint32_t kBankBlock = 0x02310000, kBankBlockBytes = 11264;
const uint32_t kRuntime = 0x02380000, kRuntimeTable = 0x02380200, kScratch = 0x02390000, kPoolEvent = 0x02391000;
const uint32_t kPoolEvents = 64, kScratchBytes = 0x300;
const uint32_t kBlocks = 0x02400000, kBlocksEnd = 0x02440000;
const uint32_t kFile = 0x0000F11E;
const uint32_t kWaveFormat = 0x0017D694;
const uint32_t kMostSounds = 4, kIdsLooked = 4, kMostSteps = 6;
// The furthest a write through a bank's own offsets could reach: an event
// (a 24-bit list offset, a 16-bit next offset and its 76 bytes) or a play
// entry (a 16-bit index).
const uint32_t kBankReach = 0x00FFFFFF + 0xFFFF + 76;
// The image's event-handler table, kind by kind (as the handlers' tests plant it).
const uint32_t kJumpTable = 0x0013867D;
const uint32_t kHandlers[15] = {0x0013864F, 0x00138462, 0x00138462, 0x00138439, 0x0013847A, 0x00138498, 0x001384B6,
                                0x001383E2, 0x00138595, 0x00138595, 0x00138600, 0x00138504, 0x00138607, 0x00138504,
                                0x0013864F};

// The file calls over the two files a run reads, told apart by the first
// letter of the path the engine made ('w' the wave bank, else the other).
class FileFakes {
public:
    FileFakes(std::string wave, std::string other, uint32_t unit) : wave_(std::move(wave)), other_(std::move(other)) {
        open_.body([this](const FakeCall& c) {
            current_ = rd8(c.arg(0)) == 'w' ? &wave_ : &other_;
            position_ = 0;
            g_eax = kFile;
        });
        size_.body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(current_->size()); });
        sector_.returns_eax(unit);
        read_.body([this](const FakeCall& c) {
            const uint32_t to = c.arg(1), bytes = c.arg(2);
            if (!inside_an_object(to, bytes)) {
                fprintf(stderr, "[FUZZ] a read of %u bytes at %08X lies outside the object it fills\n", bytes, to);
                __builtin_trap();
            }
            for (uint32_t k = 0; k < bytes; k++) {
                const uint64_t at = uint64_t{position_} + k;
                wr8(to + k, at < current_->size() ? static_cast<uint8_t>((*current_)[at]) : 0);
            }
            vavodo_fuzz::spend(bytes / 4096);
            // As a file does: the bytes moved end where the file ends.
            const uint64_t left = position_ < current_->size() ? current_->size() - position_ : 0;
            if (c.arg(3) != 0) wr32(c.arg(3), static_cast<uint32_t>(std::min<uint64_t>(bytes, left)));
            position_ += bytes;
            g_eax = 1;
        });
        wait_.returns_eax(1);
        close_.returns_eax(1);
        seek_.body([this](const FakeCall& c) {
            const uint32_t how = c.arg(3);
            const uint32_t base = how == 0 ? 0 : how == 1 ? position_ : static_cast<uint32_t>(current_->size());
            position_ = base + c.arg(1);
            g_eax = position_;
        });
    }

private:
    static bool inside_an_object(uint32_t to, uint32_t bytes) {
        const std::pair<uint32_t, uint32_t> objects[] = {
            {kEngine + engine::kWaveHeader, 80}, {kEngine + engine::kSoundTable, 512 * 20},
            {kWorkBlock, kWorkBlockBytes},       {kIdBlock, kIdBlockBytes},
            {kBankBlock, kBankBlockBytes},
        };
        for (const auto& [start, room] : objects)
            if (to >= start && uint64_t{to} + bytes <= uint64_t{start} + room) return true;
        return false;
    }
    std::string wave_, other_;
    const std::string* current_ = &other_;
    uint32_t position_ = 0;
    FakeFn open_{0x000F9A92, 28}, size_{0x000F9A57, 8}, sector_{0x000FA5C3, 4}, read_{0x000F95E9, 20},
        wait_{0x000FA03E, 16}, close_{0x000F9C1D, 4}, seek_{0x000F9830, 16};
};

void put_text(uint32_t at, const std::string& text) {
    for (size_t i = 0; i < text.size(); i++) wr8(at + static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
    wr8(at + static_cast<uint32_t>(text.size()), 0);
}

// A sound set switched: the wave bank, then the id list; ids looked up.
void switch_set(const std::string& wave, const std::string& ids, uint32_t unit, uint32_t id) {
    FileFakes files(wave, ids, unit);
    // The paths: the format's own letter before the set's name.
    FakeFn format(0x0010128D, 0), unload(0x000EE2D0, 0), attach(0x0012B4EA, 12), report(0x000E3CA0, 0),
        leave(0x000E78D0, 0);
    format.body([](const FakeCall& c) {
        put_text(c.arg(0), std::string(c.arg(2) == kWaveFormat ? "w:" : "d:") + "set");
        g_eax = 5;
    });
    format.args(4);
    unload.returns_eax(1);
    for (uint32_t n = 0; n < pool::kChannelCount; n++) {
        wr32(stack_entry(n), channel_record(n));
        wr32(channel_record(n) + channel::kBuffer, 0x00010000 + 16 * n);
    }
    wr32(kEngine + engine::kWorkBlock, kWorkBlock);
    wr32(kEngine + engine::kIdListBlock, kIdBlock);
    put_text(kScratch, "set");
    const uint32_t loaded =
        GuestCall(0x000EF280).ecx(kEngine).args({kScratch}).pops(4).result(Result::Al).run().eax & 0xFF;
    if (loaded == 0) return;
    std::vector<uint32_t> wanted = {id, 0xFFFFFFFFu};
    const uint32_t count = rd32(kEngine + engine::kIdListCount);
    for (uint32_t k = 0; k < count && k < kIdsLooked; k++) wanted.push_back(rd32(kIdBlock + 8 + 8 * k));
    for (uint32_t w : wanted)
        GuestCall(0x000EAA30).ecx(kEngine).args({w, kScratch + 0x100}).pops(8).result(Result::Al).run();
}

// Another object right after the engine's sound-bank block, whose bytes
// read as a stepped pitch ramp: a bank that reached it through its event
// list would write the ramp's step delay into it.
const uint32_t kObject = kBankBlock + vavodo_fuzz::kObjectPastTheBank, kObjectBytes = 76;
void plant_object() {
    wr8(kObject, 4);
    wr8(kObject + 4, kObjectBytes - 8);
    wr8(kObject + 5, 0x20);
    wr16(kObject + 6, 4);
    wr16(kObject + 66, 400);
    wr32(kObject + 68, 0x10000);
}
bool object_unchanged() {
    return rd32(kObject) == 4 && rd8(kObject + 4) == kObjectBytes - 8 && rd8(kObject + 5) == 0x20 &&
           rd16(kObject + 6) == 4 && rd16(kObject + 66) == 400 && rd32(kObject + 68) == 0x10000;
}

// Whether guest memory in [from, to) still holds the fresh guest's zeros;
// the first changed byte's address when it does not. Its compares are the
// check's own, not the reader's: left out of the fuzzer's coverage, whose
// calls at each of them were a third of every input's time.
__attribute__((no_sanitize("coverage"))) bool still_zero(uint32_t from, uint32_t to, uint32_t* changed) {
    const uint8_t* bytes = vavodo_host(0);
    for (uint32_t at = from; at < to; at++) {
        if (at % 8 == 0 && to - at >= 8) {
            uint64_t word;
            std::memcpy(&word, bytes + at, 8);
            if (word == 0) {
                at += 7;
                continue;
            }
        }
        if (bytes[at] != 0) {
            *changed = at;
            return false;
        }
    }
    return true;
}

// Nothing past the bank's data, as far as its offsets reach, was written but
// the objects the bank's set-up and its sounds fill (in address order).
void check_nothing_written_past(uint32_t bank_end) {
    const std::pair<uint32_t, uint32_t> filled[] = {
        {kObject, kObjectBytes},
        {kRuntime, 0x300}, {kScratch, kScratchBytes}, {kPoolEvent, kPoolEvents * audio_runtime::kEventBlockBytes},
        {kBlocks, kBlocksEnd - kBlocks}};
    uint32_t at = bank_end, changed = 0;
    bool clean = true;
    for (const auto& [start, room] : filled) {
        if (start > at) clean = clean && still_zero(at, start, &changed);
        at = std::max(at, start + room);
    }
    clean = clean && still_zero(at, kBankBlock + kBankReach, &changed);
    if (clean && !object_unchanged()) {
        clean = false;
        changed = kObject;
    }
    if (!clean) {
        fprintf(stderr, "[FUZZ] %08X changed: a write past the bank's data, which ends at %08X\n", changed, bank_end);
        __builtin_trap();
    }
}

// The audio runtime a definition bank is made in: its allocator handing out
// guest blocks up to a bound, the event blocks, the voices, the handler's
// reschedule and the track clock stood in for.
class BankRuntime {
public:
    BankRuntime() {
        using namespace audio_runtime;
        alloc_.body([this](const FakeCall& c) {
            const uint32_t bytes = c.arg(1);
            if (bytes > kBlocksEnd - next_) {
                g_eax = 0;
                return;
            }
            for (uint32_t k = 0; k < bytes; k++) wr8(next_ + k, 0);
            vavodo_fuzz::spend(bytes / 4096);
            g_eax = next_;
            next_ = (next_ + bytes + 15) & ~15u;
        });
        release_.returns_eax(0);
        add_ref_.returns_eax(2);
        drop_ref_.returns_eax(1);
        stop_.returns_eax(0);
        pump_.returns_eax(0);
        take_.body([this](const FakeCall&) {
            g_eax = 0;
            if (taken_ == kPoolEvents) return;
            const uint32_t block = kPoolEvent + kEventBlockBytes * taken_++;
            for (uint32_t k = 0; k < kEventBlockBytes; k += 4) wr32(block + k, 0);
            list_init(block);
            g_eax = block;
        });
        activate_.body([this](const FakeCall& c) {
            activated.push_back(c.arg(0));
            g_eax = 0;
        });
        prepare_.returns_eax(0);
        schedule.returns_eax(0);
        clock_.body([](const FakeCall& c) {
            wr32(c.arg(0), 0);
            wr32(c.arg(0) + 4, 0);
        });
        wr32(kRuntime, kRuntimeTable);
        wr32(kRuntimeTable, 0x0013825F);
        for (uint32_t k = 0; k < 15; k++) ImagePlanter().u32(kJumpTable + 4 * k, kHandlers[k]);
        wr32(kInstance, kRuntime);
        for (const uint32_t head : {runtime::kBanks, runtime::kFreeEventBlocks, runtime::kRetiredEventCopies,
                                    runtime::kPlayingSounds, runtime::kParked})
            list_init(kRuntime + head);
        wr32(kEngine + engine::kSoundBankBlock, kBankBlock);
        plant_object();
    }
    std::vector<uint32_t> activated;
    FakeFn schedule{0x0013825F, 8};

private:
    uint32_t next_ = kBlocks, taken_ = 0;
    FakeFn alloc_{0x00137197, 8}, release_{0x001371E1, 8}, add_ref_{0x00134DA9, 4}, drop_ref_{0x00135E0F, 4},
        stop_{0x00136137, 16}, pump_{0x00139643, 4}, take_{0x001353DC, 0}, activate_{0x001389BE, 4},
        prepare_{0x00139864, 8}, clock_{0x00137B19, 4};
};

// A definition bank's entries looked up by name, a playing sound made of
// each found, started and its events run; then the bank released and
// nothing past its data written.
void play_bank(BankRuntime& rt, uint32_t bank, const std::string& name) {
    const uint32_t out = kScratch + 0x104, text = kScratch + 0x200;
    const uint32_t data_end = kBankBlock + rd32(bank + audio_runtime::def_bank::kParameter);
    std::vector<uint32_t> played;
    for (const std::string& n : {name, std::string("wind"), std::string("bell"), std::string("music")}) {
        put_text(text, n);
        if (GuestCall(0x00136440).args({bank, text, out}).pops(12).result(Result::Eax).run().eax != 0) continue;
        const uint32_t entry = rd32(out);
        GuestCall(0x001361A8).ecx(bank).args({entry, 0}).pops(8).result(Result::Eax).run();
        if (played.size() >= kMostSounds) continue;
        played.push_back(entry);
        if (GuestCall(0x00136046).ecx(bank).args({entry, 0, out}).pops(12).result(Result::Eax).run().eax != 0)
            continue;
        const uint32_t s = rd32(out);
        GuestCall(0x00139ACF).ecx(s).pops(0).result(Result::Eax).run();
        // Started as a play starts it: the tracks the preparation paused
        // are let go and serviced within the look-ahead.
        rt.activated.clear();
        GuestCall(0x00139B93).ecx(s).pops(0).result(Result::Eax).run();
        // Each event taken, run while it asks to be run again.
        for (const uint32_t event : rt.activated) {
            for (uint32_t step = 0; step < kMostSteps; step++) {
                const uint32_t rescheduled = rt.schedule.count();
                GuestCall(0x00138398).args({kRuntime, event}).pops(8).result(Result::Eax).run();
                if (rt.schedule.count() == rescheduled) break;
            }
        }
    }
    GuestCall(0x001364D4).args({bank}).pops(4).result(Result::Eax).run();
    check_nothing_written_past(data_end);
}

// A sound bank read and made a definition bank; its entries played by name.
void load_bank(const std::string& file, uint32_t unit, const std::string& name) {
    FileFakes files("", file, unit);
    BankRuntime rt;
    put_text(kScratch, "b:set");
    const uint32_t size = kScratch + 0x100, out = kScratch + 0x104;
    if ((GuestCall(0x000EAA90).args({kScratch, kEngine + engine::kSoundBankBlock, size}).pops(0).result(Result::Al).run().eax &
         0xFF) == 0)
        return;
    if (GuestCall(0x00135675).args({kRuntime, kBankBlock, rd32(size), out}).pops(16).result(Result::Eax).run().eax != 0)
        return;
    play_bank(rt, rd32(out), name);
}

// A sound set loaded by the engine's own set load, the input its sound-bank
// file: the bank is made through the runtime's entry, the wave bank's
// streaming, the notifications and the stream banks' rebuild stood in for;
// a loaded set's bank played as above.
void load_set(const std::string& file, uint32_t unit, const std::string& name) {
    const uint32_t kWavePath = 0x17D244, kBankPath = 0x17D22C, kSetTable = 0x1D6378;
    FileFakes files("", file, unit);
    BankRuntime rt;
    FakeFn format(0x000FF763, 0), flush(0x00134B72, 8), lock(0x00134940, 0), stream(0x001349E0, 12),
        work(0x00135CAB, 0), notify(0x00134AF8, 8), notified(0x00134B33, 12), rebuild(0x000E9C20, 0),
        report(0x000E3CA0, 0), leave(0x000E78D0, 0);
    format.body([=](const FakeCall& c) {
        put_text(c.arg(0), c.arg(1) == kWavePath ? "w:set" : c.arg(1) == kBankPath ? "b:set" : "kset");
        g_eax = 5;
    });
    format.args(3);
    for (FakeFn* f : {&flush, &lock, &stream, &work, &notify, &notified, &rebuild, &report, &leave}) f->returns_eax(0);
    put_text(kScratch + 0x280, "kset");
    for (uint32_t k = 0; k < 15; k++) ImagePlanter().words(kSetTable + 12 * k, {kScratch + 0x280, 0, 0});
    wr32(kEngine + engine::kStreamContext, kRuntime + 8);
    wr32(kEngine + engine::kWorkBlock, kWorkBlock);
    wr32(kEngine + engine::kIdListBlock, kIdBlock);
    put_text(kScratch, "set");
    if ((GuestCall(0x000EAC20).ecx(kEngine).args({kScratch}).pops(4).result(Result::Al).run().eax & 0xFF) == 0) return;
    play_bank(rt, rd32(kEngine + engine::kSoundBank), name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vavodo_fuzz::FuzzGuest guest;
    BoundImports imports(ImportSlotTable::guest_libraries());
    vavodo_fuzz::InputReader input(data, size);
    const uint32_t reader = input.byte() % vavodo_fuzz::kSoundReaders;
    const uint32_t unit = 0x200u << (input.byte() % 3);
    uint32_t id = 0;
    for (int i = 0; i < 4; i++) id |= uint32_t{input.byte()} << (8 * i);
    std::string name;
    for (int i = 0; i < 8; i++)
        if (const char c = static_cast<char>(input.byte()); c != 0 && name.size() == static_cast<size_t>(i)) name += c;
    const std::string file = input.rest();
    switch (reader) {
    case vavodo_fuzz::kWaveBankRead:
        switch_set(file, vavodo_fuzz::id_list_file({{7, 1}, {9, 2}}), unit, id);
        break;
    case vavodo_fuzz::kIdListRead: switch_set(vavodo_fuzz::wave_bank_file(3, 0x300), file, unit, id); break;
    case vavodo_fuzz::kSetLoadRead: load_set(file, unit, name); break;
    default: load_bank(file, unit, name); break;
    }
    return 0;
}
