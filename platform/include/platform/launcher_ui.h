// The launcher's user-interface layer: top-level windows with child controls,
// the message queue, system dialogs, message boxes and starting programs.
// The launcher's logic talks only to this interface; Windows has the real
// layer (windows, common controls, the file-open dialog, the shell's folder
// browser), Linux a headless one, and tests a fake of their own.
//
// Messages keep the Windows numbering, and WM_COMMAND carries the control id
// in the low word of wparam and the notification in the high word.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using lui_wnd = uintptr_t;  // 0: no window

enum : uint32_t {
    LUI_WM_DESTROY = 0x0002,
    LUI_WM_SIZE = 0x0005,
    LUI_WM_CLOSE = 0x0010,
    LUI_WM_QUIT = 0x0012,
    LUI_WM_KEYDOWN = 0x0100,
    LUI_WM_SYSKEYDOWN = 0x0104,
    LUI_WM_COMMAND = 0x0111,
    LUI_WM_LBUTTONDOWN = 0x0201,
    LUI_WM_RBUTTONDOWN = 0x0204,
    LUI_WM_MBUTTONDOWN = 0x0207,
    LUI_WM_XBUTTONDOWN = 0x020B,
    LUI_WM_APP = 0x8000,
};

// Notification codes in the high word of a WM_COMMAND wparam.
enum : uint32_t {
    LUI_BN_CLICKED = 0,
    LUI_CBN_SELCHANGE = 1,
};

// Command ids the system's dialog handling sends.
enum : int {
    LUI_IDOK = 1,
    LUI_IDCANCEL = 2,
    LUI_IDYES = 6,
    LUI_IDNO = 7,
};

inline uintptr_t lui_command_wparam(int id, uint32_t notification) {
    return (static_cast<uintptr_t>(notification & 0xFFFF) << 16) | static_cast<uint16_t>(id);
}

struct lui_msg {
    lui_wnd wnd = 0;
    uint32_t message = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
};

// A window procedure: true when it handled the message; false hands the
// message to the system's default handling (which destroys a window on
// WM_CLOSE).
using lui_proc = bool (*)(lui_wnd wnd, uint32_t message, uintptr_t wparam, intptr_t lparam);

enum class lui_frame {
    Main,    // caption, system menu and minimise box; not resizable
    Dialog,  // a modal-frame pop-up owned by another window
};

enum class lui_control {
    Static,
    Button,
    ComboBox,
    Progress,
};

// Control styles.
enum : uint32_t {
    LUI_TABSTOP = 1u << 0,
    LUI_CHECKBOX = 1u << 1,   // an automatic check box
    LUI_DEFAULT = 1u << 2,    // the default push button
    LUI_DROPDOWN = 1u << 3,   // a drop-down list with a scroll bar
    LUI_PICTURE = 1u << 4,    // a static that shows a picture stretched to its size
    LUI_NOPREFIX = 1u << 5,   // "&" shows as it is
    LUI_LEFTTEXT = 1u << 6,   // left-aligned button text
};

enum class lui_box {
    Warning,
    Information,
    Error,
    YesNo,  // a question with Yes and No; answers LUI_IDYES or LUI_IDNO
};

struct lui_rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// One display mode as the system lists it.
struct lui_mode {
    uint32_t width = 0, height = 0, bits = 0;
};

class LauncherUi {
public:
    virtual ~LauncherUi() = default;

    // Process set-up: DPI awareness, COM on this thread, the common controls.
    virtual void init() = 0;
    // The full path of the program file; empty when unknown.
    virtual std::u16string program_path() = 0;

    // The one font of every window: the system's message font, its face
    // replaced when `face` is not empty. Returns the line height (height plus
    // external leading).
    virtual int make_font(const std::u16string& face) = 0;
    // Width of a control's current text in the font.
    virtual int text_width(lui_wnd control) = 0;
    // Height of `text` drawn word-wrapped in the font at `width`.
    virtual int text_height(const std::u16string& text, int width) = 0;
    // Width of `text` on one line in the font.
    virtual int text_extent(const std::u16string& text) = 0;

