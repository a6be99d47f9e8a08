// What the system library's process initialisation reads of the game's image,
// planted on the system library's image: the drive and device names, the
// title-data and save-image names, the empty thread notification list and the
// storage drives' path template with the console language not yet read.
#pragma once
#include <cstdint>
#include <string>

#include "support/xbe_builder.h"

namespace vavodo_test {

// Writes texts into an image, zero-padded to whole words; counted strings
// keep their characters in unused .data from 0x001F0000 on.
class ImageTexts {
public:
    explicit ImageTexts(XbeBuilder& b) : b_(b) {}

    void bytes(uint32_t at, const std::string& s);
    void wide(uint32_t at, const std::u16string& s);
    // A counted string (length, maximum, characters) whose characters go to
    // the next free place of the text area.
    void counted(uint32_t at, const std::string& s);

private:
    XbeBuilder& b_;
    uint32_t next_ = 0x001F0000;
};

// The texts and words the process initialisation and the storage drives
// read, and the initialisation flags asking for the utility drive.
void plant_process_initialisation(XbeBuilder& b);

}  // namespace vavodo_test
