// The game program's start-up, in the one order every later step relies on:
// the settings are in the environment before anything reads a switch, the log
// is open before the banner, the guest address space exists before any
// kernel, audio or USB service starts, and the kernel imports are bound
// before the first guest instruction runs.
#include "runtime/startup.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/apu.h"
#include "gpu/replay.h"
#include "input/ohci_controller.h"
#include "kernel/kernel_binding.h"
#include "kernel/path_mapping.h"
#include "platform/affinity.h"
#include "platform/process.h"
#include "platform/program_image.h"
#include "platform/settings_files.h"
#include "platform/system.h"
#include "runtime/address_space.h"
#include "runtime/diagnostics.h"
#include "runtime/dispatch.h"
#include "runtime/env.h"
#include "runtime/exit_notices.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/hook_word.h"
#include "runtime/profilers.h"
#include "runtime/settings.h"
#include "runtime/startup_failure.h"
#include "runtime/supported_release.h"
#include "runtime/xbe_check.h"

namespace {

const char kCaption[] = "Vavodo";
const char kImageBox[] = "Failed to load default.xbe.";
const char kLayoutFailed[] =
    "Failed to initialize Xbox memory layout.\nThe required virtual address range may be unavailable.";

// The program folder and the settings file in it (the file layer takes "\\"
// as a folder separator on every host).
void find_program_folder(const char* program_dir) {
    char path[sizeof g_exe_dir];
    if (program_dir) {
        snprintf(path, sizeof path, "%s", program_dir);
    } else if (plat_program_path(path, sizeof path)) {
        char* cut = strrchr(path, '\\');
        if (char* slash = strrchr(path, '/'); slash && (!cut || slash > cut)) cut = slash;
        if (cut)
            *cut = 0;
        else
            snprintf(path, sizeof path, ".");
    } else {
        // The program file's path is unknown: the current folder stands in.
        snprintf(path, sizeof path, ".");
    }
    snprintf(g_exe_dir, sizeof g_exe_dir, "%s", path);
    // A path that does not fit is left empty rather than cut, so that it names
    // no file instead of some other one.
    int n = snprintf(g_ini_path, sizeof g_ini_path, "%s%cmarrowgate_vavodo.ini", g_exe_dir, PLAT_PATH_SEP);
    if (n < 0 || static_cast<size_t>(n) >= sizeof g_ini_path) g_ini_path[0] = 0;
}

// What a user does about the game folder, for the setting that named it.
std::string what_to_do() {
    const std::string ini = g_ini_path[0] ? g_ini_path : "marrowgate_vavodo.ini";
    const std::string folder = mk_settings_game_folder();
    switch (mk_settings_game_folder_source()) {
    case game_folder_source::variable:
        return "The game folder is named by MARROWGATE_GAME_DIR: point it at the extracted disc (the folder holding "
               "default.xbe), or unset it.";
    case game_folder_source::settings_file:
        return "The game folder is named by game_dir in [Paths] of " + ini +
               ": point it at the extracted disc (the folder holding default.xbe), or clear it to use game_files "
               "beside the program.";
    case game_folder_source::beside_program:
        break;
    }
#ifdef _WIN32
    return "Run \"The Marrowgate Vavodoiled.exe\" and install from your disc image, or set game_dir in [Paths] of " +
           ini + " to the extracted disc folder.";
#else
    return "Extract the disc (every file and folder, default.xbe at the top) into " + folder +
           ", or set game_dir in [Paths] of " + ini + " to the folder that holds it.";
#endif
}

// What to do about a default.xbe that is there but damaged: a fresh copy, or
// the folder the setting names pointed at the disc.
std::string copy_again() {
    if (mk_settings_game_folder_source() != game_folder_source::beside_program) return what_to_do();
    return std::string("Copy default.xbe from the disc into ") + g_game_dir + " again.";
}

// Why the game cannot start and the one thing to do about it: in the log, on
// the terminal and in a message box (`box` in place of the reason and the
// advice when given).
void cannot_start(const std::string& reason, const std::string& advice, const std::string& box = {}) {
    const std::string line = "Cannot start: " + reason + (advice.empty() ? "" : " " + advice) + "\n";
    fputs(line.c_str(), stderr);
    plat_console_error(line.c_str());
    plat_message_box(kCaption, (box.empty() ? reason + (advice.empty() ? "" : "\n\n" + advice) : box).c_str());
}

// A default.xbe that cannot be loaded at all.
void cannot_load(const std::string& reason, const std::string& advice) {
    cannot_start(reason, advice, std::string(kImageBox) + "\n\n" + reason + (advice.empty() ? "" : "\n\n" + advice));
}

// Reads the whole image into one heap block. Null (with the reason said) when
// it cannot be opened, is empty, cannot be held or comes back short.
uint8_t* read_image(const char* path, size_t* size) {
    if (!path[0]) {
        // The folder's path left no room for the image's name.
        const std::string folder = mk_settings_game_folder();
        // Counted as given; a very long one is shown by its start only.
        constexpr size_t kShown = 1000;
        const std::string shown = folder.size() > kShown ? folder.substr(0, kShown) + "..." : folder;
        cannot_load("the game folder's path is too long (" + std::to_string(folder.size()) + " characters; at most " +
                         std::to_string(sizeof g_xbe_path - sizeof "/default.xbe") + "): " + shown,
                    "");
        return nullptr;
    }
    if (plat_folder_exists(path)) {
        cannot_load(std::string(path) + " is a folder, not the game's file.", "Put the disc's default.xbe in its place.");
        return nullptr;
    }
    FILE* f = plat_fopen_read(path);
    if (!f) {
        fprintf(stderr, "Cannot open XBE: %s\n", path);
        const std::string folder = g_game_dir;
        if (plat_folder_exists(g_game_dir))
            cannot_load("no default.xbe in the game folder " + folder + ".", what_to_do());
        else if (plat_file_exists(g_game_dir))
            cannot_load("the game folder " + folder + " is a file, not a folder.", what_to_do());
        else
            cannot_load("the game folder does not exist: " + folder + ".", what_to_do());
        return nullptr;
    }
    uint8_t* block = nullptr;
    long length = -1;
    if (fseek(f, 0, SEEK_END) == 0) length = ftell(f);
    if (length > 0 && fseek(f, 0, SEEK_SET) == 0) {
        block = static_cast<uint8_t*>(malloc(static_cast<size_t>(length)));
        if (block && fread(block, 1, static_cast<size_t>(length), f) != static_cast<size_t>(length)) {
            free(block);
            block = nullptr;
        }
    }
    fclose(f);
    if (block)
        *size = static_cast<size_t>(length);
    else
        cannot_load(std::string(path) + " is empty or cannot be read whole.", copy_again());
    return block;
}

template <typename Fn, typename... Args>
void call(Fn* fn, Args... args) {
    if (fn) fn(args...);
}

}  // namespace

