// The effect bank's check: a walk over the bank in file form in the load's
// own order (effect table, definitions, emitter entries with their handler
// records and parameters, the texture block and its records, the mesh
// table with its model images and blocks), every offset and count kept
// inside the bank's bytes and every relocated word relocated once.
#include "guest/effects/bank_check.h"

#include <set>

#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "guest/text/model_load.h"
#include "guest/world/word_overlap.h"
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
        read(EffectBank::kMagic);
        read(EffectBank::kVersion);
        // The frame keys are looked up in the texture block's records
        // before its magic is tested.
        const uint32_t block = relocated(EffectBank::kTextureBlock);
        if (!fault_ && !span(block, kTextureBlockHeader)) fail("texture block outside the bank");
        const int32_t textures = fault_ ? 0 : count(block + TextureBlock::kCount);
        if (!fault_ && !span(block + TextureBlock::kRecords, uint64_t{TextureRecord::kBytes} * textures))
            fail("texture records outside the bank");
        for (int32_t i = 0; i < textures && !fault_; i++) {
            const uint32_t record = block + TextureBlock::kRecords + TextureRecord::kBytes * static_cast<uint32_t>(i);
            read(record + TextureRecord::kKey);
            read(record + TextureRecord::kDataBytes);
        }
        if (!fault_) effects();
        if (fault_) return fault_;
        // The load stops at a block without its magic, before reading more.
        if (read(block + TextureBlock::kMagic) != TextureBlock::kMagicWord) return fault_;
        if (textures > 0 && !span(read(block + TextureBlock::kDataOffset), 0)) fail("texture data outside the bank");
        if (!fault_) meshes();
        return fault_;
    }

