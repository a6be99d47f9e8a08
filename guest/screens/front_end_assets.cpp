// The front-end asset load shared by the level-select and main-menu enters.
#include "guest/screens/front_end_assets.h"

#include "guest/screens/level_select.h"
#include "guest/script/case_rank.h"
#include "runtime/vavodo.h"

namespace screens {
namespace {

constexpr uint32_t kRoom = 0x0049F440, kRoomObjects = 0x0049F470;
constexpr uint32_t kRoomViews[] = {0x0049F4C0, 0x0049FBE0};
constexpr uint32_t kRoomOwner = 0x004A0338;
constexpr uint32_t kLoader = 0x004B8328;
constexpr uint32_t kAssetKind = 3, kRoomPlace = 8;

// The code picks the branch in load_asset. Depending on that branch, the value is a slot index, a
// word stored in the loaded object or a plain call argument.
struct Asset {
    uint32_t name, value, code;
};

// Holds the description by reference, so the caller's FrontEndAssetLoad must outlive the object;
// load_front_end_assets builds and runs it within one expression.
class Loader {
public:
    Loader(const FrontEndAssetLoad& load, uint32_t ra) : l_(load), ra_(ra) {}

    // The slots are cleared and the views and room set up before any entry is loaded, because
    // load_asset writes handles into those slots and registers objects with the room.
    void run() {
        vavodo_call(sub_000736D0, ra_);
        clear_slots();
        if (l_.once_view != 0) set_up_once();
        for (uint32_t view : kRoomViews) {
            g_ecx = view;
            vavodo_call_args(sub_000CAE90, ra_ + 3, {0, 0, 0});
        }
        g_ecx = kRoom;
        vavodo_call_args(sub_000CA6D0, ra_ + 4, {kRoomViews[1], kRoomPlace});
        if (l_.sets_room_owner) {
            g_ecx = kRoomOwner;
            vavodo_call_args(sub_000CB920, ra_ + 5, {kRoomViews[1]});
        }
        // count() is a guest call made again before every entry, so the loop follows the list's
        // current length.
        for (uint32_t i = 0; i < count(); i++) load_asset(asset(i));
        // Codes 906 and 907 match no branch in load_asset, so the first pass leaves them alone.
        // They are handled here once the other entries are loaded, with 906 passed on as 1 and 907
        // as 2.
        for (uint32_t i = 0; i < count(); i++) {
            const Asset a = asset(i);
            if (a.code == 906 || a.code == 907)
                vavodo_call_cdecl(sub_00073760, ra_ + 6, {a.name, a.value, a.code == 906 ? 1u : 2u});
        }
        // The flag is raised before the closing room call, so that call already sees it as 1.
        wr32(FrontEndAssetSlots::kLoaded, 1);
        g_ecx = kRoom;
        vavodo_call(sub_000CAB50, ra_ + 7);
    }

private:
    // The fill honours the guest's direction flag.
    static void clear_slots() {
        // The fill takes its operands from edi, ecx and eax, so the three are saved and put back.
        // With the direction flag clear, 118 words of 4 bytes from 0x004AB278 end at 0x004AB450,
        // just short of the loaded flag.
        const uint32_t edi = g_edi, ecx = g_ecx, eax = g_eax;
        g_edi = FrontEndAssetSlots::kTable;
        g_ecx = FrontEndAssetSlots::kCount;
        g_eax = 0;
        vavodo_rep_stos(4);
        g_edi = edi, g_ecx = ecx, g_eax = eax;
    }

    void set_up_once() {
        const uint32_t guard = rd32(l_.once_guard);
        if ((guard & 1) != 0) return;
        // Bit 0 is set before the set-up runs and the other bits of the word are kept, so a later
        // load returns above without registering the exit routine twice.
        wr32(l_.once_guard, guard | 1);
        g_ecx = l_.once_view;
        vavodo_call(sub_000CB060, ra_ + 1);
        vavodo_call_cdecl(sub_000FFECB, ra_ + 2, {l_.once_exit});
    }

