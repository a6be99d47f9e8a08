// The upgrade and results pictures of an extra hero: copies of the game's
// "upgbigi.BFF", "upgradei.BFF" and "endlvl.BFF" whose picture texture shows
// his portrait and name plate (and, in "upgbigi.BFF", his 3D figure), built
// once per skin and input stamp into the hero cache. Game thread only.
#pragma once
#include <cstdint>

// The redirect's answer for one of the three front-end files (`basename`
// in any case): the copy's host path (valid until the next call), or null
// for the game's own file.
const char* upg_redirect(const char* path, const char* basename);

// Where the portrait of skins 0 to 6 comes from: a still of a front-end file
// (its name and type-350 key, the crop rectangle in its 640 x 448 picture),
// or, with no file, the face of the skin's texture (rows y0 to y1, x1 the
// face half's width).
struct UpgSource {
    const char* file;
    uint32_t key;
    int x0, y0, x1, y1;
};
constexpr int kUpgSkins = 7;
extern const UpgSource s_upg_src[kUpgSkins];

// The name plate of skins 0 to 6: the title's lettering (light) and its
// outline (dark), 8-bit masks of width x height bytes.
struct NameImage {
    const uint8_t* light;
    const uint8_t* dark;
    int width, height;
};
extern const NameImage s_name_img[kUpgSkins];

// The portrait painted into the picture's columns 0 to 279.
constexpr int kPortraitWidth = 280, kPortraitHeight = 256;

// The picture texture of a front-end file image: the data offset of the last
// type-350 entry under key 3 (the results file) or 0 (the upgrade files)
// when it is 512 x 256 and its 65664 bytes lie in the file, else -1.
int64_t upg_picture_at(const uint8_t* file, uint64_t length, int results);
// Paints skin `skin`'s (0 to 6) portrait and name plate into that picture in
// place, the portrait's sources read beside the file (`folder`, a console
// path); 1 done, 0 when the picture or the portrait's source is unusable.
int upg_paint(uint8_t* file, uint64_t length, int skin, int results, const char* folder);
// The painting itself, between the picture's decode and its encode: the
// portrait and the name plate over 512 x 256 pixels 0x00RRGGBB.
int upg_paint_picture(uint32_t* picture, int skin, const char* folder);
// The portrait of a still row from its front-end file's image (the crop of
// its 640 x 448 picture) and of a face row from its model file's image (the
// round face of its texture), into 280 x 256 pixels: 1, or 0 when the file
// holds no usable source (nothing read outside it).
int upg_still_portrait(const uint8_t* file, uint64_t length, int skin, uint32_t* portrait);
int upg_face_portrait(const uint8_t* file, uint64_t length, int skin, uint32_t* portrait);

// The skin whose results picture must show after a co-op level (-1 none).
extern int32_t s_endlvl_g;    // not per player
// The skin whose results picture was last handed out (-1 none).
extern int32_t s_end_loaded;  // not per player
// The results-picture patch's state, reset at every request for the file.
extern int32_t s_end_shown;   // not per player
extern int32_t s_end_mem;     // not per player

void upgrade_pictures_reset_for_tests();
