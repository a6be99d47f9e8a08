// Area packages over a faked disk and pool: the load by type (areas, word
// tables, buffers, formats, the start-up byte, the pool's rest given back,
// the debug lines), the size bound, the hero's format through its permuted
// table, the read's failures, the directory checks and the refusals, the
// area set-up and buffer on their own, and the base name.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "guest/app/package_area.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::PackageArea;

namespace VAVODO_TEST_FILE {

// Reads a guest string up to its zero byte. The 512-character limit ends the loop if the text has
// no terminator.
std::string text_at(uint32_t a) {
    std::string s;
    for (uint8_t c; (c = rd8(a + static_cast<uint32_t>(s.size()))) != 0 && s.size() < 512;) s += static_cast<char>(c);
    return s;
}

// A package: tag, directory at `d` with `n` entries {type 800 + i, offset 16 + 4 i, key 70 + i}, padded to `size`.
std::vector<uint8_t> package(uint32_t n, uint32_t d = 8, uint32_t size = 0, uint8_t tag = 9) {
    // The file is never shorter than its directory: offset, 4 bytes of count and 12 for each
    // entry. Three entries at offset 8 need 8 + 4 + 36 = 48 bytes, and a larger `size` only adds
    // zeros.
    std::vector<uint8_t> f(std::max<size_t>(size, d + 4 + 12 * n), 0);
    // Stores a word low byte first. A word that would not fit whole is dropped, not cut.
    auto put = [&](size_t at, uint32_t v) {
        if (at + 4 <= f.size())
            for (int b = 0; b < 4; b++) f[at + b] = static_cast<uint8_t>(v >> (8 * b));
    };
    // The tag is a single byte and the directory offset is the word at 4, so bytes 1 to 3 stay
    // zero.
    f[0] = tag;
    put(4, d);
    put(d, n);
    for (uint32_t i = 0; i < n; i++) {
        put(d + 4 + 12 * i, 800 + i);
        put(d + 8 + 12 * i, 16 + 4 * i);
        put(d + 12 + 12 * i, 70 + i);
    }
    return f;
}

// The fakes stand in for the file routines, two memory pools, the hero query and the debug output.
// Most of them write to one log_, which lets a test check the order of allocations, opens and
// closes. The load routine itself runs for real on guest memory.
class AreaPackages : public GuestCodeTest {
protected:
    // File contents by full path. A path's presence here is what makes an open succeed.
    std::map<std::string, std::vector<uint8_t>> disk_;
    std::map<std::string, uint32_t> claimed_size_;  // a size the file system answers instead of the bytes'
    // The path of the latest open. Since the handle is 2 for every file, the size and read fakes
    // find their bytes through this, which works with one file open at a time.
    std::string open_;
    // next_block_ only moves forward and serves both pools, so no two allocations in a test get
    // the same address. free_bytes_ is a fixed answer that allocations do not reduce.
    uint32_t hero_ = 1, next_block_ = 0x02800000, free_bytes_ = 0x00400000;
    bool read_ok_ = true;
    std::vector<std::string> log_;
    std::vector<std::unique_ptr<FakeFn>> fakes_;

