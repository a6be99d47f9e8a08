// The debug value tree and its menu. Game code publishes named values
// (toggles, floats, integers with optional value names, three-word values)
// under '/'-separated paths; each path part is a node of a fixed pool of 256.
// The menu shows the tree as an indented list that slides in and out, with
// folders that open and close and a pulsing highlight on the selection.
#include <cstring>

#include "runtime/vavodo.h"

namespace {

// Node fields (80 bytes).
const uint32_t kName = 0, kKind = 32, kValue = 36, kUsed = 60, kOpen = 61, kNext = 64, kPrevious = 68, kChild = 72,
               kParent = 76;
const uint32_t kNodeBytes = 80, kNameChars = 31, kNodeCount = 256;

// Tree and menu globals.
const uint32_t kPhase = 0x4D45E0, kNextLine = 0x4D45E4, kSlide = 0x4D45E8, kSelected = 0x4D45EC, kVisits = 0x4D45F0,
               kRoot = 0x4D45F8, kSelectedVisit = 0x4D4648, kNodes = 0x4D4650, kState = 0x4D9650;
enum : uint32_t { kClosed = 0, kOpening = 1, kOpenState = 2, kClosing = 3 };

// The frame length the animation uses: measured.frame_seconds.
const uint32_t kFrameSeconds = 0x4B8BC0;

// Image constants of the animation.
const uint32_t kSlideSpeed = 0x17C1C4, kSlideLimit = 0x17C1C0, kLowerBound = 0x18AC58, kPulseSpeed = 0x17C1B8,
               kPulsePeriod = 0x18AC38, kHalfPeriod = 0x18AC34, kSmoothing = 0x18AC50, kBrightnessFloor = 0x17C1BC,
               kColourScale = 0x170458;
// The colours '8' and '9' of the overlay's colour table.
const uint32_t kColour8 = 0x4CEA50 + 4 * '8', kColour9 = 0x4CEA50 + 4 * '9';

// Texts of the menu lines in the game image.
const uint32_t kLineEnd = 0x17C1C8, kLineStart = 0x17C1CC, kLineStartSelected = 0x17C1D0, kToggleOff = 0x17C1D4,
               kToggleOn = 0x17C1DC, kFloatFormat = 0x17C1E4, kIntegerFormat = 0x17C1EC, kTextFormat = 0x17C1F4,
               kClosedFolder = 0x17C1FC, kOpenFolder = 0x17C200;
const uint32_t kLastMenuLine = 80;

// The path buffer and the two line texts.
const uint32_t kTextBytes = 256;

uint32_t last_child(uint32_t parent) {
    uint32_t node = rd32(parent + kChild);
    for (uint32_t n = 0; node && rd32(node + kNext) && n < kNodeCount; n++) node = rd32(node + kNext);
    return node;
}

bool name_is(uint32_t node, uint32_t leaf) {
    for (uint32_t i = 0;; i++) {
        const uint8_t a = rd8(node + kName + i), b = rd8(leaf + i);
        if (a != b) return false;
        if (a == 0) return true;
        if (i == kNameChars) return false;  // the stored name ends here
    }
}

// The child of `parent` called `leaf`, or 0.
uint32_t find_child(uint32_t parent, uint32_t leaf) {
    uint32_t node = rd32(parent + kChild);
    for (uint32_t n = 0; node && n < kNodeCount; n++, node = rd32(node + kNext))
        if (name_is(node, leaf)) return node;
    return 0;
}

struct PathSplit {
    uint32_t parent;  // 0 when the folders could not be made
    uint32_t leaf;
};

// Splits `path` at its last '/' into the parent (found or created as a
// folder) and the leaf name, which then lies in `buffer` (256 bytes of the
// caller's guest locals). Paths are cut at 255 characters.
PathSplit split_path(uint32_t path, uint32_t buffer, uint32_t return_address) {
    uint32_t length = 0;
    uint32_t slash = ~0u;
    for (; length < kTextBytes - 1; length++) {
        const uint8_t c = rd8(path + length);
        if (c == 0) break;
        wr8(buffer + length, c);
        if (c == '/') slash = length;
    }
    wr8(buffer + length, 0);
    if (slash == ~0u) return {kRoot, path};
    wr8(buffer + slash, 0);
    vavodo_call_cdecl(sub_000E4870, return_address, {buffer, 0, 0, 0});
    return {g_eax, buffer + slash + 1};
}

// A byte of an ARGB word in guest memory (0 blue … 3 alpha).
void colour_byte(uint32_t colour, uint32_t byte, double value, uint32_t return_address) {
    vavodo_fpush(value);
    vavodo_call(sub_000FF7BC, return_address);
    wr8(colour + byte, static_cast<uint8_t>(g_eax));
}

// Publishes `words` value words under `path` with `kind` through a local
// block, as the wrappers do.
void publish(uint32_t kind, uint32_t words, uint32_t return_address) {
    const uint32_t path = vavodo_arg(0);
    uint32_t value[6];
    for (uint32_t i = 0; i < words; i++) value[i] = vavodo_arg(1 + i);
    const uint32_t mark = g_esp;
    const uint32_t block = vavodo_locals(4 * words, 4);
    for (uint32_t i = 0; i < words; i++) wr32(block + 4 * i, value[i]);
    vavodo_call_cdecl(sub_000E4870, return_address, {path, kind, block, 4 * words});
    vavodo_locals_release(mark);
    vavodo_ret();
}

}  // namespace

