// The troll battle's three all-time records (biggest smash, fastest
// knockout, most damage in a match), kept in "troll_records.txt" beside the
// program: read once per run, rewritten whole at every new record. Game
// thread only.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kTrollRecords = 3;

struct TrollRecord {
    int32_t value;  // 0: no record
    char tag[4];    // "P1" to "P4"
    char date[12];  // "MM/DD/YY", or "-"
};

// Offers `value` by player `player` (0 to 3) for record `index` (0 to 2):
// 1 when it became the new record (and the file was written), else 0.
// Values of 0 or less, indexes outside 0 to 2 and players outside 0 to 3 are
// refused.
int mk_troll_record(int index, int32_t value, int player);
// Record `index` (0 to 2): its value (0 none), its tag and date texts through
// the pointers when given; loads the file on first use. Other indexes: 0.
long mk_troll_record_get(int index, const char** tag, const char** date);
// Reads the file once per run.
void trec_load();

// The records file's text parsed into `records` (lines up to 159
// characters, later lines winning; malformed lines and values outside 1 to
// 2147483647 skipped). Reads nothing past `length`.
void trec_parse(const char* text, size_t length, TrollRecord records[kTrollRecords]);

// Tests: the records forgotten, the file to be read again.
void vs_troll_records_reset_for_tests();