    // Keeps the fake alive until the fixture is destroyed. The returned reference stays valid when
    // the vector grows, because only the owning pointers move.
    FakeFn& fake(uint32_t address, uint32_t args, std::function<void(const FakeCall&)> body) {
        fakes_.push_back(std::make_unique<FakeFn>(address, 0));
        fakes_.back()->args(args).body(std::move(body));
        return *fakes_.back();
    }
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The four words are code addresses for heroes 1 to 4, in the order second, fourth, first,
        // third of the hero formats planted above them.
        ImagePlanter()
            .cstr(0x17BC1C, "%s.pk9")  // each format fits before the next text
            .cstr(0x17BC64, "h1\\%s.a")
            .cstr(0x17BC5C, "h2/%s.b")
            .cstr(0x17BC54, "%s_3.c")
            .cstr(0x17BC4C, "%s_4.d")
            .words(0x0D3DBC, {0xD3CDE, 0xD3CF3, 0xD3CD1, 0xD3CE6})
            .cstr(0x17BC24, "no hero %d")
            .cstr(0x17BBFC, "loading %s")
            .cstr(0x17BBCC, "entries %d of %d")
            .cstr(0x17BBA0, "size %d");
        // Logs the path even when the open fails, so a test can see which name was tried.
        fake(0xE70D0, 1, [this](const FakeCall& c) {
            open_ = text_at(c.arg(0));
            g_eax = disk_.count(open_) ? 2 : 0;
            log_.push_back("open " + open_);
        });
        // A claimed size takes precedence over the real one, which allows a 2 GB answer without
        // the bytes.
        fake(0xE70B0, 1, [this](const FakeCall& c) {
            g_eax = c.arg(0) == 2 ? (claimed_size_.count(open_) ? claimed_size_[open_] : static_cast<uint32_t>(disk_[open_].size())) : 0;
        });
        // Copies no more than the file holds, whatever length is asked for. With read_ok_ false
        // the bytes still arrive and only the result says failure, so the caller has to go by the
        // result.
        fake(0xE71A0, 3, [this](const FakeCall& c) {
            const std::vector<uint8_t>& f = disk_[open_];
            for (uint32_t i = 0; i < c.arg(2) && i < f.size(); i++) wr8(c.arg(1) + i, f[i]);
            g_eax = read_ok_ ? 1 : 0;
            log_.push_back("read " + std::to_string(c.arg(2)));
        });
        // The argument is a pointer to the handle, not the handle itself, hence the extra read.
        fake(0xE7170, 1, [this](const FakeCall& c) {
            log_.push_back("close " + std::to_string(rd32(c.arg(0))));
            g_eax = 1;
        });
        // A bump allocator: the block's address is returned, then the next one moves up by the
        // size rounded to 4096, so 512 bytes use 0x1000. A request of exactly 0xDEAD bytes is
        // answered with 0.
        auto block = [this](const char* pool) {
            return [this, pool](const FakeCall& c) {
                g_eax = c.arg(0) == 0xDEAD ? 0 : next_block_;
                next_block_ += (c.arg(0) + 0xFFF) & ~0xFFFu;
                log_.push_back(std::string(pool) + " " + std::to_string(c.arg(0)) + " align " + std::to_string(c.arg(1)));
            };
        };
        fake(0xE6BD0, 2, block("main"));
        fake(0xE6D30, 2, block("second"));
        fake(0xE6DB0, 0, [this](const FakeCall&) { g_eax = free_bytes_; });
        fake(0xE6DC0, 0, [this](const FakeCall&) { log_.push_back("pool lock"); });
        // Logged relative to 0x02800000, the address of the first block a test gets.
        fake(0xE6C90, 1, [this](const FakeCall& c) { log_.push_back("give back from " + std::to_string(c.arg(0) - 0x02800000)); });
        fake(0xD2310, 0, [this](const FakeCall&) { g_eax = hero_; });
        // Logs the format text unexpanded with the first value after it, as in "size %d | 48".
        fake(0xE3CA0, 3, [this](const FakeCall& c) {
            log_.push_back("debug " + text_at(c.arg(0)) + " | " + std::to_string(c.arg(1)));
        });
        fake(0xE78D0, 1, [this](const FakeCall& c) { log_.push_back("leave for " + text_at(c.arg(0))); });
    }
    // Runs the real load. The name is copied to a 64-byte guest block, so it may have at most 63
    // characters, and only al carries the result.
    uint32_t load(const std::string& name, uint32_t type) {
        const uint32_t n = heap(64);
        ImagePlanter().cstr(n, name.c_str());
        return GuestCall(0x000D3C00).args({n, type}).pops(0).result(Result::Al).run().eax & 0xFF;
    }
    // A word of the area's text table. The tests below read the entry count at 0, the file size at
    // 4, the buffer at 8 and the first entry's address at 12.
    static uint32_t table(uint32_t area, uint32_t field) { return rd32(area + PackageArea::kTable + field); }
};

