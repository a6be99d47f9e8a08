// The target that owns the precompiled kit header (cmake/area_folders.cmake).