// Find or create (path, kind, value words or 0, size; the caller removes
// them): eax = the node. With all 256 nodes in use, or when the path's
// folders could not be made, eax = 0 and nothing is written.
void sub_000E4870() {
    const uint32_t path = vavodo_arg(0), kind = vavodo_arg(1), value = vavodo_arg(2), size = vavodo_arg(3);
    const uint32_t mark = g_esp;
    const uint32_t buffer = vavodo_locals(kTextBytes, 4);
    const PathSplit split = split_path(path, buffer, 0x000E4871);
    uint32_t node = 0;
    if (split.parent) node = find_child(split.parent, split.leaf);
    if (split.parent && !node) {
        for (uint32_t k = 0; k < kNodeCount && !node; k++)
            if (rd8(kNodes + kNodeBytes * k + kUsed) == 0) node = kNodes + kNodeBytes * k;
        if (!node) {
            VAVODO_LOG_ONCE("[DEBUGTREE] no free node\n");
        } else {
            wr8(node + kUsed, 1);
            uint32_t i = 0;
            for (; i < kNameChars; i++) {
                const uint8_t c = rd8(split.leaf + i);
                if (c == 0) break;
                wr8(node + kName + i, c);
            }
            for (; i <= kNameChars; i++) wr8(node + kName + i, 0);
            wr32(node + kKind, kind);
            if (value) {
                for (uint32_t b = 0; b < size; b++) wr8(node + kValue + b, rd8(value + b));
            }
            wr8(node + kOpen, 0);
            wr32(node + kNext, 0);
            wr32(node + kChild, 0);
            wr32(node + kParent, split.parent);
            const uint32_t last = last_child(split.parent);
            if (!last) {
                wr32(split.parent + kChild, node);
                wr32(node + kPrevious, 0);
            } else {
                wr32(last + kNext, node);
                wr32(node + kPrevious, last);
            }
        }
    }
    vavodo_locals_release(mark);
    g_eax = node;
    vavodo_ret();
}

// Find (path; the caller removes it): eax = the node or 0. The path's
// folders are found or created on the way.
void sub_000E4CA0() {
    const uint32_t path = vavodo_arg(0);
    const uint32_t mark = g_esp;
    const uint32_t buffer = vavodo_locals(kTextBytes, 4);
    const PathSplit split = split_path(path, buffer, 0x000E4CA1);
    const uint32_t node = split.parent ? find_child(split.parent, split.leaf) : 0;
    vavodo_locals_release(mark);
    g_eax = node;
    vavodo_ret();
}

// Publishing wrappers (path, value words...; the caller removes them):
// eax = the node.
void sub_000E4E00() {
    publish(3, 1, 0x000E4E01);  // a toggle: the address of its byte
}

void sub_000E4DC0() {
    publish(2, 4, 0x000E4DC1);  // a float: its address and three editing words
}

void sub_000E4D70() {
    publish(1, 6, 0x000E4D71);  // an integer: its address, editing words, a name table
}