void (*g_fps_init_hook)();

int runtime_refuse_arguments(int argc, const char* const* argv) {
    if (argc <= 1 || !argv) return 0;
    // Each argument as given, a long one cut, at most a few named.
    constexpr int kNamed = 4;
    constexpr size_t kShown = 60;
    std::string given;
    for (int i = 1; i < argc && i <= kNamed; i++) {
        const std::string arg = argv[i] ? argv[i] : "";
        given += std::string(i > 1 ? ", " : "") + "\"" + (arg.size() > kShown ? arg.substr(0, kShown) + "..." : arg) +
                 "\"";
    }
    if (argc - 1 > kNamed) given += " and " + std::to_string(argc - 1 - kNamed) + " more";
    // Said once: the message box writes its text to standard error too (the
    // terminal, nothing is redirected yet), so the one-line form that the
    // other refused starts print beside their box would say it twice.
    const std::string text = "Cannot start: this program takes no arguments, and was given " + given +
                             ".\n\nIts settings are in marrowgate_vavodo.ini beside it, written at its first start "
                             "without arguments, each explained there; each can also be given as an environment "
                             "variable.";
    plat_message_box(kCaption, text.c_str());
    fflush(nullptr);
    return 2;
}

void runtime_refuse_missing_game_file() {
    char name[300];
    if (!runtime_missing_game_file(name, sizeof name)) return;
    fflush(stdout);
    cannot_start("the game file " + std::string(name) + " is missing from " + g_game_dir + ".", what_to_do());
    fflush(nullptr);
    plat_exit_now(1);
}

runtime_services runtime_default_services() {
    runtime_services s{};
    s.setup_paths_and_log = marrowgate_setup_paths_and_log;
    s.symbols_init = plat_symbols_init;
    s.install_diagnostics = mk_diagnostics_install;
    s.apu_init = mcpx_apu_init_standalone;
    s.usb_init = xbox_OhciInit;
    s.kernel_init = xbox_kernel_init;
    s.path_init = xbox_path_init;
    s.kernel_bridge_init = xbox_kernel_bridge_init;
    s.watchdog_start = xbox_WatchdogStart;
    s.prof_start = prof_start;
    s.fps_init = vavodo_hook_get(g_fps_init_hook);
    s.entry_point = runtime_dispatch_entry;
    s.replay = nv2a_replay;
    s.kernel_shutdown = xbox_kernel_shutdown;
    return s;
}

