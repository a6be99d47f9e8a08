/*
 * Turns the bytes of a settings file into UTF-8 text and back, splits text into lines and reads
 * numbers from it. The decoder picks the encoding from the byte order mark and reports it, and the
 * encoder takes that value to write the same mark and byte order. Each line keeps its own break,
 * so joining all lines with their breaks gives the input text again.
 */
#include "platform/settings_text.h"

#include <cstdint>

#include "platform/host_files.h"

namespace {

// UTF-16 code units to UTF-8, NUL units included (the converter stops at one).
std::string utf16_to_utf8(const std::u16string& units) {
    std::string out;
    size_t start = 0;
    while (start <= units.size()) {
        size_t nul = units.find(u'\0', start);
        if (nul == std::u16string::npos) nul = units.size();
        // Converts the stretch before each NUL on its own and puts the NUL back by hand: the units
        // a, NUL, b take two conversions with one NUL added between them.
        out += plat_utf16_to_utf8(units.substr(start, nul - start).c_str());
        if (nul == units.size()) break;
        out += '\0';
        start = nul + 1;
    }
    return out;
}

}  // namespace

std::string plat_settings_text_decode(const std::string& bytes, plat_text_encoding* encoding) {
    auto starts = [&](const char* mark, size_t n) { return bytes.size() >= n && bytes.compare(0, n, mark, n) == 0; };
    plat_text_encoding e = plat_text_encoding::utf8;
    if (starts("\xFF\xFE", 2))
        e = plat_text_encoding::utf16le;
    else if (starts("\xFE\xFF", 2))
        e = plat_text_encoding::utf16be;
    else if (starts("\xEF\xBB\xBF", 3))
        e = plat_text_encoding::utf8_bom;
    if (encoding) *encoding = e;
    if (e == plat_text_encoding::utf8) return bytes;
    if (e == plat_text_encoding::utf8_bom) return bytes.substr(3);
    std::u16string units;
    units.reserve(bytes.size() / 2);
    const bool le = e == plat_text_encoding::utf16le;
    // Starts past the two-byte mark and drops an odd last byte. The bytes 41 00 give 0x0041 in
    // little endian, as 00 41 do in big endian.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const unsigned char a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(le ? (a | b << 8) : (a << 8 | b));
    }
    return utf16_to_utf8(units);
}

std::string plat_settings_text_encode(const std::string& text, plat_text_encoding encoding) {
    switch (encoding) {
    case plat_text_encoding::utf8: return text;
    case plat_text_encoding::utf8_bom: return "\xEF\xBB\xBF" + text;
    case plat_text_encoding::utf16le:
    case plat_text_encoding::utf16be: break;
    }
    const bool le = encoding == plat_text_encoding::utf16le;
    std::string out = le ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t c : plat_utf8_to_utf16(text.c_str())) {
        const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        out += le ? lo : hi;
        out += le ? hi : lo;
    }
    return out;
}

std::vector<plat_text_line> plat_settings_split_lines(const std::string& text) {
    std::vector<plat_text_line> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t brk = text.find_first_of("\r\n", pos);
        if (brk == std::string::npos) {
            lines.push_back({text.substr(pos), ""});
            break;
        }
        // A CR LF pair is one break of length 2, a lone CR or LF one of length 1. Text that ends
        // in a break gets no extra empty line after it.
        const size_t len = text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n' ? 2 : 1;
        lines.push_back({text.substr(pos, brk - pos), text.substr(brk, len)});
        pos = brk + len;
    }
    return lines;
}

int plat_settings_number(const char* text, int def) {
    // The default serves only null or empty text: "abc" gives 0, and "12ab" gives 12.
    if (!text || !*text) return def;
    const char* p = text;
    while (*p && static_cast<unsigned char>(*p) <= ' ') p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint32_t v = 0;  // wraps like the system's parser; no overflow check
    for (; *p >= '0' && *p <= '9'; p++) v = v * 10u + static_cast<uint32_t>(*p - '0');
    // Negating while unsigned lets -2147483648 through without signed overflow.
    if (negative) v = 0u - v;
    return static_cast<int>(v);
}
