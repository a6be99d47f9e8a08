// UpgradeShopScreen: the front-end screen on which the current hero spends
// upgrade points. Its record, the 29 shop elements and the picture table
// they draw from, the upgrade catalogue of the image, and the globals,
// image constants and jump tables its routines read. Guest addresses and
// offsets.
#pragma once
#include <cstdint>

namespace text {

struct UpgradeShopScreen {
    static constexpr uint32_t kObject = 0x004B6AC8;  // GameApp + 0x9A78
    static constexpr uint32_t kVtable = 0x00173BCC;
    static constexpr uint32_t kListA = 0x010;         // MenuList: upgrade names
    static constexpr uint32_t kListB = 0x1D8;         // MenuList: the cost column
    static constexpr uint32_t kDialogMode = 0x3A0;    // i32: 0 none, 1 to 4 a dialog
    static constexpr uint32_t kDialogList = 0x3A4;    // MenuList, title word after it
    static constexpr uint32_t kDialogTitle = 0x56C;
    static constexpr uint32_t kFade = 0x57C;          // ScreenFade
    static constexpr uint32_t kTab = 0x58C;           // i32, 0 to 4
    static constexpr uint32_t kListFocus = 0x590;     // u8
    static constexpr uint32_t kButtonFocus = 0x594;   // i32: 0 none, 1 left, 2 right
    static constexpr uint32_t kPreviewStep = 0x598;   // i32
    static constexpr uint32_t kIntroTimer = 0x59C;    // f32
    static constexpr uint32_t kListDelay = 0x5A0;     // f32
    static constexpr uint32_t kShownPoints = 0x5A4;   // i32
    static constexpr uint32_t kOverlayMenu = 0x5A8;   // MenuList + title, byte, definition
    static constexpr uint32_t kOverlayShown = 0x780;  // u8
    static constexpr uint32_t kPurchaseSound = 0x784;
    static constexpr uint32_t kFromPlay = 0x788;      // 1 when entered from the play screen
    static constexpr uint32_t kBytes = 1932;
    static constexpr int32_t kTabs = 5;
};

// The menu list record the shop embeds (its routines are the menu area's).
struct MenuList {
    static constexpr uint32_t kItems = 0x00, kEnabled = 0xC0, kSelected = 0xF0, kCount = 0xF8;
    static constexpr uint32_t kWrap = 0xFC, kFocus = 0xFD, kRows = 0x100, kValues = 0x104;
    static constexpr uint32_t kTitle = 0x1C8;
    static constexpr uint32_t kBytes = 456;
    static constexpr uint32_t kCapacity = 48;
};

// A front-end element record, and the shop's 29 of them.
struct MenuElement {
    static constexpr uint32_t kX = 0x08, kY = 0x0C;
    static constexpr uint32_t kPlacement = 0x08;  // six words: x, y, width, height and two more
    static constexpr uint32_t kColour = 0x20, kShown = 0x24, kTextPointer = 0x34, kText = 0x38;
    static constexpr uint32_t kPicture = 0xB8;
    static constexpr uint32_t kBytes = 220;
    static constexpr uint32_t kTextUnits = 64;  // inline text, 128 bytes up to the picture
};

struct ShopElements {
    static constexpr uint32_t kArray = 0x00424AD0;
    static constexpr uint32_t kTemplate = 0x001A0018;
    static constexpr uint32_t kCount = 29;
    static constexpr uint32_t at(uint32_t n) { return kArray + MenuElement::kBytes * n; }
};

// The front-end picture table: texture record pointers, 0 = none.
struct ShopPictures {
    static constexpr uint32_t kTable = 0x004AB498;
    static constexpr uint32_t kCount = 57;
    static constexpr uint32_t at(uint32_t k) { return kTable + 4 * k; }
};

// UpgradeRecord: 20 categories (hero base + tab) of ten records.
struct UpgradeRecord {
    static constexpr uint32_t kTable = 0x0019D6B0;
    static constexpr uint32_t kBytes = 52;
    static constexpr uint32_t kId = 0x00, kNeeds1 = 0x04, kNeeds2 = 0x08, kName = 0x0C;
    static constexpr uint32_t kMinLevel = 0x10, kCost = 0x14, kDemo = 0x18, kPicture = 0x1C;
    static constexpr uint32_t kDescription = 0x20, kCostText = 0x24;
    static constexpr uint32_t kCostTextUnits = 8;
    static constexpr int32_t kEndMark = 40;
    static constexpr uint32_t kPerCategory = 10;
    static constexpr uint32_t at(int32_t base, int32_t tab, int32_t item) {
        return kTable + kBytes * static_cast<uint32_t>((base + tab) * 10 + item);
    }
};

// Demonstrations: eight animation ids a set (-1 ends it); rows of a title
// string id and eight picture indexes; the count of row pictures used.
struct ShopDemo {
    static constexpr uint32_t kAnimations = 0x0019D4B4;
    static constexpr uint32_t kPerSet = 8;
    static constexpr uint32_t kRows = 0x0019D274, kRowBytes = 36;
    static constexpr uint32_t kRowPictures = 0x0019D26C;
    static constexpr uint32_t kFirstElement = 21, kTitleElement = 28;
};

// Picture rectangles of seven words for k = -1 .. 6; the byte table that
// picks k for picture indexes 16 to 36 and its jump table.
struct ShopRectangles {
    static constexpr uint32_t kRecords = 0x0019FF54, kBytes = 28;
    static constexpr uint32_t record(int32_t k) { return kRecords + kBytes * static_cast<uint32_t>(k); }
    static constexpr uint32_t kPickBytes = 0x0006EF68;
    static constexpr uint32_t kPickTable = 0x0006EF60;
};

// Globals and objects of other areas the shop reads or passes.
struct ShopWorld {
    static constexpr uint32_t kMusicLeft = 0x004263BC, kMusicRight = 0x004263C0;
    static constexpr uint32_t kFrameValue = 0x004B8B98, kFrameTime = 0x004B8BA0;  // f32
    static constexpr uint32_t kRoom = 0x0049F440, kRoomWord = 0x0049F444, kRoomRecord = 0x0049F470;
    static constexpr uint32_t kRoomView = 0x0049F4C0, kPreviewView = 0x0049FBE0;
    static constexpr uint32_t kElementArray = 0x004A02F8;
    static constexpr uint32_t kPictureView = 0x004263D0;
};

// Image constants, read where used.
struct ShopConstants {
    static constexpr uint32_t kLargestRoomStep = 0x001705F8, kRoomStepScale = 0x001702F8;
    static constexpr uint32_t kIntroLength = 0x00173B64;     // Ks
    static constexpr uint32_t kFirstFraction = 0x0018AC34;   // F1
    static constexpr uint32_t kSecondFraction = 0x00170580;  // F2
    static constexpr uint32_t kZero = 0x0018AC58, kOne = 0x0018AC38;
    static constexpr uint32_t kListDelay = 0x00173B68;
    static constexpr uint32_t kFadeSpeed = 0x00173B58;
};

// Colours the shop writes.
struct ShopColours {
    static constexpr uint32_t kCaption = 0xFF678192, kHighlight = 0xFF4DDAF4;
    static constexpr uint32_t kPicture = 0xFFFFFFFF, kBlocked = 0x66FFFFFF;
    static constexpr uint32_t kOwned = 0xFFD2D2D2, kAvailable = 0xFF427B64, kLocked = 0x4CD2D2D2;
};

// The element-table entries the intro shows and flags (entry numbers).
struct ShopEntries {
    static constexpr uint32_t kItemCaption = 8, kTabCaption = 13, kTabTitle = 18;
    static constexpr uint32_t kNewTab = 23, kClosing = 24;
    static constexpr uint32_t kTable = 0x001B1684, kBytes = 32;  // first word: the element number
};

}  // namespace text
