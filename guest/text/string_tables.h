// String tables by id: the set of three language tables each use keeps, the
// table resource with its sorted entries, the sets the game uses, the slot
// table that says where a slot's tables come from, and the messages a miss
// prints. Guest addresses and offsets.
#pragma once
#include <cstdint>

namespace text {

// A set: one table pointer per language; language 0 is every language's fallback.
struct StringSet {
    static constexpr uint32_t kLanguages = 3;
    static constexpr uint32_t kBytes = 12;
    static constexpr uint32_t table(uint32_t set, uint32_t language) { return set + 4 * language; }
};
constexpr uint32_t kGameTexts = 0x003A7B44;     // the set nearly every caller passes
constexpr uint32_t kCreditsTexts = 0x003A7B50;  // the credits screen's set

// The table resource: H (the highest index the search visits) and the
// entries (id, offset of the UTF-16 text from the table; 0 = no text),
// sorted by id in unsigned order.
struct StringTable {
    static constexpr uint32_t kHighest = 0x0C;  // i32
    static constexpr uint32_t kEntries = 0x10;
    static constexpr uint32_t kEntryBytes = 8;
    static constexpr uint32_t kId = 0, kOffset = 4;
};

// Slot records of the game image: +0 the set the slot fills, +4 the package
// area kind to search. A slot's tables are resources of the types below
// (languages 0, 1, 2) whose id is the slot number.
struct StringSlot {
    static constexpr uint32_t kTable = 0x0018D6EC;
    static constexpr uint32_t kBytes = 12;
    static constexpr uint32_t kSet = 0, kAreaKind = 4;
    static constexpr uint32_t record(uint32_t slot) { return kTable + kBytes * slot; }
};
constexpr uint32_t kStringResourceType = 900;  // + language

// Format strings of the image for the debug print: a missing id (with the
// id), a slot without its language-0 table (no argument).
constexpr uint32_t kMissingIdFormat = 0x00170AD0;
constexpr uint32_t kMissingTableFormat = 0x00170B04;

// The current language word (0 to 2), read through the game core.
constexpr uint32_t kLanguage = 0x008D2400;

}  // namespace text
