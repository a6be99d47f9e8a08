/*
 * Draws and measures UTF-16 text with GDI for callers that hold their picture as plain 32-bit
 * pixels. Drawing copies the picture into a temporary DIB section, lets GDI write over it and
 * copies the whole of it back. Measuring sets up its font with the same arguments, so its sizes go
 * with what drawing produces. Nothing is kept between calls: each one creates and frees its own
 * GDI objects.
 */
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/window_canvas.h"

bool plat_draw_text(uint32_t* pixels, int width, int height, int left, int top, int right, int bottom,
                    const char16_t* text, const plat_text_style& style) {
    if (!pixels || width <= 0 || height <= 0 || !text) return false;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (!dc) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib || !bits) {
        if (dib) DeleteObject(dib);
        DeleteDC(dc);
        return false;
    }
    size_t bytes = static_cast<size_t>(width) * height * 4;
    memcpy(bits, pixels, bytes);
    HGDIOBJ old_bitmap = SelectObject(dc, dib);
    // A negative height asks for the character height in pixels, without the internal leading.
    HFONT font = CreateFontA(-style.px, 0, 0, 0, style.weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FF_ROMAN | VARIABLE_PITCH,
                             style.face ? style.face : "");
    HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    // COLORREF keeps red in the low byte, so 0xFF8000 becomes 0x000080FF.
    SetTextColor(dc, RGB((style.rgb >> 16) & 0xFF, (style.rgb >> 8) & 0xFF, style.rgb & 0xFF));
    RECT rect{left, top, right, bottom};
    DrawTextW(dc, reinterpret_cast<const wchar_t*>(text), -1, &rect, style.flags);
    // GDI may batch the drawing; without the flush the copy back could miss the text.
    GdiFlush();
    memcpy(pixels, bits, bytes);
    // A font or bitmap must not be deleted while a DC has it selected, so the old ones go back
    // first.
    if (old_font) SelectObject(dc, old_font);
    if (font) DeleteObject(font);
    SelectObject(dc, old_bitmap);
    DeleteObject(dib);
    DeleteDC(dc);
    return true;
}

// width and height must not be null: they are zeroed before any check and stay 0 on failure.
bool plat_measure_text(const char16_t* text, const plat_text_style& style, int* width, int* height) {
    *width = *height = 0;
    if (!text) return false;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (!dc) return false;
    HFONT font = CreateFontA(-style.px, 0, 0, 0, style.weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FF_ROMAN | VARIABLE_PITCH,
                             style.face ? style.face : "");
    HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    // Measures a single line; line breaks in the text add no height.
    const bool ok = GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(text),
                                          static_cast<int>(std::char_traits<char16_t>::length(text)), &size) != 0;
    if (old_font) SelectObject(dc, old_font);
    if (font) DeleteObject(font);
    DeleteDC(dc);
    if (!ok) return false;
    *width = size.cx;
    *height = size.cy;
    return true;
}
