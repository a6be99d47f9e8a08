// The fixed tables of the bindings: actions, pad button names, key names and
// the two built-in keyboard layouts.
#include "input/bindings_internal.h"

// Supplies the constant data that the other binding code indexes or searches. The action and
// layout tables have one row for each bind_action value in the same order, and the two pad tables
// are indexed by pad button number, so inserting or moving a row means changing the enums and the
// parallel tables together. The settings keys here and the button and key names below also form
// the text of stored lines; renaming one makes lines stored under the old text unreadable.
const bind_action_info k_act[BIND_ACTIONS] = {
    {"a", "A button"},
    {"b", "B button"},
    {"x", "X button"},
    {"y", "Y button"},
    {"black", "Black button"},
    {"white", "White button"},
    {"lt", "Left trigger"},
    {"rt", "Right trigger"},
    {"start", "Start"},
    {"back", "Back"},
    {"dpad_up", "D-pad up"},
    {"dpad_down", "D-pad down"},
    {"dpad_left", "D-pad left"},
    {"dpad_right", "D-pad right"},
    {"ls_click", "Left stick click"},
    {"rs_click", "Right stick click"},
    {"move_up", "Move forward"},
    {"move_down", "Move back"},
    {"move_left", "Move left"},
    {"move_right", "Move right"},
    {"look_up", "Right stick up"},
    {"look_down", "Right stick down"},
    {"look_left", "Right stick left"},
    {"look_right", "Right stick right"},
    {"walk", "Walk"},
};

// Entries 1 to 16 follow actions 0 to 15, which is why the default button is the action plus one.
// Entry 0 also serves as the answer for numbers out of range.
const char* const k_pad[PADB_COUNT] = {"None",       "A",          "B",           "X",        "Y",       "LB",
                                       "RB",         "LT",         "RT",          "Start",    "Back",    "D-pad up",
                                       "D-pad down", "D-pad left", "D-pad right", "LS click", "RS click"};

// The zeros at 7 and 8 are LT and RT, which have no button bit, so a mask test cannot detect them.
const uint16_t k_pad_mask[PADB_COUNT] = {
    0,
    HPAD_A,
    HPAD_B,
    HPAD_X,
    HPAD_Y,
    HPAD_LB,
    HPAD_RB,
    0,
    0,
    HPAD_START,
    HPAD_BACK,
    HPAD_DPAD_UP,
    HPAD_DPAD_DOWN,
    HPAD_DPAD_LEFT,
    HPAD_DPAD_RIGHT,
    HPAD_LS_CLICK,
    HPAD_RS_CLICK,
};

// Searched by code for display and by name when a line is read. A name must not contain a comma,
// because key lines are split there, and "-" alone means no key; hence "Comma" and "Minus". The
// size must match the row count: a row left out would become code 0 with a null name.
const key_name k_names[50] = {
    {1, "Mouse Left"}, {2, "Mouse Right"}, {4, "Mouse Middle"}, {5, "Mouse 4"},     {6, "Mouse 5"},  {32, "Space"},
    {13, "Enter"},     {27, "Esc"},        {9, "Tab"},          {8, "Backspace"},   {16, "Shift"},   {17, "Ctrl"},
    {18, "Alt"},       {20, "Caps Lock"},  {38, "Up"},          {40, "Down"},       {37, "Left"},    {39, "Right"},
    {45, "Insert"},    {46, "Delete"},     {36, "Home"},        {35, "End"},        {33, "Page Up"}, {34, "Page Down"},
    {96, "Num 0"},     {97, "Num 1"},      {98, "Num 2"},       {99, "Num 3"},      {100, "Num 4"},  {101, "Num 5"},
    {102, "Num 6"},    {103, "Num 7"},     {104, "Num 8"},      {105, "Num 9"},     {106, "Num *"},  {107, "Num +"},
    {109, "Num -"},    {110, "Num ."},     {111, "Num /"},      {186, "Semicolon"}, {187, "Equals"}, {188, "Comma"},
    {189, "Minus"},    {190, "Period"},    {191, "Slash"},      {192, "Backquote"}, {219, "["},      {220, "Backslash"},
    {221, "]"},        {222, "Quote"},
};

namespace {
// These must equal the codes in k_names. Letters and digits need no constant, as their code is the
// character itself, in upper case.
enum : uint8_t {
    MOUSE_LEFT = 1,
    MOUSE_RIGHT = 2,
    MOUSE_MIDDLE = 4,
    BACKSPACE = 8,
    TAB = 9,
    ENTER = 13,
    SHIFT = 16,
    CTRL = 17,
    ESC = 27,
    SPACE = 32,
    LEFT = 37,
    UP = 38,
    RIGHT = 39,
    DOWN = 40,
    NUM2 = 98,
    NUM4 = 100,
    NUM6 = 102,
    NUM8 = 104,
};
}  // namespace

// Slots left out are zero, thus empty. Row a holds 75, 1, 32 and is shown as "K, Mouse Left,
// Space". Keep each key in one row only, since xbox_BindDefaults copies the table without looking
// for duplicates.
const uint8_t k_layout_wasd[BIND_ACTIONS][3] = {
    {'K', MOUSE_LEFT, SPACE},  // a
    {'L'},                     // b
    {'J', MOUSE_RIGHT},        // x
    {'I'},                     // y
    {'C'},                     // black
    {'Z'},                     // white
    {'F'},                     // lt
    {'R'},                     // rt
    {ENTER, ESC},              // start
    {BACKSPACE, TAB},          // back
    {UP},                      // dpad_up
    {DOWN},                    // dpad_down
    {LEFT},                    // dpad_left
    {RIGHT},                   // dpad_right
    {SHIFT},                   // ls_click
    {MOUSE_MIDDLE},            // rs_click
    {'W'},                     // move_up
    {'S'},                     // move_down
    {'A'},                     // move_left
    {'D'},                     // move_right
    {NUM8},                    // look_up
    {NUM2},                    // look_down
    {NUM4},                    // look_left
    {NUM6},                    // look_right
    {'B'},                     // walk
};

// One key for each action, so the first key a user assigns moves the default to slot 1 instead of
// dropping it. '1' and '3' are codes 49 and 51, not the number pad's 97 and 99.
const uint8_t k_layout_classic[BIND_ACTIONS][3] = {
    {'Z'},        // a
    {'X'},        // b
    {'A'},        // x
    {'S'},        // y
    {'E'},        // black
    {'Q'},        // white
    {'1'},        // lt
    {'3'},        // rt
    {ENTER},      // start
    {BACKSPACE},  // back
    {UP},         // dpad_up
    {DOWN},       // dpad_down
    {LEFT},       // dpad_left
    {RIGHT},      // dpad_right
    {SHIFT},      // ls_click
    {CTRL},       // rs_click
    {NUM8},       // move_up
    {NUM2},       // move_down
    {NUM4},       // move_left
    {NUM6},       // move_right
    {'I'},        // look_up
    {'K'},        // look_down
    {'J'},        // look_left
    {'L'},        // look_right
    {'B'},        // walk
};
