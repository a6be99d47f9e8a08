/*
 * Writes the texts and start values of process initialisation into a guest image at fixed
 * addresses, 32 bits at a time. In ImageTexts, wide and counted both write their characters
 * through bytes; counted puts them in a separate area that next_ walks through, so one object
 * serves the whole run.
 */
#include "support/startup_image.h"

namespace vavodo_test {

// The bound size() + 1 makes room for the terminator: 4 characters take two words, the second
// zero. Zero padding can overwrite up to three bytes past the terminator.
void ImageTexts::bytes(uint32_t at, const std::string& s) {
    for (size_t i = 0; i < s.size() + 1; i += 4) {
        uint32_t w = 0;
        for (size_t k = 0; k < 4 && i + k < s.size(); k++) w |= uint32_t{static_cast<uint8_t>(s[i + k])} << (8 * k);
        b_.poke32(at + static_cast<uint32_t>(i), w);
    }
}

void ImageTexts::wide(uint32_t at, const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += static_cast<char>(c & 0xFF), out += static_cast<char>(c >> 8);
    out += '\0';  // with the terminator bytes() adds: a zero character
    bytes(at, out);
}

void ImageTexts::counted(uint32_t at, const std::string& s) {
    // Length in the low half, length with terminator in the high half: 6 characters give
    // 0x00070006. next_ then moves on by (6 + 4) & ~3 = 8, the terminated text rounded up to whole
    // words.
    b_.poke32(at, static_cast<uint32_t>(s.size()) | static_cast<uint32_t>(s.size() + 1) << 16);
    b_.poke32(at + 4, next_);
    bytes(next_, s);
    next_ += (static_cast<uint32_t>(s.size()) + 4) & ~3u;
}

void plant_process_initialisation(XbeBuilder& b) {
    ImageTexts t(b);
    t.counted(0x001D80E8, "\\??\\D:");
    t.counted(0x001D80F0, "\\Device\\CdRom0");
    t.counted(0x001D80F8, "\\Device\\Harddisk0\\Partition1\\");
    t.counted(0x001D8100, "\\??\\T:");
    t.counted(0x001D8108, "\\Device\\Harddisk0\\Partition1\\TDATA");
    t.counted(0x001D8110, "\\??\\U:");
    t.counted(0x001D8118, "\\Device\\Harddisk0\\Partition1\\UDATA");
    t.counted(0x00184CEC, "\\Device\\Harddisk0\\Partition0");
    t.bytes(0x00184CCC, "\\Device\\Harddisk0\\Partition%d\\");
    t.counted(0x00184CC4, "\\??\\Z:");
    t.bytes(0x00184D2C, "%08X");
    t.bytes(0x001850CC, "$$XTMETA");
    t.bytes(0x001850C0, "$$XTIMAGE");
    t.bytes(0x001850B4, "$$XSIMAGE");
    t.bytes(0x00184FE8, "\\TitleMeta.xbx");
    t.bytes(0x00184FFC, "\\TitleImage.xbx");
    t.bytes(0x00185010, "\\SaveImage.xbx");
    t.wide(0x00184E8C, u"%c%s%c%s%s");
    t.wide(0x00185048, u"TitleName");
    t.wide(0x0018508C, u"\r\n");
    // The thread notification list starts empty, as the image holds it.
    b.poke32(0x001D80C0, 0x001D80C0);
    // Both links of an empty circular list hold the head's own address.
    b.poke32(0x001D80C4, 0x001D80C0);
    // The storage drives' path template and the console language not yet read.
    t.bytes(0x001F8000, "?:\\");
    b.poke32(0x001D7FE4, 0x001F8000);
    b.poke32(0x001D7FE0, 0xFFFFFFFF);
    b.field32(0x124, 1);  // initialisation flags: mount the utility drive
}

}  // namespace vavodo_test
