// Hero records: one copy of hero 4's part of the game's progress record per
// skin, swapped into hero 4's guest memory when his guest changes, kept in
// heroes/records_v3.dat beside the program (skins 0 to 6; the game's save
// never holds them), lent to the co-op upgrade shop, and asked about by co-op
// and the menus. The rows themselves are the hero hooks' (s_recs, s_rec_have,
// s_rec_owner in mods/fixes/hook_select.h). Game thread only.
#pragma once
#include <cstdint>

// Skins 0 to 6 go to the file; slot 7 is Halvard's own record.
constexpr int kSavedSkins = 7, kHalvardSlot = 7;
// The file: "MKH3", count, record size, then entries {key[32], have, record}.
constexpr uint32_t kRecordKeyBytes = 32, kRecordEntryBytes = 1095, kRecordFileHead = 12;
constexpr uint32_t kRecordFileMax = 8388608, kRecordFileEntriesMax = 64;

// Set when the records file exists but could not be opened or was invalid:
// it is then never overwritten.
extern int s_rec_readonly;
// The upgrade shop's skin (-1 none running) and the guest it displaced.
extern int s_shop_g, s_shop_prev_guest;
// The owner in the copy taken around versus matches, and whether it is held.
extern int s_vs_rec_owner, s_vs_rec_kept;

// The record slot of a skin: 7 for -1 (Halvard's own), else record_row; -1
// for a skin outside the table.
int rec_slot(int skin);
// Direction 1 writes the 1059-byte record into hero 4's five guest ranges;
// 0 reads them into it.
void rec_copy(uint8_t* record, int direction);
// Loads the records file once per process (later calls return at once).
void rec_load_file();
// Writes skins 0 to 6 to the records file (not while the versus copy is
// held, the file is read-only or every hero is unlocked for testing).
void rec_save_file();
// Makes hero 4's guest memory carry `skin`'s record (-1 Halvard's own),
// storing the outgoing one first, then saves the file.
void rec_switch(int skin);

// 1 while hero 4's guest memory carries an extra hero's record.
int mk_heroes_h4_guest_rec();
// The first 740 bytes of a hero's 840-byte hero block into `out`: 1, or 0
// when the hero has no record.
int mk_heroes_record_of(const char* key, unsigned char* out);
// Whether the hero owns upgrade n: 1 or 0; -1 for a null or unknown key,
// the custom row or n of 80 or more.
int mk_heroes_upg_of(const char* key, uint32_t n);
// 1 takes the versus copy (unless one is held); 0 puts it back and releases it.
void mk_heroes_vs_keep(int flag);
// The co-op upgrade shop for a skin: may it, begin (1 begun), end.
int mk_heroes_shop_skin_ok(const char* key);
int mk_heroes_shop_begin(const char* key);
void mk_heroes_shop_end();
// The game's level result: a level a guest wins in hero 4's place is marked
// in the first hero's progress bytes too. Answers 0.
int mk_heroes_result(uint32_t level, int won);
