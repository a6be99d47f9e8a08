// Settings files in the format of the Windows profile functions: "[section]"
// lines, "key=value" lines and ";" comment lines. Windows uses the system's
// own functions; other hosts a module of their own that reads and writes the
// same way. Either "/" or "\\" separates folders in `path`.
//
// Sections and keys are matched without regard to case; the first of several
// equal keys (and of several equal sections) counts. A missing file reads as
// an empty one. Files in UTF-16 (with a byte-order mark) read like 8-bit ones,
// and a line may end in LF, CR LF or a lone CR.
#pragma once
#include <cstddef>

// The value of `key` in `section`: blanks around it removed and one pair of
// enclosing quotes (" or ') stripped. `def` (trailing blanks removed) when the
// file, the section or the key is missing, or the key's line has no "=".
// Copies at most size - 1 characters and a terminator; returns the length copied.
size_t plat_profile_get_string(const char* section, const char* key, const char* def, char* out, size_t size,
                               const char* path);

// The value as a decimal integer: optional blanks and sign, then the leading
// digits ("12abc" is 12, text without digits 0). `def` when the key is
// missing or its value is empty.
int plat_profile_get_int(const char* section, const char* key, int def, const char* path);

// Every entry of `section` as consecutive strings "key=value\0" (a line
// without "=" as its key alone), ended by one more "\0": keys and values
// blank-trimmed, quotes kept; comment and empty lines are left out. When the
// buffer is too small the list is cut (still ending in "\0\0") and size - 2 is
// returned; otherwise the number of characters copied without the last "\0".
// A missing section gives 0 and an empty list.
size_t plat_profile_get_section(const char* section, char* out, size_t size, const char* path);

// Sets `key` in `section` to `value`, creating the file, the section (at the
// end) or the key (at the end of its section) as needed; every other line,
// comment and blank line stays as it was. The new text is written to a
// temporary file in the same folder and moved over the file. Returns false on
// failure, and the file is then unchanged.
bool plat_profile_write(const char* section, const char* key, const char* value, const char* path);

// How often this process has read and parsed a settings file. The module
// keeps the file it parsed last until the file changes (its own writes, or a
// new time stamp or size), so a start-up that reads many keys parses once.
// Where the system's profile functions do the reading this stays 0.
size_t plat_profile_parse_count();

// Test seam: when set, every read of a value (section and key) or of a whole
// section (key null) is told to `hook` first, with the file's path.
void plat_set_profile_read_hook(void (*hook)(const char* section, const char* key, const char* path));
