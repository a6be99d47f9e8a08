#include <windows.h>

#include "platform/window_native.h"

namespace {

plat_window_handler s_handler;
const char kClass[] = "KelvaneFramebuffer";

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    intptr_t result = 0;
    if (s_handler && s_handler(msg, wparam, lparam, &result)) return result;
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}

BITMAPINFO top_down(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace

uintptr_t plat_native_window_create(const char* title, int width, int height, plat_window_handler handler) {
    s_handler = handler;
    WNDCLASSA wc{};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);  // an existing class is fine
    RECT r{0, 0, width, height};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hwnd = CreateWindowExA(0, kClass, title, WS_VISIBLE | WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    return reinterpret_cast<uintptr_t>(hwnd);
}

void plat_native_window_pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

bool plat_native_window_post(uintptr_t window, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    return PostMessageA(reinterpret_cast<HWND>(window), msg, wparam, lparam) != 0;
}

void plat_native_window_blit(uintptr_t window, const uint32_t* picture) {
    HWND hwnd = reinterpret_cast<HWND>(window);
    RECT client;
    if (!GetClientRect(hwnd, &client)) return;
    HDC dc = GetDC(hwnd);
    if (!dc) return;
    BITMAPINFO info = top_down(640, 480);
    SetStretchBltMode(dc, HALFTONE);
    StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, 640, 480, picture, &info, DIB_RGB_COLORS, SRCCOPY);
    GdiFlush();
    ReleaseDC(hwnd, dc);
}

void plat_native_window_overlay(uintptr_t window, const uint32_t* pixels, int width, int height, int x, int y) {
    HWND hwnd = reinterpret_cast<HWND>(window);
    HDC dc = GetDC(hwnd);
    if (!dc) return;
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO info = top_down(width, height);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib && bits) {
        // AlphaBlend takes premultiplied colours.
        auto* out = static_cast<uint32_t*>(bits);
        for (int i = 0; i < width * height; i++) {
            uint32_t p = pixels[i], a = p >> 24;
            uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
            out[i] = a << 24 | r << 16 | g << 8 | b;
        }
        HGDIOBJ old = SelectObject(mem, dib);
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        GdiAlphaBlend(dc, x, y, width, height, mem, 0, 0, width, height, blend);
        SelectObject(mem, old);
    }
    if (dib) DeleteObject(dib);
    DeleteDC(mem);
    GdiFlush();
    ReleaseDC(hwnd, dc);
}

bool plat_native_window_capture(uintptr_t window, std::vector<uint32_t>* pixels, int* width, int* height) {
    HWND hwnd = reinterpret_cast<HWND>(window);
    RECT client;
    if (!GetClientRect(hwnd, &client) || client.right <= 0 || client.bottom <= 0) return false;
    int w = client.right, h = client.bottom;
    HDC dc = GetDC(hwnd);
    if (!dc) return false;
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO info = top_down(w, h);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (dib && bits) {
        HGDIOBJ old = SelectObject(mem, dib);
        ok = BitBlt(mem, 0, 0, w, h, dc, 0, 0, SRCCOPY) != 0;
        GdiFlush();
        if (ok) {
            auto* src = static_cast<const uint32_t*>(bits);
            pixels->assign(src, src + static_cast<size_t>(w) * h);
            *width = w;
            *height = h;
        }
        SelectObject(mem, old);
    }
    if (dib) DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(hwnd, dc);
    return ok;
}

void plat_native_window_destroy(uintptr_t window) {
    DestroyWindow(reinterpret_cast<HWND>(window));
}
