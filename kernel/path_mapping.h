// Console paths to host paths: the game folder and the save folder, the rule
// table, drive letters named through symbolic links, the partition images,
// the one-time save migration and the redirect hook of the modifications.
//
// Every result lies under one of the two roots: ".." components, absolute
// host paths, network paths and anything no rule knows are refused.
#pragma once
#include <cstdint>
#include <string>

#include "kernel/rtl_strings.h"

enum : uint32_t { XBOX_PATH_CHARS = 260 };

// Hook of the modifications: the console path (8-bit, as the game gave it or
// as expanded through a link) to a UTF-8 host path, or null to decline. Asked
// on every translation that is not a partition image, before the rules; an
// answer that is not an absolute host path, or that climbs with "..", is
// refused (XSTATUS_NAME_NOT_FOUND).
typedef const char* (*xbox_path_redirect_fn)(const char* console_path);
extern xbox_path_redirect_fn xbox_path_redirect;
// Non-zero while this thread translates the path of an open that may write.
extern thread_local constinit int xbox_file_open_write;

// Sets up the two roots (UTF-8 or null), the save folder layout and the
// partition images, and migrates old saves once.
void xbox_path_init(const char* game_dir, const char* save_dir);

// Writes the host path of a console path into `buffer` (`size` wide
// characters with the terminator). 1 on success; 0 for a null path or
// buffer, size 0, a refused or unrecognised path, or a result too long for
// the buffer (the buffer then holds an empty string).
int xbox_translate_path(const char* path, char16_t* buffer, uint32_t size);
// The same with the reason of a refusal: XSTATUS_SUCCESS, or
// XSTATUS_NAME_NOT_FOUND (".." components, absolute host or network paths),
// or XSTATUS_PATH_NOT_FOUND (no rule knows the path).
uint32_t xbox_translate_path_status(const char* path, std::u16string* host);
// This thread's last host path from the rules or the redirect hook.
const char16_t* xbox_LastHostPath();

// The roots (empty before xbox_path_init).
const std::u16string& xbox_game_root();
const std::u16string& xbox_save_root();
// 8-bit console text (code page 1252) to UTF-16 and back ('?' where the code
// page has no character).
std::u16string xbox_path_from_ansi(const char* text);
std::string xbox_path_to_ansi(const std::u16string& text);
// Whether a path has a ".." component ("\\" and "/" both separate).
bool xbox_path_has_parent_ref(const std::u16string& path);
// Whether a host path is absolute: it begins with a separator ("\\" or "/")
// or with a drive letter, a colon and a separator. The redirect hook's answers
// must be.
bool xbox_host_path_absolute(const std::u16string& path);
// Whether a host path lies in one of the two roots (or is one).
bool xbox_path_confined(const std::u16string& host);

// Symbolic links: 32 entries, names compared exactly.
enum : uint32_t { XBOX_SYMLINK_SLOTS = 32 };
// The target of a link, or null (the pointer stays valid until the link is deleted).
const char* xbox_LookupSymbolicLink(const char* name);
// The same as a copy taken under the table's lock; false when there is none.
bool xbox_symlink_target(const char* name, std::string* target);
uint32_t xbox_IoCreateSymbolicLink(const xbox_ansi_string* link, const xbox_ansi_string* target);
uint32_t xbox_IoDeleteSymbolicLink(const xbox_ansi_string* link);

// Partition images in the save folder.
extern const uint32_t part_sectors[6];  // by partition number; 0 unused
// The console partition table block written at byte 2048 of "Partition0.img".
void xbox_partition_table_block(uint8_t block[512]);
void xbox_partition_images_create(const std::u16string& save_root);

// Recursive copy (links and junctions skipped, at most 16 levels below).
void copy_tree(const std::u16string& source, const std::u16string& destination, int depth);
// Copies <game>\UDATA and <game>\TDATA to the save folder once.
void xbox_migrate_saves(const std::u16string& game_root, const std::u16string& save_root);

// Tests only: forgets the roots, the links and the hook; the links alone.
void xbox_path_reset_for_tests();
void xbox_symlinks_reset_for_tests();
