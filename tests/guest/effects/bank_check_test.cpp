// The effect bank's check against the level package that holds it: a bank
// whose records all lie inside the package loads; the package's last byte
// is the bound of its last record; every offset word pointed past the
// package, a definition named twice and a mesh image named twice are
// refused before anything is relocated. A bank outside every package is
// loaded as it stands.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "effects_fixture.h"
#include "guest/app/package_area.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::effects;
using namespace fx;

class BankCheck : public EffectsTest {
protected:
    // The bank of every kind of record, laid out at the start of a package
    // of `extra` spare bytes more.
    BuiltBank bank(uint32_t extra = 0) {
        const BankDescription d = every_record_bank();
        const BuiltBank b = lay_out(d);
        package(b.base, b.bytes + extra);
        return b;
    }
    static void package(uint32_t buffer, uint32_t bytes) {
        const uint32_t table = app::PackageArea::kShared + app::PackageArea::kTable;
        wr32(table + app::TextTable::kBuffer, buffer);
        wr32(table + app::TextTable::kSize, bytes);
    }
    // Loads and answers al; a refusal changes no byte of the bank.
    void expect_refused(const BuiltBank& b, const char* what) {
        std::vector<uint8_t> before(b.bytes);
        for (uint32_t k = 0; k < b.bytes; k++) before[k] = rd8(b.base + k);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(load(b.base)) << what;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("[FX] effect bank at"), std::string::npos) << what << "\n" << log;
        EXPECT_EQ(rd8(g_fx_enabled), 0) << what;
        for (uint32_t k = 0; k < b.bytes; k++) ASSERT_EQ(rd8(b.base + k), before[k]) << what << " +" << k;
        EXPECT_TRUE(factory->ids.empty()) << what;
    }
};

TEST_F(BankCheck, ABankInsideItsPackageLoads) {
    const BuiltBank b = bank();
    EXPECT_TRUE(load(b.base));
    EXPECT_EQ(rd8(g_fx_enabled), 1);
    EXPECT_EQ(loader->load_texbank.calls.size(), 2u);
}

TEST_F(BankCheck, ThePackagesEndBoundsTheLastRecord) {
    const BuiltBank b = bank();
    package(b.base, b.bytes - 1);
    expect_refused(b, "last model block one byte past the package");
}

// A bank at the package's end with fewer bytes left than its header: the
// header would be read past the package.
TEST_F(BankCheck, AHeaderPastThePackagesEndIsRefused) {
    for (uint32_t room : {0u, 4u, EffectBank::kHeaderBytes - 1, EffectBank::kHeaderBytes}) {
        const uint32_t bank = heap(0x1000) + 0x800;
        wr32(bank + EffectBank::kMagic, EffectBank::kMagicWord);
        wr32(bank + EffectBank::kVersion, 12);  // refused after the header either way
        package(bank - 0x100, 0x100 + room);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(load(bank)) << room;
        const bool past = testing::internal::GetCapturedStderr().find("header past the package") != std::string::npos;
        EXPECT_EQ(past, room < EffectBank::kHeaderBytes) << room;
        TearDown();
        SetUp();
    }
}

