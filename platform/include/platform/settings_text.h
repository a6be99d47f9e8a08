// The text of a settings file whatever its encoding and line breaks: the
// profile functions of Windows read UTF-16 files (with their byte-order mark)
// as well as 8-bit ones, and a line may end in LF, CR LF or a lone CR.
// Pure functions, shared by the profile module, the settings migration and
// the readers of numeric settings.
#pragma once
#include <string>
#include <vector>

enum class plat_text_encoding { utf8, utf8_bom, utf16le, utf16be };

// The file's bytes as UTF-8 text without a byte-order mark.
std::string plat_settings_text_decode(const std::string& bytes, plat_text_encoding* encoding);
// UTF-8 text back to the bytes of a file in `encoding` (mark included).
std::string plat_settings_text_encode(const std::string& text, plat_text_encoding encoding);

struct plat_text_line {
    std::string text;  // without its line break
    std::string eol;   // "\r\n", "\n", "\r", or "" for a last line without one
};
// Splits at LF, CR LF or a lone CR.
std::vector<plat_text_line> plat_settings_split_lines(const std::string& text);

// A setting's text read as a whole number, as the profile functions read
// one: blanks skipped, an optional sign, the decimal digits up to the first
// other character (none reads as 0), wrapping in 32 bits; `def` for empty
// text.
int plat_settings_number(const char* text, int def);