private:
    bool span(uint64_t offset, uint64_t n) const { return offset <= bytes_ && n <= bytes_ - offset; }
    void fail(const char* what) {
        if (!fault_) fault_ = what;
    }
    // A word the load reads as it stands: inside, sharing no byte with a
    // word the load changes.
    uint32_t read(uint32_t offset) {
        if (fault_) return 0;
        if (!span(offset, 4)) return fail("word outside the bank"), 0;
        if (world::word_overlaps(changed_, offset, true)) return fail("word read after the load changed it"), 0;
        read_.insert(offset);
        return rd32(bank_ + offset);
    }
    int32_t count(uint32_t offset) {
        const int32_t n = static_cast<int32_t>(read(offset));
        return n < 0 ? 0 : n;
    }
    // A word the load changes (relocates or writes): inside, once, sharing
    // no byte with a word read as it stands or with another changed word.
    // Its file value.
    uint32_t changed(uint32_t offset) {
        if (fault_) return 0;
        if (!span(offset, 4)) return fail("changed word outside the bank"), 0;
        if (world::word_overlaps(changed_, offset, true)) return fail("word changed twice"), 0;
        if (world::word_overlaps(read_, offset, true)) return fail("changed word also read as it stands"), 0;
        changed_.insert(offset);
        return rd32(bank_ + offset);
    }
    uint32_t relocated(uint32_t offset) { return changed(offset); }

    void effects() {
        const int32_t n = count(EffectBank::kEffectCount);
        const uint32_t table = read(EffectBank::kEffectTable);
        if (!fault_ && !span(table, uint64_t{EffectTableEntry::kBytes} * n)) return fail("effect table outside the bank");
        for (int32_t e = 0; e < n && !fault_; e++) {
            const uint32_t definition =
                relocated(table + EffectTableEntry::kBytes * static_cast<uint32_t>(e) + EffectTableEntry::kDefinition);
            if (fault_) return;
            if (!span(definition, kDefinitionBytes)) return fail("effect definition outside the bank");
            for (uint32_t s = 0; s < EffectDefinition::kSlotCount && !fault_; s++) {
                const uint32_t slot = EffectDefinition::slot(definition, s);
                if (peek(slot) == 0) {
                    read(slot);
                    continue;
                }
                const uint32_t entry = relocated(slot);
                if (!fault_) emitter_entry(entry);
            }
        }
    }
    uint32_t peek(uint32_t offset) const { return span(offset, 4) ? rd32(bank_ + offset) : 0; }

    // The load stops at the first record whose handler the factory does
    // not know; the walk checks on as if every one were known.
    void emitter_entry(uint32_t entry) {
        if (!span(entry, EmitterEntry::kBytes)) return fail("emitter entry outside the bank");
        const uint32_t params = relocated(entry + EmitterEntry::kParams);
        if (fault_) return;
        if (!span(params, EmitterParams::kFrames)) return fail("emitter parameters outside the bank");
        const uint32_t frames = EmitterParams::frame_count(read(params + EmitterParams::kFrameFlags));
        if (!span(params + EmitterParams::kFrames, 4ull * frames)) return fail("frame keys outside the bank");
        for (uint32_t field : {EmitterEntry::kSpawnRecord, EmitterEntry::kUpdate1Record, EmitterEntry::kUpdate2Record,
                               EmitterEntry::kParticleRecord}) {
            const bool optional = field == EmitterEntry::kUpdate1Record || field == EmitterEntry::kUpdate2Record;
            if (optional && peek(entry + field) == 0) {
                read(entry + field);
                continue;
            }
            const uint32_t record = relocated(entry + field);
            if (fault_) return;
            if (!span(record, kHandlerRecordBytes)) return fail("handler record outside the bank");
            // Its type id and variant are read, its routine word written.
            read(record + EffectHandlerRecord::kTypeId);
            changed(record + EffectHandlerRecord::kRoutine);
        }
        // Each frame key becomes a texture index.
        for (uint32_t k = 0; k < frames && !fault_; k++) changed(params + EmitterParams::kFrames + 4 * k);
    }

    void meshes() {
        int32_t n = count(EffectBank::kMeshCount);
        if (n > static_cast<int32_t>(kMeshSlots)) n = static_cast<int32_t>(kMeshSlots);
        if (n == 0) return;
        const uint32_t table = read(EffectBank::kMeshTable);
        if (!fault_ && !span(table, uint64_t{BankMeshEntry::kBytes} * n)) return fail("mesh table outside the bank");
        for (int32_t j = 0; j < n && !fault_; j++) {
            const uint32_t mesh = table + BankMeshEntry::kBytes * static_cast<uint32_t>(j);
            read(mesh + BankMeshEntry::kId);
            const uint32_t image = read(mesh + BankMeshEntry::kTextureBank);
            if (fault_) return;
            if (!span(image, 0) || !text::model_image_fits(bank_ + image, bytes_ - image))
                return fail("mesh model image outside the bank");
            model_image(image);
            if (fault_) return;
            if (!span(read(image + text::ModelImage::kDataOffset), 0)) return fail("model image data outside the bank");
            const uint32_t model = read(mesh + BankMeshEntry::kModelBlock);
            if (fault_) return;
            if (!span(model, kModelBlockBytes)) return fail("model block outside the bank");
            if (!span(read(model + ModelBlock::kDataOffset), 0)) return fail("model block data outside the bank");
            read(model + ModelBlock::kDataBytes);
        }
    }
    // The image's part entries are relocated (image-relative), its parts'
    // sizes read.
    void model_image(uint32_t image) {
        const uint32_t parts = text::model_parts_used(bank_ + image);
        read(image + text::ModelImage::kPartCount);
        for (uint32_t j = 0; j < parts && !fault_; j++) {
            const uint32_t entry = image + text::ModelImage::part(j);
            if (peek(entry) == 0) {
                read(entry);
                continue;
            }
            const uint32_t part = image + changed(entry);
            read(part + text::ModelPart::kFirstSize);
            read(part + text::ModelPart::kSecondSize);
        }
    }

    uint32_t bank_, bytes_;
    const char* fault_ = nullptr;
    std::set<uint32_t> read_, changed_;
};

}  // namespace

const char* effect_bank_fault(uint32_t bank, uint32_t bytes) { return BankWalk(bank, bytes).run(); }

}  // namespace fx
