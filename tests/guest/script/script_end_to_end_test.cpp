// A script image from a level file through the loader: relocated with the
// chunk's size noted, made current, its strings found by name and its
// numbers turned into its strings.
#include "guest/script/script_state.h"
#include "script_bench.h"

using namespace vavodo_test;
using namespace script;

namespace {

class ScriptEndToEnd : public ScriptBench {};

TEST_F(ScriptEndToEnd, LoadedImageAnswersByName) {
    ImagePlanter().cstr(0x0017AD80, "#%g");
    ScriptImageBuilder b(32, 8);
    const Ref spawn = b.string("spawn"), seven = b.string("#7");
    const uint32_t header = heap(b.relocatable_bytes(), 4);
    b.relocatable(header);

    script_image_extent(header, b.relocatable_bytes());
    EXPECT_EQ(GuestCall(0x0009F1A0).args({header}).pops(0).result(Result::Eax).run().eax, 0u);
    const uint32_t state = rd32(g_script_state);
    ASSERT_EQ(state, b.base());

    const uint32_t name = text("spawn");
    EXPECT_EQ(GuestCall(0x000B4940).args({state, name}).pops(0).result(Result::Eax).run().eax, b.at(spawn));
    const uint32_t v = number_value(7.0f);
    EXPECT_EQ(GuestCall(0x000B5000).args({state, v}).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(v + 4), b.at(seven));
    EXPECT_EQ(guest_text(rd32(v + 4) + ScriptString::kChars), "#7");
}

}  // namespace
