// The camera commands: the parameter and switch families as tables over
// (handler, setter), on a camera object, a plain actor and no object; the
// switch to a named camera, the stack, the query and the director's bytes.
#include "command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// A command handler and the camera routine it has to end up calling.
struct SetterRow {
    uint32_t handler, setter;
};
const SetterRow kParameters[21] = {
    {0x000A2F70, 0x00061030}, {0x000A2FF0, 0x00061040}, {0x000A3070, 0x00061050}, {0x000A30F0, 0x00061060},
    {0x000A3170, 0x00061070}, {0x000A31F0, 0x00061080}, {0x000A3270, 0x00061090}, {0x000A32F0, 0x000610A0},
    {0x000A3370, 0x000610B0}, {0x000A33F0, 0x000610C0}, {0x000A3470, 0x000610D0}, {0x000A34F0, 0x000610E0},
    {0x000A3570, 0x000610F0}, {0x000A35F0, 0x00061100}, {0x000A3670, 0x00061110}, {0x000A36F0, 0x00061120},
    {0x000A3770, 0x00061130}, {0x000A37F0, 0x00061140}, {0x000A3870, 0x00061150}, {0x000A38F0, 0x00061160},
    {0x000A3970, 0x00061170},
};
const SetterRow kSwitches[4] = {{0x000A3B20, 0x00061180}, {0x000A3C50, 0x00061190}, {0x000A3CF0, 0x000611A0}, {0x000A3E80, 0x000611D0}};

// Three objects separate the camera check from the rest: cam has bit 0x8000 and others, cam2 that
// bit alone, and actor each lower bit but not that one. The director is reached through the global
// at 0x0043B164, and cam2 starts as the camera in use, so cam is free to be switched to.
class CameraCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        // The mode words are compared with strings in the image, so they have to be planted before
        // a command reads them.
        ImagePlanter().cstr(0x001745D0, "cut").cstr(0x001745D8, "blend").cstr(0x0017A938, "pan");
        camera_ = object("cam");
        wr32(camera_ + 0x124, 0x8000 | 0x11);
        other_ = object("cam2");
        wr32(other_ + 0x124, 0x8000);
        actor_ = object("actor");
        wr32(actor_ + 0x124, 0x7FFF);
        director_ = heap(0x200, 4);
        for (uint32_t k = 0; k < 0x200; k += 4) wr32(director_ + k, 0);
        wr32(0x0043B164, director_);
        // The current camera: the other camera object's embedded record.
        in_use(other_);
    }
    // The camera in use: `o`'s embedded record as the director's current.
    void in_use(uint32_t o) {
        // The director points at the record inside the object, at +0x3E0, and the record's +8
        // points back to the object. Both links are needed, as a command goes from the director to
        // the camera that owns the record.
        wr32(o + 0x3E0 + 8, o);
        wr32(director_ + 0x18, o + 0x3E0);
    }
    uint32_t camera_ = 0, other_ = 0, actor_ = 0, director_ = 0;
};

TEST_F(CameraCommands, ParameterAndSwitchFamilies) {
    struct Family {
        const SetterRow* rows;
        uint32_t count;
        float given;
        // Parameters pass the float's bits unchanged. Switches reduce it to 0 or 1 without
        // converting to an integer first, so 0.5 is on.
        uint32_t passed;
    } families[] = {{kParameters, 21, 2.5f, bits(2.5f)}, {kSwitches, 4, 0.5f, 1}};
    for (const Family& fam : families) {
        for (uint32_t i = 0; i < fam.count; i++) {
            FakeFn setter(fam.rows[i].setter, 4);
            setter.args(1);
            for (const char* name : {"cam", "actor", "nobody"}) {
                EXPECT_EQ(call(fam.rows[i].handler, {str(name), num(fam.given)}).eax, 0u);
            }
            // Three names are tried and one call is expected: cam passes, while the plain actor
            // and the unknown name are refused.
            ASSERT_EQ(setter.calls.size(), 1u) << std::hex << fam.rows[i].handler;
            EXPECT_EQ(setter.calls[0].ecx, camera_);
            EXPECT_EQ(setter.calls[0].args, std::vector<uint32_t>{fam.passed}) << std::hex << fam.rows[i].handler;
            // A failed check calls nothing.
            call(fam.rows[i].handler, {num(1), num(fam.given)});
            EXPECT_EQ(setter.calls.size(), 1u);
        }
    }
    // A switch at the no-number value is off.
    FakeFn setter(0x00061180, 4);
    setter.args(1);
    call(0x000A3B20, {str("cam"), num(-2.5f)});
    EXPECT_EQ(setter.calls.at(0).args, std::vector<uint32_t>{0});
}

