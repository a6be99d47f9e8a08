// The menu end-to-end tests' bench: the text bench with the real package
// directory queries in place of its fakes, one walk of a kind's entries
// through them in directory order, and a titled panel over a list of texts.
#pragma once
#include <cstdint>
#include <vector>

#include "guest/app/menu_panel.h"
#include "guest/text/text_bench.h"
#include "runtime/checked_calls.h"

namespace app_test {

struct DirectoryEntry {
    uint32_t type, key, data;
};

template <class Base>
class MenuBenchOn : public text_test::TextBenchOn<Base> {
protected:
    void SetUp() override {
        text_test::TextBenchOn<Base>::SetUp();
        // A FakeFn that goes away leaves its override: put the routines back.
        this->count_.reset();
        this->data_.reset();
        this->id_.reset();
        this->type_.reset();
        vavodo_test_override_set(0x000D3A10, sub_000D3A10);
        vavodo_test_override_set(0x000D3BB0, sub_000D3BB0);
        vavodo_test_override_set(0x000D3B00, sub_000D3B00);
        vavodo_test_override_set(0x000D3B50, sub_000D3B50);
    }

    // The entries of `kind` as the count, type, key and data queries answer.
    static std::vector<DirectoryEntry> walk(uint32_t kind) {
        using vavodo_test::GuestCall;
        using vavodo_test::Result;
        const uint32_t count = GuestCall(0x000D3A10).args({kind}).pops(0).result(Result::Eax).run().eax;
        std::vector<DirectoryEntry> entries;
        for (uint32_t i = 0; i < count && i < 4096; i++)
            entries.push_back({GuestCall(0x000D3B50).args({i, kind}).pops(0).result(Result::Regs).run().eax,
                               GuestCall(0x000D3B00).args({i, kind}).pops(0).result(Result::Regs).run().eax,
                               GuestCall(0x000D3BB0).args({i, kind}).pops(0).result(Result::Regs).run().eax});
        return entries;
    }

    // A panel over a list of `texts` in font 1 (installed: advance 8, line
    // height 16), item 1 selected and highlighted, titled `title`, with the
    // icons of panel row `panel_id`.
    uint32_t titled_panel(const std::vector<uint32_t>& texts, uint32_t title, uint32_t panel_id) {
        using vavodo_test::GuestCall;
        using vavodo_test::Result;
        this->install_plain(1, 8, 16);
        const uint32_t panel = this->heap(app::MenuPanel::kBytes);
        GuestCall(0x000D0450).ecx(panel).pops(0).result(Result::Eax).run();
        for (uint32_t t : texts) GuestCall(0x000D0510).ecx(panel).args({t}).pops(4).result(Result::Al).run();
        EXPECT_EQ(GuestCall(0x000D0570).ecx(panel).args({1}).pops(4).result(Result::Al).run().eax & 0xFF, 1u);
        GuestCall(0x000D06D0).ecx(panel).args({1}).pops(4).result(Result::Al).run();
        wr32(panel + app::MenuPanel::kTitleText, title);
        wr32(panel + app::MenuPanel::kPanelId, panel_id);
        wr8(panel + app::MenuPanel::kIconsShown, 1);
        return panel;
    }
};

}  // namespace app_test