    // A top-level window of the class `cls` (registered on first use with
    // `proc`, icon resource 1, the arrow cursor and the window colour). x or y
    // of kDefaultPos lets the system place it. Not shown yet.
    static constexpr int kDefaultPos = INT32_MIN;
    virtual lui_wnd create_window(const std::u16string& cls, lui_proc proc, lui_frame frame,
                                  const std::u16string& title, lui_wnd owner, int x, int y, int w, int h) = 0;
    // The window size that gives a client area of w by h with this frame.
    virtual void window_size_for_client(lui_frame frame, int* w, int* h) = 0;
    virtual lui_rect window_rect(lui_wnd wnd) = 0;
    // The desktop's work area.
    virtual lui_rect work_area() = 0;
    // Resizes without moving or changing the z-order.
    virtual void set_window_size(lui_wnd wnd, int w, int h) = 0;
    // A child control in the one font, right-to-left laid out when `rtl`.
    virtual lui_wnd create_control(lui_wnd parent, lui_control kind, const std::u16string& text, uint32_t style,
                                   int id, bool rtl, int x, int y, int w, int h) = 0;
    virtual void move(lui_wnd wnd, int x, int y, int w, int h) = 0;
    virtual void set_text(lui_wnd wnd, const std::u16string& text) = 0;
    virtual std::u16string text(lui_wnd wnd) = 0;
    virtual void enable(lui_wnd wnd, bool on) = 0;
    virtual bool enabled(lui_wnd wnd) = 0;
    // Shows or hides; a main window is shown the way the program was started.
    virtual void show(lui_wnd wnd, bool on) = 0;
    virtual void set_check(lui_wnd control, bool on) = 0;
    virtual bool checked(lui_wnd control) = 0;
    virtual void progress_range(lui_wnd control, int lo, int hi) = 0;
    virtual void progress_pos(lui_wnd control, int pos) = 0;
    virtual void combo_clear(lui_wnd control) = 0;
    // The new item's index, or -1 when it could not be added.
    virtual int combo_add(lui_wnd control, const std::u16string& text) = 0;
    virtual void combo_select(lui_wnd control, int index) = 0;
    // The selected index, or -1.
    virtual int combo_selection(lui_wnd control) = 0;
    // Gives a picture control the program's bitmap resource 2, else the BMP
    // file `bmp_file`. False when neither loads.
    virtual bool set_picture(lui_wnd control, const std::u16string& bmp_file) = 0;
    // Paints pending changes now.
    virtual void repaint(lui_wnd wnd) = 0;
    virtual void focus(lui_wnd wnd) = 0;
    virtual void to_foreground(lui_wnd wnd) = 0;
    // Destroys a window with its children and the windows it owns.
    virtual void destroy(lui_wnd wnd) = 0;

    // Posts a message to a window's queue; safe on any thread. False when it
    // could not be posted (the window is gone).
    virtual bool post(lui_wnd wnd, uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
    // The next message of this thread's queue (waits); false on the quit message.
    virtual bool get_message(lui_msg* msg) = 0;
    // Keyboard navigation of a dialog (Tab, Enter, Escape): true when it took
    // the message.
    virtual bool dialog_message(lui_wnd dialog, const lui_msg& msg) = 0;
    // Translates and dispatches a message to its window's procedure.
    virtual void dispatch(const lui_msg& msg) = 0;
    // Posts the quit message.
    virtual void quit(int code) = 0;

    // A message box; the button pressed (LUI_IDOK, LUI_IDYES, LUI_IDNO).
    virtual int message_box(lui_wnd owner, const std::u16string& caption, const std::u16string& text,
                            lui_box kind) = 0;
    // The open-file dialog for an existing file; filters are (label, pattern)
    // pairs. False when cancelled.
    virtual bool pick_file(lui_wnd owner, const std::vector<std::pair<std::u16string, std::u16string>>& filters,
                           std::u16string* path) = 0;
    // The shell's folder browser (file-system folders only). False when
    // cancelled or the choice has no file-system path.
    virtual bool pick_folder(lui_wnd owner, const std::u16string& title, std::u16string* path) = 0;
    // Starts a program from its command line in `folder`, handles not
    // inherited, without a console window when `no_window`; the handles are
    // closed at once. False when it could not be started.
    virtual bool start_process(const std::u16string& command_line, const std::u16string& folder,
                               bool no_window) = 0;
    // Opens a folder in the shell.
    virtual void open_folder(const std::u16string& folder) = 0;
    // The primary display's modes, index 0 on, at most `limit` of them.
    virtual std::vector<lui_mode> display_modes(int limit) = 0;
    // Runs `body` on a new detached thread. False when no thread could be made.
    virtual bool start_thread(std::function<void()> body) = 0;
};

// The host's layer (one per process).
LauncherUi& plat_launcher_ui();

// --- looking at a running launcher from outside (the window test) ----------

struct lui_probe_control {
    std::u16string cls;
    std::u16string text;
    int id = 0;
    bool visible = false;
    lui_rect rect;  // in screen coordinates
    // Measured in the launcher's font (the system's message font): the text
    // word-wrapped at the control's client width, and a combo box's widest item.
    int text_height = 0;
    int widest_item = 0;
};

struct lui_probe {
    std::u16string title;
    std::vector<lui_probe_control> controls;  // children in creation order
    int arrow_width = 0;                      // a combo box's drop-down button
    int width = 0, height = 0;                // the window's picture
    std::vector<uint8_t> bgra;                // width x height pixels, top row first
    int exit_code = -1;
};

// Starts `exe` in `folder` with `args`, waits (at most `timeout_ms`) for its
// visible top-level window of class `cls`, lists the window's children,
// captures its picture, closes it and waits for the program to end. False
// (with what was learnt so far) when a step failed; hosts without windows
// always answer false.
bool plat_launcher_probe(const std::u16string& exe, const std::u16string& folder, const std::u16string& args,
                         const std::u16string& cls, uint32_t timeout_ms, lui_probe* out);