TEST_F(CameraCommands, DirectorSwitches) {
    const struct {
        uint32_t handler, byte;
    } rows[] = {{0x000A3D90, 0x18A}, {0x000A3DE0, 0x18B}, {0x000A3E30, 0x18C}};
    for (const auto& r : rows) {
        // The 7 is neither result, so a byte that was not written cannot be taken for a right one.
        wr8(director_ + r.byte, 7);
        call(r.handler, {num(0.5f)});
        EXPECT_EQ(rd8(director_ + r.byte), 0u) << std::hex << r.handler;  // 0.5 converts to 0
        // These switches convert to an integer first, unlike the camera switches above: 0.5
        // becomes 0 and is off, while -2 is not zero and is stored as 1.
        call(r.handler, {num(-2.0f)});
        EXPECT_EQ(rd8(director_ + r.byte), 1u) << std::hex << r.handler;
        call(r.handler, {str("1")});
        EXPECT_EQ(rd8(director_ + r.byte), 1u) << std::hex << r.handler;
    }
    wr32(0x0043B164, 0);
    call(0x000A3D90, {num(0)});  // no director: nothing written anywhere
}

TEST_F(CameraCommands, SwitchToANamedCamera) {
    FakeFn mode(0x00060F50, 4), start(0x00068A60, 8);
    mode.args(1);
    start.args(2);
    struct Row {
        const char* word;
        uint32_t mode;
    } rows[] = {{"CUT", 1}, {"Blend", 0}, {"pAn", 2}, {"fade", 0}};
    for (const Row& r : rows) {
        mode.calls.clear();
        start.calls.clear();
        call(0x000A2E00, {str("cam"), str(r.word), num(1.75f), num(3.9f)});
        ASSERT_EQ(mode.calls.size(), 1u) << r.word;
        EXPECT_EQ(mode.calls[0].ecx, camera_);
        EXPECT_EQ(mode.calls[0].args, std::vector<uint32_t>{r.mode}) << r.word;
        EXPECT_EQ(rd32(camera_ + 0xEF8), bits(1.75f));
        ASSERT_EQ(start.calls.size(), 1u);
        EXPECT_EQ(start.calls[0].ecx, director_);
        // The last argument is cut to an integer, so 3.9 arrives as 3.
        EXPECT_EQ(start.calls[0].args, (std::vector<uint32_t>{camera_, 3}));
    }
    // Not a camera, already in use, or a current camera of type 18 or 20:
    // nothing.
    mode.calls.clear();
    call(0x000A2E00, {str("actor"), str("cut"), num(1), num(1)});
    in_use(camera_);
    // Cleared so that a blend time written by the refused switch would show.
    wr32(camera_ + 0xEF8, 0);
    call(0x000A2E00, {str("cam"), str("cut"), num(1), num(1)});
    EXPECT_EQ(rd32(camera_ + 0xEF8), 0u);
    in_use(other_);
    for (uint32_t type : {18u, 20u}) {
        // The type is the first word of the current camera's record, so it is the camera being
        // left, not the one named, that blocks the switch.
        wr32(other_ + 0x3E0, type);
        call(0x000A2E00, {str("cam"), str("cut"), num(1), num(1)});
    }
    EXPECT_TRUE(mode.calls.empty());
    // Type 19 lies between the two refused types and passes, so the check is for two values and
    // not for a range.
    wr32(other_ + 0x3E0, 19);
    call(0x000A2E00, {str("cam"), str("cut"), num(1), num(1)});
    EXPECT_EQ(mode.calls.size(), 1u);
}

TEST_F(CameraCommands, StackQueryAndValues) {
    FakeFn pop(0x00068D30, 12), values(0x000685E0, 0);
    pop.args(3);
    // Pop: only the first word gives mode 1.
    call(0x000A3A50, {str("Cut"), num(0.5f), num(2.7f)});
    call(0x000A3A50, {str("pan"), num(0.5f), num(2.7f)});
    ASSERT_EQ(pop.calls.size(), 2u);
    EXPECT_EQ(pop.calls[0].ecx, director_);
    // The word "Cut" gives mode 1, the time passes as float bits and 2.7 is cut to 2.
    EXPECT_EQ(pop.calls[0].args, (std::vector<uint32_t>{1, bits(0.5f), 2}));
    EXPECT_EQ(pop.calls[1].arg(0), 0u);
    call(0x000A39F0, {});
    EXPECT_EQ(values.calls.size(), 1u);
    // Push: nine pushes keep eight.
    wr32(0x00420740, 0);
    for (uint32_t k = 0; k < 9; k++) call(0x000A3A20, {});
    // The entries start at 0x00420720 and the count lies at 0x00420740, just 8 words later. A
    // ninth entry would overwrite the count itself, so the limit has to hold before the store.
    EXPECT_EQ(rd32(0x00420740), 8u);
    // What is pushed is the address of the camera's record, not of the object.
    EXPECT_EQ(rd32(0x00420720), other_ + 0x3E0);
    // Query: another camera 1.0, the one in use 0.0, no object 0.0, a
    // failed check 0.0, all with one result.
    const struct {
        Arg name;
        float result;
    } queries[] = {{str("cam"), 1.0f}, {str("cam2"), 0.0f}, {str("nobody"), 0.0f}, {str("actor"), 0.0f}, {num(1), 0.0f}};
    for (const auto& q : queries) {
        const Call c = call(0x000A3BC0, {q.name});
        // A result is pushed even when the check fails, so a script can rely on getting a number.
        EXPECT_EQ(c.eax, 1u);
        ASSERT_EQ(c.pushed.size(), 1u);
        EXPECT_EQ(c.pushed[0].number(), q.result) << q.name.text;
    }
}

}  // namespace
