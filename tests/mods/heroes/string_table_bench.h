// The game's string tables planted in guest RAM for the name tests: "OBSS"
// blocks with hero 4's name after "Borrik" (one plain, one with "Play as "
// before each name), long texts that another entry holds a copy of, and the
// upgrade and move names around the anchor the upgrade-name search looks for.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "heroes_test.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

class StringTableBench : public HeroesTest {
protected:
    // An "OBSS" block: its address, each entry's word and text address.
    struct Table {
        uint32_t at = 0;
        std::vector<uint32_t> entry, text;
    };

    // A UTF-16 text and its zero at `at`; answers the address after them.
    static uint32_t put(uint32_t at, const std::u16string& s) {
        for (char16_t c : s) wr16(at, static_cast<uint16_t>(c)), at += 2;
        wr16(at, 0);
        return at + 2;
    }
    static uint32_t put(uint32_t at, const std::string& s) { return put(at, std::u16string(s.begin(), s.end())); }
    // The UTF-16 text at `at` (at most 600 units), low bytes.
    static std::string text_at(uint32_t at) {
        std::string s;
        for (uint32_t k = 0; k < 600 && rd16(at + 2 * k); k++) s.push_back(static_cast<char>(rd16(at + 2 * k) & 0xFF));
        return s;
    }
    // What entry `i` of the table reads now.
    static std::string reads(const Table& t, size_t i) { return text_at(t.at + rd32(t.entry[i])); }
    // Whether entry `i` points at its own text.
    static bool at_own(const Table& t, size_t i) { return t.at + rd32(t.entry[i]) == t.text[i]; }

    // A block at `at` with the texts after its entries, each entry at its own.
    static Table plant(uint32_t at, const std::vector<std::string>& texts) {
        Table t;
        t.at = at;
        wr32(at, 0x5353424F);  // "OBSS"
        wr32(at + 12, static_cast<uint32_t>(texts.size()));
        uint32_t text = at + 20 + 8 * static_cast<uint32_t>(texts.size());
        for (size_t i = 0; i < texts.size(); i++) {
            const uint32_t entry = at + 20 + 8 * static_cast<uint32_t>(i);
            wr32(entry, text - at);
            wr32(entry + 4, static_cast<uint32_t>(i));
            t.entry.push_back(entry);
            t.text.push_back(text);
            text = put(text, texts[i]);
        }
        return t;
    }

    // The two name tables (with the long texts and their copies unless
    // `duplicates` is false) and the upgrade names.
    void plant_tables(bool duplicates = true) {
        const std::string tip = "Press START to play the game now";  // 32 characters
        const std::string hint = "Choose your hero and press A to begin";
        std::vector<std::string> names = {"Start", "Caldrin", "Ithvane", "Borrik", "Halvard", tip, "Options"};
        std::vector<std::string> play = {"Play as Caldrin", "Play as Ithvane", "Play as Borrik", "Play as Halvard",
                                         hint, "Back"};
        if (duplicates) names.push_back(tip), play.push_back(hint);
        names_ = plant(block() + 0x1000, names);
        play_ = plant(block() + 0x3000, play);
        halvard = names_.text[4];
        play_halvard = play_.text[3] + 16;
        plant_upgrade_names();
    }

    // Hero 4's upgrade and move names in a window around the anchor.
    void plant_upgrade_names(uint32_t at = 0x9000) {
        const uint32_t anchor = block() + at;
        uint32_t a = anchor;
        for (const char* s : {"Triple Strike", "Double Hack", "Highfolk Bow"}) a = put(a, std::string(s));
        gambit = anchor - 0x800, strength = anchor - 0x700, fire = anchor - 0x600;
        judgment = anchor - 0x500, possessive = anchor - 0x400;
        put(gambit, std::string("Halvard's Gambit"));
        put(strength, std::string("Strength of Halvard"));
        put(fire, std::string("Fire with the A button"));
        put(judgment, std::string("Halvard's Judgment"));
        put(possessive, std::string("Halvard's"));
        bows = anchor + 2 * 26;
    }

    uint32_t block() {
        if (!block_) block_ = guest_ram(0x10000);
        return block_;
    }

    Table names_, play_;
    uint32_t halvard = 0, play_halvard = 0;
    uint32_t gambit = 0, strength = 0, fire = 0, judgment = 0, possessive = 0, bows = 0;

private:
    uint32_t block_ = 0;
};

}  // namespace vavodo_test
