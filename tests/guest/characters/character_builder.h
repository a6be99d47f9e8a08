// A bench for tests of the character code: characters made by the real
// constructor chain in the test heap (the bases of areas not built yet
// faked at their borders), the character class's table of operations a
// FakeVtable at its image address, the main object database at 0x8D2484
// (CutsceneTest's builder) and data tables B and G answering planted
// records.
#pragma once
#include <cstdint>
#include <optional>

#include "../objects/cutscene_builder.h"
#include "../weapons/data_tables.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

namespace vavodo_test {

class CharacterBench : public CutsceneTest {
protected:
    void SetUp() override {
        CutsceneTest::SetUp();
        tables_.emplace([this](uint32_t n) { return heap(n); });
        database_ = object_database();
        input_ctor_.emplace(0x00052FB0, 0);
        tracker_reset_.emplace(0x000BF8E0, 0);
        sweep_reset_.emplace(0x0006AEE0, 0);
        class_table_.emplace(character::vtable::kCharacter);
    }

    // A character built by sub_00082C10 over `bytes` of heap (0x540, or the
    // subclass's 0x560), its role and type id set as given.
    uint32_t make_character(uint32_t role = character::role::kTwo, uint32_t bytes = character::kBytes) {
        const uint32_t c = heap(bytes);
        GuestCall(0x00082C10).ecx(c).pops(0).result(Result::Eax).run();
        wr32(c + game_object::kKindCode, role);
        return c;
    }
    // Links characters into the database bucket of their kind code.
    void register_in(uint32_t bucket, const std::vector<uint32_t>& objects) {
        link_bucket(database_, bucket, objects);
    }

    DataTables& tables() { return *tables_; }
    // Slots of the character class's table (0x1741C0): plant fakes here.
    FakeVtable& class_table() { return *class_table_; }
    FakeFn& input_ctor() { return *input_ctor_; }
    FakeFn& tracker_reset() { return *tracker_reset_; }
    FakeFn& sweep_reset() { return *sweep_reset_; }
    uint32_t database() const { return database_; }

private:
    std::optional<DataTables> tables_;
    std::optional<FakeFn> input_ctor_, tracker_reset_, sweep_reset_;
    std::optional<FakeVtable> class_table_;
    uint32_t database_ = 0;
};

}  // namespace vavodo_test
