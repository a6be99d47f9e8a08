// A string table as the package holds it, in bytes: 12 bytes the lookups do
// not read, the highest index, the entries (id, offset of the UTF-16 text
// from the table's start, 0 for none), then the texts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "guest/text/string_tables.h"

namespace text_test {

struct StringSpec {
    uint32_t id;
    std::u16string text;
    bool no_text = false;
};

inline std::string string_table_bytes(const std::vector<StringSpec>& specs) {
    using T = text::StringTable;
    const auto put32 = [](std::string& s, uint32_t at, uint32_t v) {
        for (uint32_t k = 0; k < 4; k++) s[at + k] = static_cast<char>(v >> (8 * k));
    };
    uint32_t bytes = T::kEntries + T::kEntryBytes * static_cast<uint32_t>(specs.size());
    for (const StringSpec& s : specs) bytes += 2 * static_cast<uint32_t>(s.text.size()) + 2;
    std::string table(bytes, '\0');
    put32(table, 0, 0x53545231);
    put32(table, T::kHighest, static_cast<uint32_t>(specs.size()) - 1);
    uint32_t text_at = T::kEntries + T::kEntryBytes * static_cast<uint32_t>(specs.size());
    for (size_t i = 0; i < specs.size(); i++) {
        const uint32_t e = T::kEntries + T::kEntryBytes * static_cast<uint32_t>(i);
        put32(table, e + T::kId, specs[i].id);
        put32(table, e + T::kOffset, specs[i].no_text ? 0 : text_at);
        for (size_t k = 0; k < specs[i].text.size(); k++) {
            table[text_at + 2 * k] = static_cast<char>(specs[i].text[k]);
            table[text_at + 2 * k + 1] = static_cast<char>(specs[i].text[k] >> 8);
        }
        text_at += 2 * static_cast<uint32_t>(specs[i].text.size()) + 2;
    }
    return table;
}

}  // namespace text_test
