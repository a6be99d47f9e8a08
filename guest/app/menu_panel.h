// MenuPanel: the centred dialog box, a MenuList followed by its title, the
// icons flag, the panel table's row and a title text. Offsets from the panel.
#pragma once
#include <cstdint>

namespace app {

struct MenuPanel {
    static constexpr uint32_t kList = 0x000;       // the MenuList
    static constexpr uint32_t kTitleId = 0x1C8;    // string id; 0 = kTitleText
    static constexpr uint32_t kIconsShown = 0x1CC; // byte
    static constexpr uint32_t kPanelId = 0x1D0;    // row of the panel table
    static constexpr uint32_t kTitleText = 0x1D4;  // UTF-16 title, 0 = none
    static constexpr uint32_t kBytes = 0x1D8;
};

// Image tables the panels read.
struct PanelTables {
    static constexpr uint32_t kPanelRows = 0x1B151C;  // 20-byte rows: four item entry numbers (-1 none)
    static constexpr uint32_t kRowBytes = 20;
    static constexpr uint32_t kItems = 0x1B160C;      // 12-byte entries: icon, string id
    static constexpr uint32_t kItemBytes = 12;
    static constexpr uint32_t kPictures = 0x4AB454;   // front-end texture records by number, 0 = not loaded
};

}  // namespace app
