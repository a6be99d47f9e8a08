// The main menu's draw and its element colours, each by the state through
// the game's jump table.
#include "guest/screens/level_select.h"
#include "guest/screens/main_menu.h"

#include "runtime/vavodo.h"

using namespace screens;

namespace {

using S = MainMenuScreen;
using E = MainMenuElements;
using app::MenuElement;

constexpr uint32_t kDrawCases = 0x0007904C, kColourCases = 0x00079988;
constexpr uint32_t kFrameTime = 0x004B8BA0;
constexpr uint32_t kConfirmPicture = 0x004AB2D8;  // FrontEndAssetSlots word 24

// The state's block in the routine's table; `blocks` lists them in the
// order of the states 2, 1, 0, 3 as the code holds them.
int32_t block_for(uint32_t table, uint32_t state, const uint32_t (&blocks)[4], uint32_t* word) {
    if (state > 3) return -2;
    *word = rd32(table + 4 * state);
    for (int32_t k = 0; k < 4; k++)
        if (blocks[k] == *word) return k;
    return -1;
}

void draw(uint32_t element, uint32_t ra) {
    g_ecx = element;
    vavodo_call(sub_000C8940, ra);
}

void draw_group_a(uint32_t ra) {
    for (uint32_t k = 0; k < E::kCountA; k++) draw(E::a(k), ra);
}

void step_elements(uint32_t ra) {
    g_ecx = LevelSelectProgress::kElementArray;
    vavodo_call_args(sub_000CB490, ra, {rd32(kFrameTime)});
}

// The list last, as a tail call, when it is shown.
void list_tail(uint32_t self) {
    if (rd8(self + S::kListShown) == 0) {
        vavodo_ret();
        return;
    }
    g_ecx = self + S::kList;
    vavodo_jump(sub_000C9B60);
}

void set_on(uint32_t element, uint8_t on) { wr8(element + MenuElement::kOn, on); }

void colour_entries(uint32_t first, uint32_t count, uint32_t highlighted) {
    for (uint32_t k = 0; k < count; k++)
        wr32(first + MenuElement::kBytes * k + MenuElement::kColour,
             k == highlighted ? E::kHighlightColour : E::kEntryColour);
}

}  // namespace

// ecx this.
void sub_00078F50_gen() {
    static constexpr uint32_t kBlocks[4] = {0x00078F64, 0x00078FA0, 0x00078FEC, 0x00078FC9};
    const uint32_t self = g_ecx;
    uint32_t word = 0;
    switch (block_for(kDrawCases, rd32(self + S::kState), kBlocks, &word)) {
    case 0: {
        vavodo_call_cdecl(sub_000E3AF0, 0x00078F51, {E::kTitleTweak});
        // A tweak that is not there counts as a value other than 2.
        if (g_eax != 0 && rd32(g_eax) == 2) {
            wr32(E::a(0) + MenuElement::kPicture, rd32(kConfirmPicture));
            g_ecx = E::a(0);
            vavodo_jump(sub_000C8940);
            return;
        }
        vavodo_call_cdecl(sub_000E3AF0, 0x00078F52, {E::kTitleTweak});
        break;
    }
    case 1:
        draw(E::a(1), 0x00078F53);
        draw(E::a(4), 0x00078F54);
        step_elements(0x00078F55);
        break;
    case 2:
        draw_group_a(0x00078F56);
        for (uint32_t k = 0; k < E::kCountB; k++) {
            g_ecx = E::b(k);
            vavodo_call(sub_000C8940, 0x00079017);  // the main-list entries, known to the menu hooks
        }
        step_elements(0x00078F57);
        list_tail(self);
        return;
    case 3:
        draw_group_a(0x00078F58);
        step_elements(0x00078F59);
        list_tail(self);
        return;
    case -1:
        vavodo_ijump(word);
        return;
    default: break;
    }
    vavodo_ret();
}

// ecx this. The main list's highlight is kept to its four entries: the
// menu hooks count entries above them.
void sub_00079870_gen() {
    static constexpr uint32_t kBlocks[4] = {0x00079883, 0x000798A6, 0x000798CF, 0x00079926};
    const uint32_t self = g_ecx;
    uint32_t word = 0;
    switch (block_for(kColourCases, rd32(self + S::kState), kBlocks, &word)) {
    case 0:
        set_on(E::a(0), 1);
        for (uint32_t k : {1u, 4u, 5u, 6u, 7u}) set_on(E::a(k), 0);
        break;
    case 1:
        set_on(E::a(0), 0);
        set_on(E::a(1), 1);
        set_on(E::a(4), 1);
        for (uint32_t k : {5u, 6u, 7u}) set_on(E::a(k), 0);
        vavodo_jump(sub_00079060);
        return;
    case 2: {
        for (uint32_t k : {1u, 4u, 5u, 6u, 7u}) set_on(E::a(k), 0);
        set_on(E::a(0), 1);
        const uint32_t item = rd32(self + S::kItem);
        colour_entries(E::b(0), E::kCountB, item < E::kCountB ? item : E::kCountB);
        break;
    }
    case 3:
        set_on(E::a(0), 0);
        set_on(E::a(4), 0);
        for (uint32_t k : {1u, 5u, 6u, 7u}) set_on(E::a(k), 1);
        colour_entries(E::a(5), 3, rd32(self + S::kDifficulty));
        break;
    case -1:
        vavodo_ijump(word);
        return;
    default: break;
    }
    vavodo_ret();
}
