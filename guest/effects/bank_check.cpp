// The effect bank's check: a walk over the bank in file form in the load's
// own order (effect table, definitions, emitter entries with their handler
// records and parameters, the texture block and its records, the mesh
// table with its model images and blocks), every offset and count kept
// inside the bank's bytes and every relocated word relocated once.
#include "guest/effects/bank_check.h"

#include <set>

#include "guest/app/package_area.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "guest/text/model_load.h"
#include "runtime/vavodo.h"

namespace fx {
namespace {

// The definition's words the effect code reads, and a handler record's.
constexpr uint32_t kDefinitionBytes = EffectDefinition::kVanishParam + 4;
constexpr uint32_t kHandlerRecordBytes = EffectHandlerRecord::kParameters;
constexpr uint32_t kTextureBlockHeader = TextureBlock::kRecords;
constexpr uint32_t kModelBlockBytes = ModelBlock::kDataBytes + 4;

class BankWalk {
public:
    BankWalk(uint32_t bank, uint32_t bytes) : bank_(bank), bytes_(bytes) {}

    const char* run() {
        if (bytes_ < EffectBank::kHeaderBytes) return "header past the bank";
        // The frame keys are looked up in the texture block's records
        // before its magic is tested.
        if (!relocated(EffectBank::kTextureBlock)) return fault_;
        const uint32_t block = word(EffectBank::kTextureBlock);
        if (!span(block, kTextureBlockHeader)) return "texture block outside the bank";
        const int32_t textures = count(block + TextureBlock::kCount);
        if (!span(block + TextureBlock::kRecords, uint64_t{TextureRecord::kBytes} * textures))
            return "texture records outside the bank";
        effects();
        if (fault_) return fault_;
        // The load stops at a block without its magic, before reading more.
        if (rd32(bank_ + block + TextureBlock::kMagic) != TextureBlock::kMagicWord) return nullptr;
        if (textures > 0 && !span(word(block + TextureBlock::kDataOffset), 0)) return "texture data outside the bank";
        meshes();
        return fault_;
    }

private:
    bool span(uint64_t offset, uint64_t n) const { return offset <= bytes_ && n <= bytes_ - offset; }
    uint32_t word(uint32_t offset) const { return rd32(bank_ + offset); }
    int32_t count(uint32_t offset) const {
        const int32_t n = static_cast<int32_t>(word(offset));
        return n < 0 ? 0 : n;
    }
    void fail(const char* what) {
        if (!fault_) fault_ = what;
    }
    // A word the load relocates: inside, once.
    bool relocated(uint32_t offset) {
        if (!span(offset, 4)) return fail("relocated word outside the bank"), false;
        if (!moved_.insert(offset).second) return fail("word relocated twice"), false;
        return true;
    }

    void effects() {
        const int32_t n = count(EffectBank::kEffectCount);
        const uint32_t table = word(EffectBank::kEffectTable);
        if (!span(table, uint64_t{EffectTableEntry::kBytes} * n)) return fail("effect table outside the bank");
        for (int32_t e = 0; e < n && !fault_; e++) {
            const uint32_t field = table + EffectTableEntry::kBytes * static_cast<uint32_t>(e) + EffectTableEntry::kDefinition;
            if (!relocated(field)) return;
            const uint32_t definition = word(field);
            if (!span(definition, kDefinitionBytes)) return fail("effect definition outside the bank");
            for (uint32_t s = 0; s < EffectDefinition::kSlotCount && !fault_; s++) {
                const uint32_t slot = EffectDefinition::slot(definition, s);
                if (word(slot) == 0) continue;
                if (relocated(slot)) emitter_entry(word(slot));
            }
        }
    }

    // The load stops at the first record whose handler the factory does
    // not know; the walk checks on as if every one were known.
    void emitter_entry(uint32_t entry) {
        if (!span(entry, EmitterEntry::kBytes)) return fail("emitter entry outside the bank");
        if (!relocated(entry + EmitterEntry::kParams)) return;
        const uint32_t params = word(entry + EmitterEntry::kParams);
        if (!span(params, EmitterParams::kFrames)) return fail("emitter parameters outside the bank");
        const uint32_t frames = EmitterParams::frame_count(word(params + EmitterParams::kFrameFlags));
        if (!span(params + EmitterParams::kFrames, 4ull * frames)) return fail("frame keys outside the bank");
        for (uint32_t field : {EmitterEntry::kSpawnRecord, EmitterEntry::kUpdate1Record, EmitterEntry::kUpdate2Record,
                               EmitterEntry::kParticleRecord}) {
            const bool optional = field == EmitterEntry::kUpdate1Record || field == EmitterEntry::kUpdate2Record;
            if (optional && word(entry + field) == 0) continue;
            if (!relocated(entry + field)) return;
            if (!span(word(entry + field), kHandlerRecordBytes)) return fail("handler record outside the bank");
        }
    }

    void meshes() {
        int32_t n = count(EffectBank::kMeshCount);
        if (n > static_cast<int32_t>(kMeshSlots)) n = static_cast<int32_t>(kMeshSlots);
        if (n == 0) return;
        const uint32_t table = word(EffectBank::kMeshTable);
        if (!span(table, uint64_t{BankMeshEntry::kBytes} * n)) return fail("mesh table outside the bank");
        for (int32_t j = 0; j < n && !fault_; j++) {
            const uint32_t mesh = table + BankMeshEntry::kBytes * static_cast<uint32_t>(j);
            const uint32_t image = word(mesh + BankMeshEntry::kTextureBank);
            if (!span(image, 0) || !text::model_image_fits(bank_ + image, bytes_ - image))
                return fail("mesh model image outside the bank");
            if (!images_.insert(image).second) return fail("mesh model image loaded twice");
            if (!span(word(image + text::ModelImage::kDataOffset), 0)) return fail("model image data outside the bank");
            const uint32_t model = word(mesh + BankMeshEntry::kModelBlock);
            if (!span(model, kModelBlockBytes)) return fail("model block outside the bank");
            if (!span(word(model + ModelBlock::kDataOffset), 0)) return fail("model block data outside the bank");
        }
    }

    uint32_t bank_, bytes_;
    const char* fault_ = nullptr;
    std::set<uint32_t> moved_, images_;
};

}  // namespace

uint32_t effect_bank_bytes(uint32_t bank) {
    const uint32_t table = app::PackageArea::kShared + app::PackageArea::kTable;
    const uint32_t start = rd32(table + app::TextTable::kBuffer), size = rd32(table + app::TextTable::kSize);
    if (start == 0 || bank < start || bank - start >= size) return 0;
    return size - (bank - start);
}

const char* effect_bank_fault(uint32_t bank, uint32_t bytes) { return BankWalk(bank, bytes).run(); }

}  // namespace fx
