// The pointer on lists, leaves and tabs: the hit tests and the rules the
// pointer's frame runs for them. The items are the pointer's records of the
// last completed frame; coordinates are the game's 640 x 480 screen.
#pragma once
#include "mods/menus/pointer.h"

// The pointer's x (s_px_frame) in the space of an element placed at (x, y):
// unchanged unless the picture is widened, else undone the way the wide
// placement anchors that point (left, right or about the centre).
float pointer_x_for(float x, float y);
// The pointer (its x converted at the item's centre, y as given) on the
// item. On the main menu's list an entry wider than 300 counts only within
// 95 of its centre (unless MK_MM_WIDEHIT).
bool hit(const pointer_item& item, float y);

// The leaves at the bottom of the upgrade and character screens, side 0
// (left) or 1 (right): the label's element (0 none), the label and the
// picture above it as items (null none), whether the game's cursor is on
// the leaf, and the leaf the pointer is on at y (-1 none).
uint32_t leaf_label(int side);
const pointer_item* leaf_label_item(int side);
const pointer_item* leaf_picture(int side);
int leaf_focused(int side);
int leaf_at(float y);
// The upgrade shop's tabs: the marker under the current tab (null none),
// the tabs in list order (up to 8) and the current one (-1 unknown).
constexpr int kPtrTabs = 8;
const pointer_item* upg_mark();
int upg_tabs(const pointer_item* out[kPtrTabs]);
int tab_cur(const pointer_item* const* tabs, int n, const pointer_item* marker);
// The row of a menu list of the last completed frame under the pointer at
// y (-1 none), newest list first, with the list's address; the rows a list
// shows; the chosen row copied to the frame's other lists of the same count
// and first row (the shop's parallel lists).
int list_at(float y, uint32_t* list);
int list_shown(uint32_t list);
void upg_sync_lists(uint32_t list, int32_t value);

// The leaf tints for the upgrade and character screens, once a frame; both
// tints cleared.
void leaf_tints();
void leaf_tints_clear();
// The leaves and tabs rule and the list rows rule: 1 when it acted (the
// frame ends).
int leaves_rule(const pointer_input& in);
int lists_rule(const pointer_input& in);

// Tests: the learnt leaf textures forgotten.
void pointer_lists_reset_for_tests();