void runtime_dispatch_entry() {
    vavodo_fn entry = vavodo_lookup(XBE_ENTRY_POINT_VA);
    if (!entry) {
        fprintf(stderr, "[BOOT] this program carries no translated entry point at 0x%08X; there is no game to run\n",
                XBE_ENTRY_POINT_VA);
        return;
    }
    entry();
}

int runtime_main(const runtime_services& services, const char* program_dir) {
    // The loader's thread start hook needs the program image's range; learn it
    // now, before any thread of the runtime starts.
    plat_program_image_info();
    plat_set_thread_start_hook(mk_tls_pin);

    find_program_folder(program_dir);
    call(services.setup_paths_and_log);
    if (const char* dump = marrowgate_texture_dump_dir()) printf("[TEXDUMP] saving textures to %s\n", dump);

    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
    printf("=== The Thornveil: The Marrowgate (Xbox, USA) - Static Vavodoilation ===\n");

    if (!mk_getenv("MK_NO_FLAT_DISPATCH")) vavodo_dispatch_init();

    printf("Loading XBE...\n");
    call(services.symbols_init);

    call(services.install_diagnostics);
    plat_thread_stack_guarantee(64 * 1024);
    std::signal(SIGABRT, mk_abort_handler);
    plat_set_console_ctrl_handler(mk_console_ctrl);

    size_t image_size = 0;
    uint8_t* image = read_image(g_xbe_path, &image_size);
    if (!image) return 1;

    printf("XBE loaded: %zu bytes\n", image_size);
    // A foreign or damaged file would otherwise be laid out as it comes and
    // run the translated game on garbage.
    if (const std::string wrong = xbe_check(image, image_size); !wrong.empty()) {
        cannot_start(std::string(g_xbe_path) + " is not the game's executable image: " + wrong + ".", copy_again());
        free(image);
        return 1;
    }
    // Another release of the game passes the checks above and lays out, and the
    // translated code then runs on data it was not made for.
    if (const std::string wrong = supported_release_check(image, image_size); !wrong.empty()) {
        const std::string reason = std::string(g_xbe_path) + " is not the release this program was translated from: " +
                                   wrong + ". " + kSupportedReleaseOnly;
        cannot_start(reason, what_to_do());
        free(image);
        return 1;
    }
    printf("Initializing Xbox memory layout...\n");
    if (!xbox_MemoryLayoutInit(image, image_size)) {
        cannot_start(std::string(g_xbe_path) +
                         " could not be laid out in memory (it is not the game's default.xbe, or the address range "
                         "it needs is taken).",
                     "", kLayoutFailed);
        free(image);
        return 1;
    }
    g_xbox_mem_offset = xbox_GetMemoryOffset();
    printf("Xbox memory mapped. Offset: 0x%llX\n", static_cast<unsigned long long>(g_xbox_mem_offset));

    if (const char* replay = mk_getenv("VAVODO_REPLAY")) {
        call(services.prof_start);
        return services.replay ? services.replay(replay) : 1;
    }

    if (mk_getenv("VAVODO_AC97_READY") && services.apu_init) {
        g_apu_state = services.apu_init(xbox_GetMemoryBase());
        fprintf(stderr, "[BOOT] emulated APU %s\n", g_apu_state ? "up" : "FAILED to initialise");
    }
    call(services.usb_init);

    printf("Initializing Xbox kernel replacement...\n");
    call(services.kernel_init);
    call(services.path_init, static_cast<const char*>(g_game_dir), static_cast<const char*>(g_save_dir));
    printf("Initializing kernel bridge...\n");
    call(services.kernel_bridge_init);

    g_esp = XBOX_INITIAL_ESP;
    printf("\n=== Initialization complete ===\n");
    printf("Entry point: 0x%08X\n", XBE_ENTRY_POINT_VA);
    printf("ESP: 0x%08X\n", g_esp);

    // Builds the flat table when MK_NO_FLAT_DISPATCH put it off; else returns at once.
    if (!vavodo_dispatch_init())
        fprintf(stderr, "[BOOT] flat dispatch unavailable; indirect calls will use the binary search\n");

    call(services.watchdog_start);

    printf("\nStarting game...\n");
    call(services.prof_start);
    call(services.fps_init);
    call(services.lang_init);
    fflush(stdout);

    call(services.entry_point);

    printf("\nGame returned. Cleaning up...\n");
    runtime_refuse_missing_game_file();
    mk_exit_notices_run();
    if (!mk_getenv("MK_EXIT_CLEANUP")) plat_exit_now(0);  // no thread is joined, no destructor runs
    call(services.kernel_shutdown);
    xbox_MemoryLayoutShutdown();
    free(image);
    return 0;
}
