// The base of the hint text tests: the prompts' fixture over the guest
// machine, the contiguous window (where the scan looks) known to the
// runtime's address queries, texts planted and read back as UTF-16, and a
// bounded wait for a scan the rewrite started.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "mods/hud/hint_texts.h"
#include "platform/memory.h"
#include "prompts_fixture.h"
#include "runtime/address_space.h"
#include "runtime/guest_memory.h"
#include "runtime/protection_shadow.h"
#include "support/guest_code_test.h"

namespace vavodo_test {

// The test window's contiguous window noted as mapped while it lives.
class KnownContiguous {
public:
    KnownContiguous() : saved_(g_contig_memory) {
        g_contig_memory = vavodo_host(kFirst);
        xbox_protect_note(kFirst, kBytes, PLAT_PROT_RW);
    }
    ~KnownContiguous() {
        xbox_protect_note(kFirst, kBytes, XBOX_PROT_UNMAPPED);
        g_contig_memory = saved_;
    }
    KnownContiguous(const KnownContiguous&) = delete;
    KnownContiguous& operator=(const KnownContiguous&) = delete;

    static constexpr uint32_t kFirst = 0x80000000u, kBytes = 64u << 20;

private:
    uint8_t* saved_;
};

class HintTextsTest : public PromptsTest {
protected:
    void SetUp() override {
        guest_code_start();
        contiguous_ = new KnownContiguous();
        PromptsTest::SetUp();
    }
    void TearDown() override {
        PromptsTest::TearDown();  // stops a running scan first
        delete contiguous_;
        guest_code_stop();
    }

    // `text` at guest `at`, then `zeros` zero units (the terminator among them).
    static void plant(uint32_t at, const std::u16string& text, uint32_t zeros = 1) {
        for (size_t i = 0; i < text.size(); i++) wr16(at + 2 * uint32_t(i), text[i]);
        for (uint32_t i = 0; i < zeros; i++) wr16(at + 2 * uint32_t(text.size() + i), 0);
    }
    static void plant(uint32_t at, const std::string& ascii, uint32_t zeros = 1) { plant(at, widen(ascii), zeros); }
    // `n` units at guest `at`.
    static std::u16string units(uint32_t at, size_t n) {
        std::u16string s;
        for (size_t i = 0; i < n; i++) s += char16_t(rd16(at + 2 * uint32_t(i)));
        return s;
    }
    // The text at `at` up to its terminator (at most 512 units).
    static std::string text_at(uint32_t at) {
        std::string s;
        for (uint32_t i = 0; i < 512; i++) {
            const uint16_t u = rd16(at + 2 * i);
            if (!u) break;
            s += char(u);
        }
        return s;
    }
    static std::u16string widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

    // Waits (bounded) until no scan runs.
    static void finish_scan() {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (hint_scan_running() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(hint_scan_running()) << "the scan did not end within 60 s";
    }
    // The first rewrite starts a scan; once it ended the places are taken.
    static void apply_found(int mode) {
        kb_txt_apply(mode);
        finish_scan();
        kb_txt_apply(mode);
    }

private:
    KnownContiguous* contiguous_ = nullptr;
};

}  // namespace vavodo_test
