// Directory creation, removal and tree deletion, over the real kernel's
// folders and through a scripted tree of recording kernel services.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "xapi_disk_fixture.h"

using namespace vavodo_test;
namespace fs = std::filesystem;

namespace VAVODO_TEST_FILE {

// Drives three guest routines, directory creation, single removal and recursive tree deletion, by
// calling their fixed addresses through GuestCall. Some tests work on real folders under
// user_data() and check the outcome there, while others install SlotFake recorders over the kernel
// slots named here and check the arguments and return addresses of the calls. ScriptedTree goes
// further: its open, query, set and close fakes share maps keyed by handle, so an in-memory tree
// can be walked and the operations logged in order. A handle must come from the open fake, or be
// planted in paths, before the other fakes can name it.
enum : uint32_t {
    kCreate = 0x00170050, kOpen = 0x00170054, kSetInfo = 0x00170038, kQueryDir = 0x001700D4, kClose = 0x0016FFDC,
};

// Creation and removal answer 1 or 0 and leave the reason in the last error, whereas tree deletion
// answers with a status, zero for success. The pops value is four bytes for each argument, which
// the guest routine removes from the stack itself.
class Directories : public XapiDiskTest {
protected:
    uint32_t create(const std::string& path) {
        return GuestCall(0x000FEAC5).args({text(path), 0x0BADBAD0}).pops(8).result(Result::Eax).run().eax;
    }
    uint32_t remove(const std::string& path) {
        return GuestCall(0x000FEB31).args({text(path)}).pops(4).result(Result::Eax).run().eax;
    }
    uint32_t delete_tree(const std::string& path, uint32_t root) {
        return GuestCall(0x000FED3C).args({text(path), root}).pops(8).result(Result::Eax).run().eax;
    }
};

TEST_F(Directories, CreateMakesOneDirectoryAndFailsOnAnExistingOne) {
    EXPECT_EQ(create("U:\\made"), 1u);
    EXPECT_TRUE(fs::is_directory(user_data() / "made"));
    // Clearing the last error first makes sure the value read afterwards was set by this call and
    // not left by an earlier one.
    set_last_error(0);
    EXPECT_EQ(create("U:\\made"), 0u);
    EXPECT_EQ(last_error(), 183u) << "the kernel's collision status, mapped";
    set_last_error(0);
    EXPECT_EQ(create("U:\\missing\\below"), 0u);
    EXPECT_EQ(last_error(), 3u);
}

TEST_F(Directories, CreatePassesTheKernelItsRequest) {
    SlotFake make(kCreate, 36), close(kClose, 4);
    uint32_t root = 0, flags = 0;
    // The request structure is read inside the fake because it lives in guest memory the routine
    // may reuse once the kernel call returns. Its first word is the root handle, and the word at
    // offset 8 holds the flags.
    make.returns_eax(0).body([&](const FakeCall& call) {
        wr32(call.arg(0), 0x5151);
        root = rd32(call.arg(2));
        flags = rd32(call.arg(2) + 8);
    });
    EXPECT_EQ(create("U:\\x"), 1u);
    const FakeCall& call = make.calls.at(0);
    EXPECT_EQ(call.ra, 0x000FEB13u);
    EXPECT_EQ(call.arg(1), 0x00100001u);
    EXPECT_EQ(root, 0xFFFFFFFDu);
    EXPECT_EQ(flags, 0x40u);
    EXPECT_EQ(call.arg(4), 0u);
    EXPECT_EQ(call.arg(5), 0x80u);
    EXPECT_EQ(call.arg(6), 3u);
    EXPECT_EQ(call.arg(7), 2u) << "create only";
    EXPECT_EQ(call.arg(8), 0x4021u);
    EXPECT_EQ(close.calls.at(0).ra, 0x000FEB20u);
    // The handle closed must be the one the fake wrote through argument 0, which shows that the
    // routine takes it from that output slot.
    EXPECT_EQ(close.calls.at(0).arg(0), 0x5151u);
    make.returns_eax(0xC0000022);
    EXPECT_EQ(create("U:\\x"), 0u);
    EXPECT_EQ(last_error(), 5u);
    // The fake is still the one from the successful call, so a count of one means the second,
    // failing creation added no close.
    EXPECT_EQ(close.calls.size(), 1u) << "nothing to close after a failure";
    EXPECT_TRUE(called(0x000FEB2B, 0x000FA027));
}

TEST_F(Directories, RemoveDeletesAnEmptyDirectoryOnly) {
    fs::create_directories(user_data() / "full" / "inner");
    fs::create_directories(user_data() / "empty");
    EXPECT_EQ(remove("U:\\empty"), 1u);
    EXPECT_FALSE(fs::exists(user_data() / "empty"));
    set_last_error(0);
    EXPECT_EQ(remove("U:\\full"), 0u);
    // Only a nonzero error is required here. The checks that matter are that the call fails and
    // that the inner folder survives, so a removal never recurses.
    EXPECT_NE(last_error(), 0u);
    EXPECT_TRUE(fs::is_directory(user_data() / "full" / "inner"));
    set_last_error(0);
    EXPECT_EQ(remove("U:\\none"), 0u);
    EXPECT_EQ(last_error(), 2u);
}

TEST_F(Directories, RemoveAsksForTheDispositionInThePathSlot) {
    SlotFake open(kOpen, 24), set(kSetInfo, 20), close(kClose, 4);
    open.returns_eax(0).body([](const FakeCall& call) { wr32(call.arg(0), 0x6161); });
    uint8_t byte = 0;
    // The disposition byte is captured during the call, since it sits in the routine's own
    // argument slot and not in lasting storage. The failing status lets the test see what happens
    // after the open has succeeded.
    set.returns_eax(0xC0000101).body([&](const FakeCall& call) { byte = rd8(call.arg(2)); });
    EXPECT_EQ(remove("U:\\d"), 0u);
    EXPECT_EQ(open.calls.at(0).ra, 0x000FEB76u);
    EXPECT_EQ(open.calls[0].arg(1), 0x00110000u);
    EXPECT_EQ(open.calls[0].arg(4), 7u);
    EXPECT_EQ(open.calls[0].arg(5), 0x4021u);
    const FakeCall& s = set.calls.at(0);
    EXPECT_EQ(s.ra, 0x000FEB9Eu);
    EXPECT_EQ(s.arg(0), 0x6161u);
    // One four-byte argument ends at 0x0119FFF0, so it starts at 0x0119FFEC and its top byte is at
    // 0x0119FFEF. Overwriting it spoils the path pointer, so this can only be done once the open
    // has used the path.
    EXPECT_EQ(s.arg(2), 0x0119FFF0u - 4 + 3) << "the top byte of the path argument";
    EXPECT_EQ(byte, 1u);
    EXPECT_EQ(s.arg(3), 1u);
    EXPECT_EQ(s.arg(4), 13u);
    // The close is expected although the set-information call failed: the handle must be released
    // on that path too, before the routine reports 0.
    EXPECT_EQ(close.calls.at(0).ra, 0x000FEBA9u);
    EXPECT_TRUE(called(0x000FEBB8, 0x000FA027));
}

TEST_F(Directories, TreeDeletionEmptiesARealTree) {
    const fs::path t = user_data() / "tree";
    fs::create_directories(t / "a" / "b");
    fs::create_directories(t / "empty");
    write_all(t / "top.bin", "1");
    write_all(t / "a" / "mid.bin", "22");
    write_all(t / "a" / "b" / "deep.bin", "333");
    write_all(t / "a" / "locked.bin", "4");
    // Taking away every write permission makes this file the one that plain deletion could stumble
    // over, so the tree only disappears if such entries are handled too.
    fs::permissions(t / "a" / "locked.bin", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(delete_tree("U:\\tree", 0xFFFFFFFD), 0u);
    EXPECT_FALSE(fs::exists(t));
    EXPECT_TRUE(fs::is_directory(user_data()));
    // The tree is gone by now, so the open fails, and its status comes back unchanged as the
    // return value instead of going through the last error.
    EXPECT_EQ(delete_tree("U:\\tree", 0xFFFFFFFD), 0xC0000034u) << "the open's status";
}

// A scripted tree: handles by name, one entry per directory query, and every
// set-information call recorded.
class ScriptedTree : public Directories {
protected:
    struct Entry {
        std::string name;
        uint32_t attributes;
    };
    std::map<std::string, std::vector<Entry>> folders;  // by path, "" the root
    std::map<uint32_t, std::string> paths;              // by handle
    // Index of the next entry to hand out for each handle, so a parent's listing resumes where it
    // stopped after a child has been walked.
    std::map<uint32_t, size_t> cursor;
    std::vector<std::string> events;                    // "delete x", "attrs x 81", "close x"
    uint32_t attribute_status = 0, next_handle = 0x100;
    std::unique_ptr<SlotFake> open, query, set, close;

    // The base set-up runs before the fakes are installed, and TearDown releases them before the
    // base is torn down. Holding them by pointer is what allows that order.
    void SetUp() override {
        Directories::SetUp();
        open = std::make_unique<SlotFake>(kOpen, 24);
        query = std::make_unique<SlotFake>(kQueryDir, 40);
        set = std::make_unique<SlotFake>(kSetInfo, 20);
        close = std::make_unique<SlotFake>(kClose, 4);
        open->returns_eax(0);
        close->returns_eax(0);
        open->body([this](const FakeCall& call) {
            const uint32_t oa = call.arg(2);
            // The request's second word points to a counted string, whose text pointer is at
            // offset 4. A root handle already in paths makes this a child, so "sub" under ""
            // becomes "\sub"; an unknown root handle, such as 0, makes it the tree's root,
            // whatever its name.
            const std::string name = guest_text(rd32(rd32(oa + 4) + 4));
            const std::string path = paths.count(rd32(oa)) ? paths[rd32(oa)] + "\\" + name : "";
            paths[next_handle] = path;
            cursor[next_handle] = 0;
            wr32(call.arg(0), next_handle++);
        });
        query->body([this](const FakeCall& call) {
            const uint32_t h = call.arg(0), buffer = call.arg(5);
            if (call.arg(9)) cursor[h] = 0;
            // Indexing the map creates an empty list for a path that was not scripted, so such a
            // folder simply ends at its first query.
            std::vector<Entry>& list = folders[paths[h]];
            // At the end of the list the buffer is left alone. The previous entry's attributes
            // therefore stay in it, and the expected attribute values depend on that.
            if (cursor[h] >= list.size()) {
                g_eax = 0x80000006;
                return;
            }
            const Entry& e = list[cursor[h]++];
            wr32(buffer + 56, e.attributes);
            wr32(buffer + 60, static_cast<uint32_t>(e.name.size()));
            vavodo_copy_in(buffer + 64, e.name.data(), static_cast<uint32_t>(e.name.size()));
            wr8(buffer + 64 + e.name.size(), 'Z');  // the routine terminates the name itself
            g_eax = 0;
        });
        set->body([this](const FakeCall& call) {
            const std::string& p = paths[call.arg(0)];
            // Class 13 is the deletion request. Any other class is taken as an attribute change,
            // with the attribute word at offset 32 behind four 64-bit fields.
            if (call.arg(4) == 13) {
                events.push_back("delete " + p);
                g_eax = 0;
            } else {
                char hex[16];
                snprintf(hex, sizeof hex, "%x", rd32(call.arg(2) + 32));
                events.push_back("attrs " + p + " " + hex);
                EXPECT_EQ(call.arg(3), 40u);
                // Combining the four fields with OR gives zero only if each one is zero, so a
                // single check covers them all.
                EXPECT_EQ(rd64(call.arg(2)) | rd64(call.arg(2) + 8) | rd64(call.arg(2) + 16) | rd64(call.arg(2) + 24), 0u);
                g_eax = attribute_status;
            }
        });
        close->body([this](const FakeCall& call) { events.push_back("close " + paths[call.arg(0)]); });
    }
    void TearDown() override {
        open.reset();
        query.reset();
        set.reset();
        close.reset();
        Directories::TearDown();
    }
};

TEST_F(ScriptedTree, DeletesChildrenFirstAndTheRootLast) {
    folders[""] = {{"sub", 0x10}, {"ro", 0x21}};
    folders["\\sub"] = {{"f", 0x20}};
    EXPECT_EQ(delete_tree("\\??\\U:\\save\\", 0), 0u);
    // A plain file such as f, with 0x20, is deleted directly, while 0x21 has its lowest bit
    // cleared and 0x80 added, giving a0. The folders get an attribute change before deletion too,
    // taken from the shared buffer: the root uses the 0x21 left by ro. Its path is empty, hence
    // the two spaces in "attrs  a0".
    const std::vector<std::string> expected = {
        "delete \\sub\\f", "close \\sub\\f",
        "attrs \\sub a0",  "delete \\sub", "close \\sub",  // its last entry's word, 0x20, is still in the buffer
        "attrs \\ro a0",   "delete \\ro",  "close \\ro",
        "attrs  a0",       "delete ",      "close ",
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(open->calls.at(0).ra, 0x000FED84u);
    EXPECT_EQ(open->calls[0].arg(1), 0x00110101u);
    EXPECT_EQ(open->calls[0].arg(4), 3u);
    EXPECT_EQ(open->calls[0].arg(5), 0x4021u);
    EXPECT_EQ(open->calls.at(1).ra, 0x000FEC5Eu);
    EXPECT_EQ(open->calls[1].arg(1), 0x00110101u) << "a directory child";
    EXPECT_EQ(open->calls[1].arg(4), 7u);
    EXPECT_EQ(open->calls[1].arg(5), 0x4001u);
    EXPECT_EQ(open->calls.at(2).arg(1), 0x00110100u) << "a file child";
    EXPECT_EQ(open->calls[2].arg(5), 0x4040u);
    EXPECT_EQ(query->calls.at(0).ra, 0x000FEBEDu);
    EXPECT_EQ(query->calls[0].arg(6), 326u);
    EXPECT_EQ(query->calls[0].arg(7), 1u);
    EXPECT_EQ(query->calls[0].arg(8), 0u);
    EXPECT_EQ(query->calls[0].arg(9), 1u) << "the first query restarts";
    EXPECT_EQ(query->calls[1].arg(9), 1u) << "and so does the child's first";
    // This third query is the second one on sub, made after f was deleted, so it must continue the
    // listing and not restart it.
    EXPECT_EQ(query->calls[2].arg(9), 0u);
    // The same worker routine is entered from two places, once for the root and once for a child
    // directory.
    EXPECT_TRUE(called(0x000FED99, 0x000FEBBF));
    EXPECT_TRUE(called(0x000FEC71, 0x000FEBBF));
    EXPECT_TRUE(called(0x000FECA9, SlotFake::code_for(kSetInfo)));
    EXPECT_TRUE(called(0x000FECC8, SlotFake::code_for(kSetInfo)));
    EXPECT_TRUE(called(0x000FED1D, SlotFake::code_for(kSetInfo)));
    EXPECT_TRUE(called(0x000FED32, SlotFake::code_for(kSetInfo)));
    EXPECT_TRUE(called(0x000FECD3, SlotFake::code_for(kClose)));
    EXPECT_TRUE(called(0x000FEDA4, SlotFake::code_for(kClose)));
}

TEST_F(ScriptedTree, AFailedAttributeChangeStopsTheDeletion) {
    folders[""] = {{"ro", 0x01}, {"later", 0x20}};
    attribute_status = 0xC0000022;
    EXPECT_EQ(delete_tree("\\??\\U:\\save\\", 0), 0xC0000022u);
    // 0x01 becomes 0x80, the change is refused, and the walk unwinds. Both open handles are
    // closed, "later" is never reached and nothing is deleted.
    const std::vector<std::string> expected = {"attrs \\ro 80", "close \\ro", "close "};
    EXPECT_EQ(events, expected);
}

TEST_F(ScriptedTree, AnEmptyDirectoryTakesTheBuffersEarlierAttributes) {
    folders[""] = {};
    const uint32_t buffer = heap(326);
    // With every low bit set, the result shows which attributes survive: 0xFFFF becomes 0x31a6, so
    // bits outside that mask are dropped, including the lowest one.
    wr32(buffer + 56, 0xFFFF);
    paths[0x77] = "";
    EXPECT_EQ(GuestCall(0x000FEBBF).args({0x77, buffer}).pops(8).result(Result::Eax).run().eax, 0u);
    // No close appears because the worker was called directly with a planted handle; closing is
    // left to whoever opened it.
    const std::vector<std::string> expected = {"attrs  31a6", "delete "};
    EXPECT_EQ(events, expected);
}

TEST_F(ScriptedTree, OtherEndsOfTheListAreReturnedWithoutDeleting) {
    query->body([](const FakeCall&) { g_eax = 0xC0000022; });
    const uint32_t buffer = heap(326);
    paths[0x77] = "";
    EXPECT_EQ(GuestCall(0x000FEBBF).args({0x77, buffer}).pops(8).result(Result::Eax).run().eax, 0xC0000022u);
    EXPECT_TRUE(events.empty());
    query->body([](const FakeCall&) { g_eax = 0xC000000F; });
    EXPECT_EQ(GuestCall(0x000FEBBF).args({0x77, buffer}).pops(8).result(Result::Eax).run().eax, 0u);
    // Two events are the attribute change and the deletion, the same pair that follows an ordinary
    // end of the list.
    EXPECT_EQ(events.size(), 2u) << "no such file also deletes the directory";
}

}  // namespace