// Type 2 gets 128 words, 512 bytes, then locks the pool and takes a fixed buffer of 2,300,000
// bytes. The cleared field starts at 0x77 so that its zero must come from the load.
TEST_F(AreaPackages, LoadByType) {
    disk_["menu.pk9"] = package(3);
    const uint32_t area = PackageArea::kSecond;
    wr32(area + PackageArea::kCleared, 0x77);
    ASSERT_EQ(load("menu", 2), 1u);
    EXPECT_EQ(text_at(area), "menu");
    EXPECT_EQ(text_at(area + 32), "menu");
    EXPECT_EQ(table(area, 0), 3u);
    EXPECT_EQ(table(area, 4), 48u);
    const uint32_t buffer = table(area, 8);
    // The entries start after the directory offset of 8 and the 4-byte count.
    EXPECT_EQ(table(area, 12), buffer + 12);
    EXPECT_EQ(rd32(area + PackageArea::kCapacity), 128u);
    EXPECT_EQ(rd32(area + PackageArea::kBufferSize), 2300000u);
    EXPECT_EQ(rd32(area + PackageArea::kCleared), 0u);
    EXPECT_EQ(rd8(area + PackageArea::kFromMainPool), 1u);
    EXPECT_EQ(log_[0], "main 512 align 4096");
    EXPECT_EQ(log_[1], "pool lock");
    EXPECT_EQ(log_[2], "main 2300000 align 4096");
    EXPECT_EQ(log_.back(), "debug size %d | 48");
    // The directory through the text table routines of kind 2.
    EXPECT_EQ(GuestCall(0x000D3A10).args({2}).pops(0).result(Result::Eax).run().eax, 3u);
    // The entry at index 2 has the data offset 16 + 4 * 2 = 24, and the routine returns the
    // address in the buffer, not the offset.
    EXPECT_EQ(GuestCall(0x000D3BB0).args({2, 2}).pops(0).result(Result::Regs).run().eax, buffer + 24);
}

// Types 0 and 3 use the same area. The second load has to replace the name, the count and the word
// table left by the first.
TEST_F(AreaPackages, SharedAreaReloadedAndRestGivenBack) {
    disk_["h1\\level.a"] = package(2);
    disk_["front.pk9"] = package(1);
    hero_ = 1;  // the table's first word: the case of the second format
    ImagePlanter().words(0x0D3DBC, {0xD3CDE, 0xD3CF3, 0xD3CD1, 0xD3CE6});
    disk_["h2/level.b"] = package(2);
    ASSERT_EQ(load("level", 0), 1u);
    const uint32_t area = PackageArea::kShared;
    EXPECT_EQ(text_at(area + 32), "level");
    // The pool's answer is fixed, so the 8192 bytes are subtracted by the load itself.
    EXPECT_EQ(rd32(area + PackageArea::kBufferSize), 0x00400000u - 8192);
    const uint32_t words0 = rd32(area + PackageArea::kWords);
    EXPECT_NE(std::find(log_.begin(), log_.end(), "open h2/level.b"), log_.end());
    // The rest goes back from the first byte after the file: the buffer's address plus the file's
    // size.
    EXPECT_NE(std::find(log_.begin(), log_.end(), "give back from " + std::to_string(table(area, 8) + table(area, 4) - 0x02800000)),
              log_.end());
    log_.clear();
    // Marks the last of the 6144 / 4 = 1536 words in the old table. If the second load kept that
    // table without clearing it, the 9 would still be there at the end.
    wr32(words0 + 4 * 1535, 9);
    ASSERT_EQ(load("front", 3), 1u);
    EXPECT_EQ(text_at(area), "front");
    EXPECT_EQ(table(area, 0), 1u);
    EXPECT_EQ(log_[0], "main 6144 align 4096");  // the word table again
    // The faked pool does not repeat an address, so a different one proves a new allocation.
    EXPECT_NE(rd32(area + PackageArea::kWords), words0);
    EXPECT_EQ(rd32(rd32(area + PackageArea::kWords) + 4 * 1535), 0u);
}