TEST_F(BankCheck, EveryOffsetPastThePackageIsRefused) {
    const struct {
        const char* what;
        std::function<uint32_t(const BuiltBank&)> word;
        uint32_t past;  // the bytes the record needs: it fits at the package's end less these
        bool copied = false;  // the record's bytes go with it (a table of offsets)
    } cases[] = {
        {"effect table", [](const BuiltBank&) { return EffectBank::kEffectTable; }, 8, true},
        {"definition", [](const BuiltBank& b) { return b.effect_table + EffectTableEntry::kDefinition; }, 0x4C},
        {"emitter entry", [](const BuiltBank& b) { return b.definitions[0] + 4 * 6; }, EmitterEntry::kBytes, true},
        {"spawn record", [](const BuiltBank& b) { return b.emitters[0][1].entry + EmitterEntry::kSpawnRecord; }, 8},
        {"update record", [](const BuiltBank& b) { return b.emitters[0][0].entry + EmitterEntry::kUpdate2Record; }, 8},
        {"particle record", [](const BuiltBank& b) { return b.emitters[0][1].entry + EmitterEntry::kParticleRecord; }, 8},
        {"parameters", [](const BuiltBank& b) { return b.emitters[0][1].entry + EmitterEntry::kParams; }, 0x30},
        {"texture block", [](const BuiltBank&) { return EffectBank::kTextureBlock; }, TextureBlock::kRecords},
        {"texture data", [](const BuiltBank& b) { return b.texture_block + TextureBlock::kDataOffset; }, 0},
        {"mesh table", [](const BuiltBank&) { return EffectBank::kMeshTable; }, 2 * BankMeshEntry::kBytes, true},
        {"mesh image", [](const BuiltBank& b) { return b.mesh_table + BankMeshEntry::kTextureBank; }, 0x120},
        {"model block", [](const BuiltBank& b) { return b.mesh_table + 12 + BankMeshEntry::kModelBlock; }, 0x50},
        {"model block data", [](const BuiltBank& b) { return b.model_blocks[1] + ModelBlock::kDataOffset; }, 0},
        {"mesh image data", [](const BuiltBank& b) { return b.texbank_files[0] + 0x11C; }, 0},
    };
    for (const auto& c : cases) {
        for (bool fits : {true, false}) {
            // A spare zeroed tail: a record moved there fits exactly or by one byte too few.
            const BuiltBank b = bank(0x200);
            const uint32_t end = b.bytes + 0x200;
            const uint32_t moved = end - c.past + (fits ? 0 : 1);
            if (c.copied)
                for (uint32_t k = 0; k + (fits ? 0 : 1) < c.past; k++) wr8(b.at(moved + k), rd8(b.at(rd32(b.at(c.word(b))) + k)));
            wr32(b.at(c.word(b)), moved);
            if (fits) {
                // The check lets it through (the load may still stop at a
                // handler the zeroed tail names).
                testing::internal::CaptureStderr();
                load(b.base);
                const std::string log = testing::internal::GetCapturedStderr();
                EXPECT_EQ(log.find("[FX] effect bank at"), std::string::npos) << c.what << "\n" << log;
            } else {
                expect_refused(b, c.what);
            }
            TearDown();
            SetUp();
        }
    }
}

TEST_F(BankCheck, ADefinitionNamedTwiceIsRefused) {
    BankDescription d;
    Emitter e;
    d.effects = {{5, {e}}, {6, {e}}};
    d.textures = {{7}};
    const BuiltBank b = lay_out(d);
    package(b.base, b.bytes);
    wr32(b.at(b.effect_table + 8 + EffectTableEntry::kDefinition), b.definitions[0]);
    expect_refused(b, "shared definition");
}

// Two meshes may name one image of no parts; with a part, its entry would
// be relocated twice.
TEST_F(BankCheck, AMeshImageWithPartsNamedTwiceIsRefused) {
    for (bool parts : {false, true}) {
        const BuiltBank b = bank(0x100);
        const uint32_t image = b.at(b.texbank_files[0]);
        if (parts) {
            wr32(image + 0x0C, 1);
            wr32(image + 0x10, b.bytes - b.texbank_files[0]);  // its record in the spare tail
        }
        wr32(b.at(b.mesh_table + 12 + BankMeshEntry::kTextureBank), b.texbank_files[0]);
        if (parts) expect_refused(b, "shared mesh image with a part");
        else EXPECT_TRUE(load(b.base));
        TearDown();
        SetUp();
    }
}

// A handler record laid over an emitter entry: the routine the load writes
// would change the entry's offsets.
TEST_F(BankCheck, AHandlerRecordOverAnEntryIsRefused) {
    const BuiltBank b = bank();
    wr32(b.at(b.emitters[0][1].entry + EmitterEntry::kSpawnRecord), b.emitters[0][0].entry + 8);
    expect_refused(b, "handler record over an entry");
}

TEST_F(BankCheck, AMeshImagePartPastThePackageIsRefused) {
    for (bool fits : {true, false}) {
        const BuiltBank b = bank(0x100);
        const uint32_t image = b.at(b.texbank_files[1]);
        wr32(image + 0x0C, 1);  // one part, its record at the package's end
        wr32(image + 0x10, b.bytes + 0x100 - b.texbank_files[1] - 0xEC + (fits ? 0 : 1));
        if (fits) EXPECT_TRUE(load(b.base));
        else expect_refused(b, "mesh image part");
        TearDown();
        SetUp();
    }
}

TEST_F(BankCheck, ABankOutsideEveryPackageIsNotChecked) {
    const BuiltBank b = bank();
    package(b.base + b.bytes, 0x100);  // a package after the bank
    wr32(b.at(b.texbank_files[0] + 0x11C), 0x00F00000);  // data far past the bank: not the loader's to bound
    EXPECT_TRUE(load(b.base));
}

}  // namespace
