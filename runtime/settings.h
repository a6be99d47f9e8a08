// The settings file marrowgate_vavodo.ini beside the program: migration of old
// files, the built-in template, the game and saves folders, the export of
// every setting to its environment variable (the environment always wins),
// the key bindings and the two handlers through which the overlay menu and
// the bindings write settings back.
#pragma once
#include <cstdio>

// Filled by the settings step; g_exe_dir and g_ini_path by the start-up before it.
extern char g_xbe_path[260];
extern char g_save_dir[260];
extern char g_ini_path[260];

// The whole settings step, in order: migration or template, folders,
// environment export with bindings and pinning, then the log redirection.
// Reads g_exe_dir and g_ini_path.
void marrowgate_setup_paths_and_log();

// The texture dump folder when the settings step switched dumping on, else null.
const char* marrowgate_texture_dump_dir();

// Save handler of the overlay menu: writes one setting to its section.
void mk_gfx_save(const char* key, const char* value);
// Save handler of the bindings: writes one line of section Controls.
void mk_bind_save(const char* key, const char* value);
// The section holding one of the extra option keys.
const char* mk_more_section(const char* key);

// --- the steps of marrowgate_setup_paths_and_log, callable one by one -------

// The built-in template (ends with a line break).
const char* mk_settings_template();
// Writes the template as the whole of `path` (CR LF line breaks). False on failure.
bool mk_settings_write_template(const char* path);
// Moves a file of an old template version (or of none) to "<path>.old",
// after shifting older backups to ".old2" ... ".old5", and carries every
// entry it can read over into a fresh template: UTF-16 files and any line
// breaks read, known keys put in their own section whatever the file's
// layout, the first of duplicate keys kept, nothing cut. Then writes the
// template when no file exists. What it did is kept for the log.
void mk_settings_migrate(const char* path);
// Prints (and forgets) the lines saying what the last migration carried over
// and dropped; the start-up calls it once the log is open.
void mk_settings_migration_report(FILE* out);
// Prints (and forgets) the lines saying which values of the settings file
// the program could not use and what it used instead; the settings step calls
// it once the log is open.
void mk_settings_refusal_report(FILE* out);
// A whole-number setting read outside the settings step, from the settings
// file at `path` (the modifications read theirs at first use, once the log is
// open): a value that is not a whole number from lo to hi is said at once,
// with what the key takes (`takes`, or the range when null) and `def` used
// instead, once per key; `def` is returned then. A missing or empty value
// gives `def` without a word.
int mk_settings_int(const char* path, const char* section, const char* key, int def, int lo, int hi,
                    const char* takes = nullptr);
// Chooses g_game_dir, g_xbe_path and g_save_dir, and creates the saves folder.
// A game folder or image path that does not fit its buffer is left empty.
void mk_settings_folders();
// The game folder as chosen, whole (for messages when it did not fit).
const char* mk_settings_game_folder();
// What named the game folder in force, so that advice names what to change.
enum class game_folder_source { variable, settings_file, beside_program };
game_folder_source mk_settings_game_folder_source();
// Exports the settings from g_ini_path to the environment, hands over the
// bindings and save handlers, applies processor pinning and the texture
// dump folder (everything but the log).
void mk_settings_export();
// Whether [Developer] logging sends the output to the log file (the last
// action of the settings step).
bool mk_settings_logging_on();
// The alternative HUD's start-up, run once by mk_settings_export (the game
// program's main sets it: the runtime does not name the modifications; null:
// none).
extern void (*mk_settings_hud_init)();
// Hands the layout and every line of section Controls to the bindings, then
// installs mk_bind_save (part of mk_settings_export).
void mk_settings_bindings();
