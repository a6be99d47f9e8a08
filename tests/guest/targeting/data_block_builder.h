// The data tables' bench: "DBDB" blocks built in the test heap from records
// of (key, value) pairs, the key's hash taken over the odd text planted at
// its image address; the debug print and the game pool faked and recorded.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "guest/targeting/data_table.h"
#include "guest/targeting/log_capture.h"
#include "runtime/guest_memory.h"
#include "runtime/guest_strings.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace vavodo_test {

// A property of a record: the hash of a key, a raw word or a text (its offset
// in the string area filled in when the block is built).
struct Prop {
    uint32_t hash;
    uint32_t value;
    std::optional<std::string> text;
};

// The odd text planted for a key: "q" and the address's low five digits,
// which fits between the closest keys (8 bytes apart).
inline std::string key_text(uint32_t key) {
    char text[8];
    std::snprintf(text, sizeof text, "q%05X", key & 0xFFFFF);
    return text;
}
inline uint32_t key_hash(uint32_t key) {
    ImagePlanter().cstr(key, key_text(key));
    return data_table::name_hash(key);
}
// A guest text as a host string.
inline std::string guest_text(uint32_t address) {
    char out[256];
    vavodo_guest_cstr(out, sizeof out, address);
    return out;
}
inline Prop word(uint32_t key, uint32_t value) { return {key_hash(key), value, std::nullopt}; }
inline Prop text(uint32_t key, const std::string& s) { return {key_hash(key), 0, s}; }
inline Prop hashed(uint32_t hash, uint32_t value) { return {hash, value, std::nullopt}; }

class DataBlockBuilder {
public:
    using Record = std::vector<Prop>;

    DataBlockBuilder& record(Record r) {
        records_.push_back(std::move(r));
        return *this;
    }
    DataBlockBuilder& magic(const std::string& m) { return magic_ = m, *this; }
    DataBlockBuilder& version(uint32_t v) { return version_ = v, *this; }
    DataBlockBuilder& count(uint32_t c) { return count_ = c, *this; }
    // The pair count written for record i (its pairs stay as given).
    DataBlockBuilder& pair_count(size_t i, uint32_t n) { return pair_counts_[i] = n, *this; }
    // The end offset moved from the end of the lists by `delta` bytes.
    DataBlockBuilder& end_moved(int32_t delta) { return end_delta_ = delta, *this; }

    // Header, the lists from offset 28, then the strings; the end offset at
    // the end of the lists.
    uint32_t bytes() const { return list_end() + strings() + 16; }
    void write(uint32_t block) const {
        const uint32_t list_end = this->list_end();
        for (uint32_t i = 0; i < 4; i++) wr8(block + i, static_cast<uint8_t>(magic_[i]));
        wr32(block + 4, version_);
        wr32(block + 8, 0x08080808);
        wr32(block + 12, count_ ? *count_ : static_cast<uint32_t>(records_.size()));
        wr32(block + 16, 28);
        wr32(block + 20, 0x14141414);
        wr32(block + 24, static_cast<uint32_t>(static_cast<int32_t>(list_end) + end_delta_));
        uint32_t at = block + 28, string_at = list_end;
        for (size_t i = 0; i < records_.size(); i++) {
            auto& r = records_[i];
            auto n = pair_counts_.find(i);
            wr32(at, n != pair_counts_.end() ? n->second : static_cast<uint32_t>(r.size()));
            at += 4;
            for (auto& p : r) {
                uint32_t value = p.value;
                if (p.text) {
                    value = string_at;
                    for (char c : *p.text) wr8(block + string_at++, static_cast<uint8_t>(c));
                    wr8(block + string_at++, 0);
                }
                wr32(at, p.hash);
                wr32(at + 4, value);
                at += 8;
            }
        }
    }

private:
    uint32_t list_end() const {
        uint32_t lists = 0;
        for (auto& r : records_) lists += 4 + 8 * static_cast<uint32_t>(r.size());
        return 28 + lists;
    }
    uint32_t strings() const {
        uint32_t n = 0;
        for (auto& r : records_)
            for (auto& p : r)
                if (p.text) n += static_cast<uint32_t>(p.text->size()) + 1;
        return n;
    }

    std::vector<Record> records_;
    std::string magic_ = "DBDB";
    uint32_t version_ = 1;
    std::optional<uint32_t> count_;
    std::map<size_t, uint32_t> pair_counts_;
    int32_t end_delta_ = 0;
};

// The seven tables: loader, finder, reset, globals and formats, as the
// table of tables gives them.
struct TableRow {
    char letter;
    uint32_t loader, finder, reset, initialiser;
    const data_table::TableInfo* info;
};
inline const TableRow kTables[7] = {
    {'A', 0x0006BF00, 0x0006C180, 0x0006BE20, 0x0006C1C0, &data_table::kTimedStates},
    {'B', 0x0006C270, 0x0006CAB0, 0x0006C1F0, 0x0006CB00, &data_table::kActorTypes},
    {'C', 0x0006CE30, 0x0006D150, 0x0006CD50, 0x0006D1C0, &data_table::kActorPairs},
    {'D', 0x0006D2A0, 0x0006D420, 0x0006D220, 0x0006D460, &data_table::kPickups},
    {'E', 0x0006D490, 0x0006D690, 0x0006D480, 0x0006D6D0, &data_table::kProjectileKinds},
    {'F', 0x0006D7B0, 0x0006D910, 0x0006D730, 0x0006D950, &data_table::kNamedValues},
    {'G', 0x0006D9F0, 0x0006DD70, 0x0006D970, 0x0006DDC0, &data_table::kWeapons},
};

class DataTableTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        print_ = std::make_unique<FakeFn>(0x000E3CA0, 0);
        print_->args(3);
        pool_ = std::make_unique<FakeFn>(0x000E6B50, 0);
        pool_->args(1).body([this](const FakeCall& c) {
            g_eax = fail_pool ? 0 : heap(c.arg(0) ? c.arg(0) : 16);
            if (g_eax && poison_pool)
                for (uint32_t a = 0; a < c.arg(0); a++) wr8(g_eax + a, 0xA5);
        });
        // Odd texts at the formats' addresses.
        for (const TableRow& t : kTables) {
            ImagePlanter().cstr(t.info->start_format, std::string("s") + t.letter);
            ImagePlanter().cstr(t.info->magic_format, std::string("m") + t.letter);
            ImagePlanter().cstr(t.info->version_format, std::string("v") + t.letter + "%d%d");
        }
        ImagePlanter().cstr(data_table::kCountFormat, "n%d");
    }

    // The block in the test heap.
    uint32_t plant(const DataBlockBuilder& b) {
        const uint32_t block = heap(b.bytes());
        b.write(block);
        return block;
    }
    // Runs a loader on the block: al.
    uint8_t load(uint32_t loader, uint32_t block) {
        return static_cast<uint8_t>(GuestCall(loader).args({block}).pops(0).result(Result::Al).run().eax);
    }
    uint32_t find(uint32_t finder, std::initializer_list<uint32_t> args) {
        return GuestCall(finder).args(args).pops(0).result(Result::Eax).run().eax;
    }
    uint32_t records(const TableRow& t) const { return rd32(t.info->records); }
    uint32_t record(const TableRow& t, uint32_t i) const { return records(t) + i * t.info->record_bytes; }

    bool fail_pool = false;
    bool poison_pool = true;  // pool memory is not cleared
    std::unique_ptr<FakeFn> print_, pool_;
};

}  // namespace vavodo_test