void sub_000E4E20() {
    publish(4, 3, 0x000E4E21);  // three words
}

// Set (path, word; the caller removes them): the first value word of an
// existing node.
void sub_000E4E60() {
    const uint32_t path = vavodo_arg(0), word = vavodo_arg(1);
    vavodo_call_cdecl(sub_000E4CA0, 0x000E4E61, {path});
    if (g_eax) wr32(g_eax + kValue, word);
    vavodo_ret();
}

// Clear the tree and the menu.
void sub_000E47E0() {
    for (uint32_t a = kNodes; a < kNodes + kNodeBytes * kNodeCount; a += 4) wr32(a, 0);
    for (uint32_t a = kRoot; a < kRoot + kNodeBytes; a += 4) wr32(a, 0);
    for (uint32_t word : {kSelected, kVisits, kSelectedVisit, kPhase, kSlide, kState}) wr32(word, 0);
    vavodo_ret();
}

// Open or close the menu (a byte: nonzero opens; the caller removes it):
// al = the byte.
void sub_000E4820() {
    const uint8_t open = static_cast<uint8_t>(vavodo_arg(0));
    if (open == 0) {
        wr32(kState, kClosing);
    } else if (rd32(kState) != kOpenState) {
        wr32(kState, kOpening);
        wrf(kSlide, 0.0f);
    }
    vavodo_set_al(open);
    vavodo_ret();
}

// Is the menu active: eax = 1 unless closed, ecx = the state.
void sub_000E4860() {
    g_ecx = rd32(kState);
    g_eax = g_ecx != kClosed ? 1 : 0;
    vavodo_ret();
}

// Queue the menu lines of a node, its open children and its later siblings
// (node or 0, depth; the caller removes them). The guest formats the value
// text with an unbounded sprintf into 256 bytes: here it is bounded and cut.
// The two texts are released before the recursion, since the overlay has
// copied them: one pair of buffers at a time, whatever the depth.
void sub_000E4A70() {
    const uint32_t node = vavodo_arg(0), depth = vavodo_arg(1);
    if (node == 0) {
        vavodo_ret();
        return;
    }
    const bool selected = node == rd32(kSelected);
    if (selected) wr32(kSelectedVisit, rd32(kVisits));
    wr32(kVisits, rd32(kVisits) + 1);

    const uint32_t line = rd32(kNextLine);
    if (line != kLastMenuLine) {
        const uint32_t mark = g_esp;
        const uint32_t text = vavodo_locals(kTextBytes, 4);
        const uint32_t value_text = vavodo_locals(kTextBytes, 4);
        // The name, behind the folder mark when the node has children.
        uint32_t at = 0;
        if (rd32(node + kChild)) {
            const uint32_t mark_text = rd8(node + kOpen) ? kOpenFolder : kClosedFolder;
            for (uint8_t c; at < kTextBytes - 1 && (c = rd8(mark_text + at)) != 0; at++) wr8(text + at, c);
        }
        for (uint32_t i = 0; at < kTextBytes - 1; i++, at++) {
            const uint8_t c = rd8(node + kName + i);
            if (c == 0) break;
            wr8(text + at, c);
        }
        wr8(text + at, 0);

        const uint32_t value = rd32(node + kValue);
        wr8(value_text, 0);
        switch (rd32(node + kKind)) {
        case 3:
            vavodo_call_cdecl(sub_0010128D, 0x000E4A71,
                              {value_text, kTextBytes, kTextFormat, rd8(value) ? kToggleOn : kToggleOff});
            break;
        case 2: {
            const double v = rdf(value);
            uint64_t bits;
            std::memcpy(&bits, &v, 8);
            vavodo_call_cdecl(sub_0010128D, 0x000E4A72,
                              {value_text, kTextBytes, kFloatFormat, static_cast<uint32_t>(bits),
                               static_cast<uint32_t>(bits >> 32)});
            break;
        }
        case 1: {
            const uint32_t v = rd32(value);
            const uint32_t names = rd32(node + kValue + 16), entry_bytes = rd32(node + kValue + 20);
            if (names) {
                vavodo_call_cdecl(sub_0010128D, 0x000E4A73,
                                  {value_text, kTextBytes, kTextFormat, names + v * entry_bytes});
            } else {
                vavodo_call_cdecl(sub_0010128D, 0x000E4A74, {value_text, kTextBytes, kIntegerFormat, v});
            }
            break;
        }
        default: break;
        }
        // A cut text has no terminator of its own.
        wr8(value_text + kTextBytes - 1, 0);

        const uint32_t x = 40 + 25 * depth;
        vavodo_call(sub_000E4220, 0x000E4A75);
        const uint32_t y = g_eax * line;
        vavodo_call_cdecl(sub_000E4600, 0x000E4A76, {0, 0, selected ? kLineStartSelected : kLineStart});
        vavodo_call_cdecl(sub_000E4600, 0x000E4A77, {x, y, text});
        vavodo_call_cdecl(sub_000E4600, 0x000E4A78, {240 + 25 * depth, y, value_text});
        vavodo_call_cdecl(sub_000E4600, 0x000E4A79, {x, y, kLineEnd});
        wr32(kNextLine, line + 1);
        vavodo_locals_release(mark);
    }
    if (rd8(node + kOpen)) vavodo_call_cdecl(sub_000E4A70, 0x000E4A7A, {rd32(node + kChild), depth + 1});
    vavodo_call_cdecl(sub_000E4A70, 0x000E4A7B, {rd32(node + kNext), depth});
    vavodo_ret();
}