TEST_F(AreaPackages, HeroFormatsFollowTheTable) {
    const char* want[] = {"h2/lv.b", "lv_4.d", "h1\\lv.a", "lv_3.c"};
    for (uint32_t hero = 1; hero <= 4; hero++) {
        SCOPED_TRACE(hero);
        disk_.clear();
        // Only the expected path exists, so a wrong format makes the load fail as well as log
        // another name.
        disk_[want[hero - 1]] = package(1);
        hero_ = hero;
        log_.clear();
        EXPECT_EQ(load("lv", 0), 1u);
        // The open is the fourth line, after the three that the load logs first.
        EXPECT_EQ(log_[3], std::string("open ") + want[hero - 1]);
    }
}

// Both blocks come from the second pool: 256 bytes of words, which is 64 entries, and a fixed
// buffer of 870,400 bytes. The main-pool byte is therefore 0, where type 2 sets it to 1.
TEST_F(AreaPackages, StartupPackage) {
    disk_["boot.pk9"] = package(2);
    ASSERT_EQ(load("boot", 1), 1u);
    const uint32_t area = PackageArea::kStartup;
    EXPECT_EQ(rd8(0x4ACD34), 1u);
    EXPECT_EQ(rd8(area + PackageArea::kFromMainPool), 0u);
    EXPECT_EQ(rd32(area + PackageArea::kBufferSize), 870400u);
    EXPECT_EQ(log_[0], "second 256 align 4096");
    EXPECT_EQ(log_[1], "second 870400 align 4096");
    EXPECT_EQ(table(area, 0), 2u);
    // Matches on the start of the line, because the text that follows depends on the address.
    for (const std::string& l : log_) EXPECT_EQ(l.rfind("give back", 0), std::string::npos) << l;
}

// Each failure after the name is built asks to leave with the full file name, extension included.
// The size limit is exact: 2,300,000 bytes load and 2,300,001 do not.
TEST_F(AreaPackages, Failures) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t claimed;  // 0: the bytes' size
        bool read_ok, on_disk;
        uint32_t result;
        bool leaves;       // the game is asked to leave for the menu
        const char* line;  // the log line, or ""
    } cases[] = {
        {"2,300,000 bytes load as type 2", package(1, 8, 2300000), 0, true, true, 1, false, ""},
        {"one byte more fails the size test", package(1, 8, 2300001), 0, true, true, 0, true, ""},
        {"2 GB or more refused", package(1), 0x80000000u, true, true, 0, true, "[PKG] package p.pk9: 2147483648 bytes is too large"},
        {"no such file", package(1), 0, true, false, 0, true, ""},
        {"the read fails", package(1), 0, false, true, 0, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disk_.clear();
        claimed_size_.clear();
        if (c.on_disk) disk_["p.pk9"] = c.file;
        if (c.claimed) claimed_size_["p.pk9"] = c.claimed;
        read_ok_ = c.read_ok;
        log_.clear();
        // Refusal messages go to stderr, apart from the guest calls in log_, so both are examined.
        testing::internal::CaptureStderr();
        EXPECT_EQ(load("p", 2), c.result);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::find(log_.begin(), log_.end(), "leave for p.pk9") != log_.end(), c.leaves);
        if (*c.line) {
            EXPECT_NE(err.find(c.line), std::string::npos) << err;
        }
        // Every opened file is closed.
        size_t closes = 0;
        for (const std::string& l : log_) closes += l.rfind("close", 0) == 0;
        // A refused size or a failed read must still close the file once. A failed open has
        // nothing to close.
        EXPECT_EQ(closes, c.on_disk ? 1u : 0u);
    }
}

