// The program's 90 achievements: their table, the level list the triggers
// index, the store of earned ids, counters and sets in "achievements.txt"
// beside the program, the unlock with its toast, and the overlay menu's four
// callbacks of its achievements page. Everything runs on the game thread
// except the four callbacks, which the overlay calls from the render thread:
// the file is read once under a once-flag, the earned flags are atomic bytes
// and the titles and descriptions constant.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kAchRows = 90;
constexpr int kAchLevels = 14;  // the level list; 0 to 11 the story, 12 and 13 the secret mission
constexpr int kAchStoryLevels = 12;
constexpr int kAchCounters = 64;
constexpr int kAchMembers = 96;

struct AchRow {
    const char* id;
    const char* title;
    const char* description;
};
// The table in its order (the overlay and the file use it), and the level
// codes ("00halv1" ...).
extern const AchRow kAchTable[kAchRows];
extern const char* const kAchLevelCodes[kAchLevels];

// Earns achievement `id` (an id of the table): written to the file, logged
// and shown with a toast unless quiet. Unknown and earned ids do nothing, and
// nothing is earned while the overlay's "achievements" item is off.
void mk_ach_unlock(const char* id);
// 1 when `id` is earned, else 0 (also for an id not in the table).
int mk_ach_has(const char* id);
// Adds the member (set, value) unless present (names cut to 15 and 23
// characters; at most 96 members in all) and writes the file when it was
// added. Returns the set's size afterwards.
int set_add(const char* set, const char* value);
// Adds `amount` to counter `name` (cut to 23 characters), created at 0 when
// absent while fewer than 64 exist, and writes the file. False when it does
// not exist and cannot be made; `after` then keeps its value.
bool ach_count_add(const char* name, int32_t amount, int32_t* after);
// The counter's value; 0 when there is none.
int32_t ach_count(const char* name);

// The overlay's callbacks: the row count (90, after the file is read), a
// row's title and description (empty outside 0 to 89) and its earned flag.
int a_n();
const char* a_name(int row);
const char* a_desc(int row);
int a_got(int row);
// Hands the four callbacks to the overlay once (the start-up does it, and the
// triggers ask again).
void ach_register();

// 1 when achievements are on: the overlay has no "achievements" item, or its
// value is nonzero (the item looked up once).
int ach_on();
// While set, unlocks make no toast (the triggers' first scan).
void ach_set_quiet(bool quiet);
// Reads the file once per process (the first user of any of the above).
void ach_load();

// Tests: while set, mk_ach_unlock, mk_ach_file and the versus triggers hand
// their call to `note` as text ("mk_ach_unlock(vs_round)",
// "mk_ach_vs_hit(0, 50, 1, caldrin, 0)", a null text as "null") and do
// nothing else, so the callers' tests see what they were asked without a file.
void ach_divert_for_tests(void (*note)(const char* call));
// The divert set, or null; ach_divert formats the call and hands it over.
bool ach_diverted();
void ach_divert(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tests: the overlay item looked up in place of "achievements" (a key the
// overlay has not stands for an overlay without the item); null restores it.
void ach_item_key_for_tests(const char* key);

// Tests: everything forgotten (the file to be read again, the overlay item
// looked up again, the callbacks to be handed over again).
void achievements_reset_for_tests();