    Asset asset(uint32_t i) {
        Asset a{};
        vavodo_call_cdecl(sub_000D3BB0, ra_ + 8, {i, kAssetKind});
        // Results come back in g_eax, which the next call overwrites, so each is copied out at
        // once.
        a.name = g_eax;
        vavodo_call_cdecl(sub_000D3B00, ra_ + 9, {i, kAssetKind});
        a.value = g_eax;
        vavodo_call_cdecl(sub_000D3B50, ra_ + 10, {i, kAssetKind});
        a.code = g_eax;
        return a;
    }

    uint32_t count() {
        vavodo_call_cdecl(sub_000D3A10, ra_ + 11, {kAssetKind});
        return g_eax;
    }

    // The loader object's slot called with the arguments; 0 when no function
    // answers there.
    uint32_t load(uint32_t slot, std::initializer_list<uint32_t> args) {
        vavodo_vcall_args(rd32(kLoader), slot, ra_ + 12, args);
        return g_eax;
    }

    // Writes the value into a loaded object's field unless the loader gave none.
    static void set_field(uint32_t object, uint32_t offset, const Asset& a) {
        if (object == 0) {
            VAVODO_LOG_ONCE("[LEVELSEL] asset code %u: the loader gave no object\n", a.code);
            return;
        }
        wr32(object + offset, a.value);
    }

    void register_object(const Asset& a, uint32_t object) {
        const uint32_t mark = g_esp;
        // The callee wants a four-byte result cell on the guest stack; its content is not read
        // here, and the stack goes back to the mark afterwards.
        const uint32_t out = vavodo_locals(4, 4);
        g_ecx = kRoomObjects;
        vavodo_call_args(sub_000CAD90, ra_ + 13, {a.code, a.value, object, out});
        vavodo_locals_release(mark);
    }

    void load_asset(const Asset& a) {
        const uint32_t code = a.code;
        if (code == 350 || code == 351 || code == 352) {
            if (code != 350) {
                vavodo_call(sub_000F0FA0, ra_ + 14);
                // Code 350 loads unconditionally, while 351 needs the answer 1 and 352 the answer
                // 2. The variants can therefore share one slot value, and an entry that does not
                // match leaves the slot as it was.
                if (g_eax != code - 350) return;
            }
            wr32(FrontEndAssetSlots::at(a.value), load(0x2C, {a.name, 0, 0}));
        } else if (code == 700) {
            g_ecx = l_.text_view;
            vavodo_call_args(sub_000CAE90, ra_ + 15, {0, 0, 0});
            g_ecx = LevelSelectProgress::kElementArray;
            vavodo_call_args(sub_000CB0B0, ra_ + 16, {a.name, l_.text_view});
        } else if (code == 800) {
            vavodo_call_cdecl(sub_0003F180, ra_ + 17, {a.value, a.name, 0});
        } else if (code == 905) {
            const uint32_t object = load(0x24, {a.name});
            set_field(object, 4, a);
            vavodo_call_cdecl(sub_00073720, ra_ + 18, {object, a.value});
        } else if (code == 1050) {
            const uint32_t object = load(0x14, {a.name});
            set_field(object, 4, a);
            register_object(a, object);
        } else if (code >= 1100 && code <= 1350) {
            // class_bytes is biased by the code: 1100 reads the byte at class_bytes + 1100. That
            // byte indexes the table of handler addresses, and case_rank turns the address found
            // into a case number.
            const uint32_t word = rd32(l_.class_cases + 4 * rd8(l_.class_bytes + code));
            const int32_t k = script::case_rank(l_.class_cases, 4, word, l_.code_begin, l_.class_cases, 4);
            if (k < 0) {
                // A negative rank means the address is not one of the cases handled below, so it
                // is called directly.
                vavodo_icall(word, ra_ + 19);
            } else if (k == 0 || k == 2) {
                const uint32_t object = load(k == 0 ? 0x18 : 0x1C, {a.name});
                set_field(object, 4, a);
                register_object(a, object);
            } else if (k == 1) {
                // This object takes its value at +8 and is registered as object + 4, so the value
                // lies 4 bytes past the registered address, as it does for ranks 0 and 2.
                const uint32_t object = load(0x2C, {a.name, a.value, 0});
                set_field(object, 8, a);
                register_object(a, object + 4);
            }
        }
    }

    const FrontEndAssetLoad& l_;
    const uint32_t ra_;
};

}  // namespace

void load_front_end_assets(const FrontEndAssetLoad& load, uint32_t ra) { Loader(load, ra).run(); }

}  // namespace screens