// A rejected directory does not fail the load: the result is 1 in every case, and the rejection
// shows as a count of 0. A reader of the table then finds no entries.
TEST_F(AreaPackages, DirectoryChecks) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t count;  // the table's count afterwards
        bool logged;
    };
    std::vector<uint8_t> data_outside = package(2);
    // Byte 28 is the low byte of entry 1's data offset: 8 to the directory, 4 for the count, 12
    // for entry 0 and 4 for entry 1's type. It changes the offset from 20 to 255 in a file of 36
    // bytes.
    data_outside[8 + 4 + 12 + 4] = 0xFF;  // entry 1's data offset 0xFF + ... past the 32 bytes
    std::vector<uint8_t> last_offset_at_end = package(2);
    last_offset_at_end[8 + 4 + 12 + 4] = 32;  // = the file's size: still inside
    // The capacity is the 128 words of type 2. The two cut files keep their directory words and
    // lose bytes at the end: three entries need 48 bytes and get 47, and the offset 0x1000 points
    // far beyond 24.
    const Case cases[] = {
        {"128 entries: the capacity", package(128), 128, false},
        {"129 entries: over the capacity", package(129), 0, true},
        {"count 0", package(0), 0, false},
        {"directory offset past the file", [] { auto f = package(1, 0x1000); f.resize(24); return f; }(), 0, true},
        {"entries run past the file", [] { auto f = package(3); f.resize(f.size() - 1); return f; }(), 0, true},
        {"an entry's data past the file", data_outside, 0, true},
        {"an entry's data at the file's end", last_offset_at_end, 2, false},
        {"not a package: tag 8", package(2, 8, 0, 8), 0, false},
    };
    // Collected over all cases, because the later refusals print nothing and a check inside the
    // loop would fail on them.
    std::string logged;  // one line a test: the first refusal's
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disk_["q.pk9"] = c.file;
        testing::internal::CaptureStderr();
        EXPECT_EQ(load("q", 2), 1u);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(table(PackageArea::kSecond, 0), c.count);
        if (c.logged) logged += err;
        if (!c.logged) {
            EXPECT_EQ(err.find("directory outside the file"), std::string::npos) << err;
        }
        // Asks the count routine too, so its answer has to agree with the word in the area.
        EXPECT_EQ(GuestCall(0x000D3A10).args({2}).pops(0).result(Result::Eax).run().eax, c.count);
    }
    EXPECT_NE(logged.find("[PKG] package q.pk9: directory outside the file"), std::string::npos) << logged;
}

