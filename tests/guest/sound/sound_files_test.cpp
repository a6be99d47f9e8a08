// The engine's file readers over a faked file: the whole-file read cut at
// the engine's block, the wave bank refused when its table or data would not
// fit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_bench.h"
#include "runtime/guest_memory.h"
#include "runtime/log_once.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

class SoundFiles : public EngineBench {
protected:
    static constexpr uint32_t kFile = 0x0000F11E;
    struct Fakes {
        FakeFn open{0x000F9A92, 28}, size{0x000F9A57, 8}, sector{0x000FA5C3, 4}, read{0x000F95E9, 20},
            wait{0x000FA03E, 16}, close{0x000F9C1D, 4}, seek{0x000F9830, 16};
    };
    std::unique_ptr<Fakes> fk;
    std::vector<uint8_t> file;
    uint32_t position = 0, unit = 0x800, transferred = 0, shortfall = 0;
    bool opens = true, waits = true;

    void SetUp() override {
        EngineBench::SetUp();
        fk = std::make_unique<Fakes>();
        fk->open.body([this](const FakeCall&) { g_eax = opens ? kFile : 0xFFFFFFFFu; });
        fk->size.body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(file.size()); });
        fk->sector.body([this](const FakeCall&) { g_eax = unit; });
        fk->read.body([this](const FakeCall& c) {
            for (uint32_t k = 0; k < c.arg(2); k++)
                wr8(c.arg(1) + k, position + k < file.size() ? file[position + k] : 0xEE);
            const uint32_t left = position < file.size() ? static_cast<uint32_t>(file.size()) - position : 0;
            transferred = c.arg(2) < left ? c.arg(2) : left;
            if (c.arg(3) != 0) wr32(c.arg(3), transferred);
            position += c.arg(2);
            g_eax = 1;
        });
        // The wait answers what the overlapped read moved.
        fk->wait.body([this](const FakeCall& c) {
            wr32(c.arg(2), transferred - shortfall);
            g_eax = waits ? 1 : 0;
        });
        fk->close.returns_eax(1);
        fk->seek.body([this](const FakeCall& c) {
            const uint32_t base = c.arg(3) == 0 ? 0 : c.arg(3) == 1 ? position : static_cast<uint32_t>(file.size());
            position = base + c.arg(1);
            g_eax = position;
        });
    }
    uint8_t read_whole(uint32_t slot, uint32_t size_out) {
        return static_cast<uint8_t>(
            GuestCall(0x000EAA90).args({heap(4), slot, size_out}).pops(0).result(Result::Al).run().eax);
    }
    uint8_t read_wave(uint32_t slot, uint32_t size_out) {
        return static_cast<uint8_t>(GuestCall(0x000EAB40)
                                        .ecx(kEngine)
                                        .args({heap(4), slot, size_out})
                                        .pops(12)
                                        .result(Result::Al)
                                        .run()
                                        .eax);
    }
    void put32(size_t at, uint32_t v) {
        for (int k = 0; k < 4; k++) file[at + k] = static_cast<uint8_t>(v >> (8 * k));
    }
};

// A file rounded to the sector; a read longer than the engine block is cut at
// the block (rounded down to the sector), a foreign buffer is not.
TEST_F(SoundFiles, WholeFileIsCutAtItsBlock) {
    struct Case {
        uint32_t slot_offset;  // 0: a buffer slot outside the engine
        uint32_t bytes, sector, length, size;
    };
    const Case cases[] = {
        {engine::kSoundBankBlock, 11264, 0x200, 11264, 11264},  // the last that fits
        {engine::kSoundBankBlock, 11265, 0x200, 11264, 11264},  // one more: cut
        {engine::kSoundBankBlock, 10000, 0x800, 10240, 10000},  // sector 2048: 10240 fits
        {engine::kSoundBankBlock, 10300, 0x800, 10240, 10240},  // rounds to 12288: cut at 10240
        {engine::kIdListBlock, 4096, 0x800, 4096, 4096},
        {engine::kIdListBlock, 4097, 0x800, 4096, 4096},
        {0, 20000, 0x800, 20480, 20000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bytes);
        file.assign(k.bytes, 0x5A);
        position = 0;
        unit = k.sector;
        fk->read.calls.clear();
        const uint32_t slot = k.slot_offset != 0 ? kEngine + k.slot_offset : heap(4);
        const uint32_t block = heap(k.length + 64);
        wr32(slot, block);
        const uint32_t size = heap(4);
        EXPECT_EQ(read_whole(slot, size), 1);
        EXPECT_EQ(rd32(size), k.size);
        ASSERT_EQ(fk->read.calls.size(), 1u);
        EXPECT_EQ(fk->read.calls[0].arg(1), block);
        EXPECT_EQ(fk->read.calls[0].arg(2), k.length);
        EXPECT_EQ(fk->open.calls.back().arg(5), 0x60000000u);
        EXPECT_EQ(fk->sector.calls.back().arg(0), 0x17D074u);
        EXPECT_EQ(fk->wait.calls.back().arg(1), fk->read.calls[0].arg(4));
        EXPECT_EQ(fk->close.calls.back().arg(0), kFile);
    }
    opens = false;
    fk->read.calls.clear();
    EXPECT_EQ(read_whole(kEngine + engine::kSoundBankBlock, heap(4)), 0);
    EXPECT_TRUE(fk->read.calls.empty());
}

