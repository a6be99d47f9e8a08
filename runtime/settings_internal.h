// Helpers shared by the settings files.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// A text as the log shows it: printable ASCII as it is, every other byte as
// \xNN, one of over 60 bytes cut there and its length said.
std::string settings_shown_text(const std::string& text);

// Reads of the settings file g_ini_path (defaults when it or the key is missing).
void settings_str(const char* section, const char* key, const char* def, char* out, size_t size);
int settings_int(const char* section, const char* key, int def);
// The value whole, however long (settings_str cuts it at its buffer); of the
// settings file at `path`, or of g_ini_path.
std::string settings_whole_at(const char* path, const char* section, const char* key, const char* def);
std::string settings_str_whole(const char* section, const char* key, const char* def);

// Reads of values the program interprets. A value it cannot use is refused:
// one line per key says what was found, what the key takes and the value
// used instead (kept until mk_settings_refusal_report), and that value is
// returned. A missing or empty value gives the default without a word, and so
// does any value while the environment holds `variable` (the value the key
// is exported to, which then wins over the file).
// A whole number from lo to hi.
int settings_checked_int(const char* section, const char* key, int def, int lo, int hi,
                         const char* variable = nullptr);
// A whole number, 0 off and any other on.
bool settings_checked_flag(const char* section, const char* key, bool def, const char* variable = nullptr);
// One of `choices` (without regard to case), returned as written; with
// `first_letter` any value that starts as one of the choices does.
std::string settings_checked_choice(const char* section, const char* key, const char* def,
                                    const std::vector<const char*>& choices, bool first_letter = false,
                                    const char* variable = nullptr);
// The stored values of the overlay menu's row for `key` (none when it has no
// row) and in `start` the one the row starts at.
std::vector<const char*> settings_overlay_choices(const char* key, std::string* start);
// A value the overlay menu alone reads, matched against its row's stored
// values (a value it would pass over is refused, the row's start value
// used): the text to export, "" for none (missing, empty, refused, or the
// environment holds `variable`).
std::string settings_checked_overlay(const char* section, const char* key, const char* variable);
// A decimal number from lo to hi; one beyond a bound gives that bound.
double settings_checked_number(const char* section, const char* key, double def, double lo, double hi,
                               const char* variable = nullptr);
// A value read by a rule of its own: returned as written when `readable`
// takes it, else refused (`takes` says what the key takes) and `def` returned.
std::string settings_checked_rule(const char* section, const char* key, const char* def,
                                  bool (*readable)(const std::string& value), const std::string& takes,
                                  const char* variable = nullptr);
// A whole decimal number as settings_checked_int reads one: an optional sign
// and digits only, fitting an int.
bool settings_whole_number(const std::string& text, int* out);
// Refuses `value` of the key by hand (for rules of their own), once per key.
void settings_refuse(const char* section, const char* key, const std::string& value, const std::string& takes,
                     const std::string& used);

// Fresh reads of the process environment: the cached lookups would freeze a
// value the settings step is about to set.
bool settings_env_is_set(const char* name);
// Sets `name` to `value` unless the environment already holds it.
void settings_env_default(const char* name, const char* value);

// [Input] layout as the bindings and the export take it (classic when it
// starts with "c").
std::string mk_settings_layout();

// The extra option keys, exported as VAVODO_OPT_ and the key in capitals.
extern const char* const mk_more_keys[15];