TEST_F(AreaPackages, Refusals) {
    disk_["aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.pk9"] = package(1);
    disk_["x.a"] = package(1);
    disk_["h1\\x.a"] = package(1);
    // Every case answers 0, so the message and the log tell a refusal from a file that is simply
    // missing. An empty `line` means that the message is not checked.
    struct Case {
        const char* name;
        std::string package;
        uint32_t type, hero, result;
        const char* line;
    } cases[] = {
        {"load type 4", "x", 4, 1, 0, "load type 4 refused"},
        {"load type 3 is the last", "x", 3, 1, 0, ""},  // no such file: an ordinary failure
        {"a name of 31 bytes loads", std::string(31, 'a'), 2, 1, 0, "base name of 32 bytes or more"},
        {"a name of 32 bytes", std::string(32, 'a'), 2, 1, 0, "a name of 32 bytes or more refused"},
        {"hero 0", "x", 0, 0, 0, "no hero (0)"},
        {"hero 5", "x", 0, 5, 0, ""},  // the same line as hero 0, logged once
        {"hero 4 is the last", "x", 0, 4, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hero_ = c.hero;
        log_.clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(load(c.package, c.type), c.result);
        const std::string err = testing::internal::GetCapturedStderr();
        if (*c.line) {
            EXPECT_NE(err.find(c.line), std::string::npos) << err;
        }
        // These two refusals come before any faked routine is called, so nothing has been
        // allocated or opened.
        if (c.type == 4 || c.package.size() >= 32) {
            EXPECT_TRUE(log_.empty());
        }
    }
    // The base name of "aaa…" with the extension is 35 bytes: refused before
    // any read, and the 31-byte name is in the area.
    EXPECT_EQ(text_at(PackageArea::kSecond), std::string(31, 'a'));
    // The debug line is a guest call and is made on each load, unlike the stderr message, so a
    // second load with hero 0 still shows it.
    hero_ = 0;
    log_.clear();
    load("x", 0);
    EXPECT_NE(std::find(log_.begin(), log_.end(), "debug no hero %d | 0"), log_.end());
}

TEST_F(AreaPackages, SetUpAndBufferAlone) {
    const uint32_t area = heap(PackageArea::kBytes);
    // A fill value that makes untouched bytes recognisable: afterwards byte 1 and the main-pool
    // byte must still be 0xAB, while the first bytes of the two texts must be 0.
    for (uint32_t i = 0; i < PackageArea::kBytes; i++) wr8(area + i, 0xAB);
    // Type 7 is outside the four load types. The capacity is stored, but the word table pointer
    // becomes 0 and no pool is called.
    GuestCall(0x000D38E0).ecx(area).args({10, 7}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(area + PackageArea::kCapacity), 10u);
    EXPECT_EQ(rd32(area + PackageArea::kWords), 0u);
    EXPECT_EQ(rd8(area), 0u);
    EXPECT_EQ(rd8(area + 1), 0xABu);
    EXPECT_EQ(rd8(area + 32), 0u);
    EXPECT_EQ(rd8(area + PackageArea::kFromMainPool), 0xABu);
    EXPECT_TRUE(log_.empty());
    // A spent pool: no table, nothing zeroed at address 0 (page 0 would trap).
    testing::internal::CaptureStderr();
    GuestCall(0x000D38E0).ecx(area).args({0xDEAD / 4 + 0, 0}).pops(0).result(Result::None).run();
    (void)testing::internal::GetCapturedStderr();
    // Type 4 has no pool case in the table below. The requested size is stored all the same.
    GuestCall(0x000D3990).ecx(area).args({1234, 4}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd32(area + PackageArea::kBufferSize), 1234u);
    struct Case {
        uint32_t type;
        std::vector<std::string> calls;
    } cases[] = {{0, {"main 99 align 4096"}}, {1, {"second 99 align 4096"}}, {2, {"pool lock", "main 99 align 4096"}},
                 {3, {"main 99 align 4096"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        log_.clear();
        // Taken before the call, because the fake moves next_block_ on as it hands the block out.
        const uint32_t block = next_block_;
        EXPECT_EQ(GuestCall(0x000D3990).ecx(area).args({99, c.type}).pops(0).result(Result::Eax).run().eax, block);
        // The whole log is compared, so an extra pool call fails too. Type 1 alone uses the second
        // pool, and type 2 alone locks first.
        EXPECT_EQ(log_, c.calls);
        EXPECT_EQ(rd32(area + 72), block);
        EXPECT_EQ(rd32(area + PackageArea::kBufferSize), 99u);
    }
}

// The base name runs from after the last slash of either kind to the first dot, while the returned
// length runs to the end of the path. For "x\y/z.tar.gz" that gives "z" and 8. A dot in a
// directory name has no effect, and a path ending in a slash gives an empty name and 0.
TEST_F(AreaPackages, BaseName) {
    struct Case {
        const char* path;
        const char* base;
        uint32_t length;
    } cases[] = {{"d:\\a\\b\\name.ext", "name", 8}, {"a/b.c/name", "name", 4}, {"plain", "plain", 5},
                 {"x\\y/z.tar.gz", "z", 8}, {"dir\\", "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const uint32_t src = heap(64), dst = heap(64);
        ImagePlanter().cstr(src, c.path);
        // The routine takes its destination in edi and its source in eax, so edi is set directly
        // before the call.
        g_edi = dst;
        const GuestCallResult r = GuestCall(0x000D3860).eax(src).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, c.length);
        EXPECT_EQ(text_at(dst), c.base);
    }
}

}  // namespace