// A wave bank that ends inside its header, its table or its data is refused
// (the engine's header and table would keep the previous bank's bytes).
TEST_F(SoundFiles, WaveBankEndingEarly) {
    struct Case {
        uint32_t entries, file_bytes;
        uint8_t al;
        size_t reads;
    };
    const Case cases[] = {
        {3, 80 + 60, 1, 3},  // the table is the whole file: no data
        {3, 80 + 59, 0, 2},  // one byte of the table missing
        {3, 80, 0, 2},
        {3, 79, 0, 1},       // one byte of the header missing
        {0, 80, 1, 3},
    };
    wr32(kEngine + engine::kWorkBlock, heap(256));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file_bytes);
        vavodo_log_once_reset_for_tests();
        file.assign(k.file_bytes, 0x33);
        put32(0, 0x444E4257);
        put32(4, 1);
        if (k.file_bytes >= 16) put32(12, k.entries);
        position = 0;
        fk->read.calls.clear();
        const uint32_t size = heap(4);
        testing::internal::CaptureStderr();
        EXPECT_EQ(read_wave(kEngine + engine::kWorkBlock, size), k.al);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(fk->read.calls.size(), k.reads);
        EXPECT_EQ(err.find("[SOUND] wave bank ends inside its header, table or data:") != std::string::npos, k.al == 0)
            << err;
        EXPECT_EQ(fk->close.calls.back().arg(0), kFile);
    }
}

// A read the wait reports failed is no file: al 0 and size 0, so the block's
// older bytes are not taken for it; a short one reports the bytes that came.
TEST_F(SoundFiles, FailedAndShortWholeFileReads) {
    struct Case {
        bool waits;
        uint32_t shortfall;
        uint8_t al;
        uint32_t size;
        bool logged;
    };
    const Case cases[] = {
        {true, 0, 1, 3000, false},  // every byte came
        {true, 1, 1, 2999, true},   // one short
        {true, 3000, 1, 0, true},
        {false, 0, 0, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.shortfall);
        vavodo_log_once_reset_for_tests();
        file.assign(3000, 0x5A);
        position = 0;
        waits = k.waits;
        shortfall = k.shortfall;
        const uint32_t slot = kEngine + engine::kSoundBankBlock;
        wr32(slot, heap(4096));
        const uint32_t size = heap(4);
        testing::internal::CaptureStderr();
        EXPECT_EQ(read_whole(slot, size), k.al);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rd32(size), k.size);
        EXPECT_EQ(fk->close.calls.back().arg(0), kFile);
        EXPECT_EQ(err.find(k.waits ? "[SOUND] file read short" : "[SOUND] file not read:") != std::string::npos,
                  k.logged)
            << err;
    }
}

// A wave bank: header into the engine, its table, then the rest into the
// work block; more than 512 entries or data beyond the block is refused.
TEST_F(SoundFiles, WaveBankBounds) {
    struct Case {
        uint32_t magic, version, entries, data;
        uint8_t al;
        size_t reads;
    };
    const Case cases[] = {
        {0x444E4257, 1, 512, 100, 1, 3},
        {0x444E4257, 1, 513, 100, 0, 1},
        {0x444E4257, 1, 2, 0x271000, 1, 3},
        {0x444E4257, 1, 2, 0x271001, 0, 2},
        {0x444E4256, 1, 2, 100, 0, 1},
        {0x444E4257, 2, 2, 100, 0, 1},
    };
    const uint32_t work = heap(256);
    wr32(kEngine + engine::kWorkBlock, work);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.entries);
        file.assign(80 + 20 * static_cast<size_t>(k.entries) + (k.data <= 200 ? k.data : 0), 0x33);
        put32(0, k.magic);
        put32(4, k.version);
        put32(12, k.entries);
        if (k.data > 200) {
            // A large file: only its length matters to the bound.
            fk->seek.body([this, k](const FakeCall& c) {
                const uint32_t end = 80 + 20 * k.entries + k.data;
                const uint32_t base = c.arg(3) == 0 ? 0 : c.arg(3) == 1 ? position : end;
                position = base + c.arg(1);
                g_eax = position;
            });
            fk->read.body([this](const FakeCall& c) {
                if (c.arg(1) != rd32(kEngine + engine::kWorkBlock))
                    for (uint32_t b = 0; b < c.arg(2); b++)
                        wr8(c.arg(1) + b, position + b < file.size() ? file[position + b] : 0);
                wr32(c.arg(3), c.arg(2));
                position += c.arg(2);
                g_eax = 1;
            });
        }
        position = 0;
        fk->read.calls.clear();
        fk->close.calls.clear();
        const uint32_t size = heap(4);
        EXPECT_EQ(read_wave(kEngine + engine::kWorkBlock, size), k.al);
        ASSERT_EQ(fk->read.calls.size(), k.reads);
        EXPECT_EQ(fk->close.calls.size(), 1u);
        EXPECT_EQ(fk->read.calls[0].arg(1), kEngine + engine::kWaveHeader);
        EXPECT_EQ(fk->read.calls[0].arg(2), 80u);
        if (k.reads >= 2) {
            EXPECT_EQ(fk->read.calls[1].arg(1), kEngine + engine::kSoundTable);
            EXPECT_EQ(fk->read.calls[1].arg(2), 20 * k.entries);
        }
        if (k.reads == 3) {
            EXPECT_EQ(fk->read.calls[2].arg(1), work);
            EXPECT_EQ(fk->read.calls[2].arg(2), k.data);
            EXPECT_EQ(rd32(size), k.data);
            EXPECT_EQ(position, 80 + 20 * k.entries + k.data);
        }
    }
}

}  // namespace