// Animate and draw the menu (an unused float; the caller removes it):
// the slide, the selection's pulse and its colours, then the lines through
// the overlay; eax = 1 while the menu is not closed.
void sub_000E4E80() {
    const uint32_t state = rd32(kState);
    if (state == kClosed) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const double dt = rdf(kFrameSeconds);
    const double speed = rdf(kSlideSpeed);
    if (state == kClosing) {
        const float slide = vavodo_f32(rdf(kSlide) - speed * dt);
        wrf(kSlide, slide);
        if (slide < rdf(kLowerBound)) {
            wrf(kSlide, 0.0f);
            wr32(kState, kClosed);
            g_eax = 0;
            vavodo_ret();
            return;
        }
    } else if (state == kOpening) {
        const float slide = vavodo_f32(rdf(kSlide) + speed * dt);
        wrf(kSlide, slide);
        if (slide > rdf(kSlideLimit)) {
            wr32(kSlide, rd32(kSlideLimit));
            wr32(kState, kOpenState);
        }
    }
    const uint32_t selected = rd32(kSelected);
    if (selected == 0 || selected == kRoot) wr32(kSelected, rd32(kRoot + kChild));

    // The pulse of the selection's brightness.
    const double period = rdf(kPulsePeriod), half = rdf(kHalfPeriod);
    float phase = vavodo_f32(rdf(kPhase) + static_cast<double>(rdf(kPulseSpeed)) * dt);
    if (phase > period) phase = 0.0f;
    wrf(kPhase, phase);
    const double w = phase < half ? 2.0 * phase : period - 2.0 * (phase - half);
    const double floor = rdf(kBrightnessFloor);
    const double brightness = floor + (period - floor) * ((static_cast<double>(rdf(kSmoothing)) - 2.0 * w) * w * w);
    const double scale = rdf(kColourScale), lower = rdf(kLowerBound);
    const double alpha = static_cast<double>(rdf(kSlide)) * scale;
    colour_byte(kColour9, 2, brightness * scale, 0x000E4E81);
    colour_byte(kColour9, 1, brightness * scale, 0x000E4E82);
    colour_byte(kColour9, 0, brightness * lower, 0x000E4E83);
    colour_byte(kColour9, 3, alpha, 0x000E4E84);
    wr8(kColour8 + 2, 0xFF);
    wr8(kColour8 + 1, 0xFF);
    colour_byte(kColour8, 3, alpha, 0x000E4E85);

    vavodo_call(sub_000E45C0, 0x000E4E86);
    wr32(kNextLine, 2);
    wr32(kVisits, 1);
    vavodo_call_cdecl(sub_000E4A70, 0x000E4E87, {rd32(kRoot + kChild), 0});
    vavodo_call(sub_000E4270, 0x000E4E88);
    g_eax = rd32(kState) != kClosed ? 1 : 0;
    vavodo_ret();
}
