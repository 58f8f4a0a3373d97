/*
 * Loads the layout's table of PNG files into cairo surfaces that the object owns, and finds their
 * folder from the module's own path. A picture that fails to load leaves a null slot, which get()
 * passes on.
 */
#include "plugin/editor/pictures.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace quorvel {

void Pictures::load(const char* folder, int scale) {
  // Entries skipped below must read as null, not keep a picture from an earlier scale.
  clear();
  scale_ = scale;
  for (int i = 0; i < layout::kPictureCount; ++i) {
    const layout::PictureFile& file = layout::kPictureFiles[i];
    char path[4096];
    const int length = std::snprintf(path, sizeof path, "%s/%s%s.png", folder,
                                     file.name, scale == 2 ? "_2x" : "");
    if (length < 0 || length >= static_cast<int>(sizeof path)) continue;
    cairo_surface_t* surface = cairo_.imageSurfaceCreateFromPng(path);
    // cairo reports a failed read through the surface's status, not a null pointer, and even that
    // surface is destroyed.
    if (cairo_.surfaceStatus(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_.imageSurfaceGetWidth(surface) != file.width * scale ||
        cairo_.imageSurfaceGetHeight(surface) != file.height * scale) {
      cairo_.surfaceDestroy(surface);
      continue;
    }
    surfaces_[i] = surface;
  }
}

void Pictures::clear() {
  for (cairo_surface_t*& surface : surfaces_) {
    if (surface != nullptr) cairo_.surfaceDestroy(surface);
    surface = nullptr;
  }
}

cairo_surface_t* Pictures::get(layout::Picture picture) const {
  return picture >= 0 && picture < layout::kPictureCount ? surfaces_[picture]
                                                         : nullptr;
}

bool findResourcesFolder(char* folder, int size) {
  Dl_info info;
  // An address inside this module makes dladdr name its file, not the host's.
  if (dladdr(reinterpret_cast<void*>(&findResourcesFolder), &info) == 0 ||
      info.dli_fname == nullptr) {
    return false;
  }
  const int length = static_cast<int>(std::strlen(info.dli_fname));
  // "/Resources" and its terminator take 11 bytes, within the 16 kept spare.
  if (length + 16 > size) return false;
  std::memcpy(folder, info.dli_fname, length + 1);
  // Up from the module's file to its folder, then to Contents.
  for (int up = 0; up < 2; ++up) {
    char* slash = std::strrchr(folder, '/');
    if (slash == nullptr) return false;
    *slash = '\0';
  }
  std::strcat(folder, "/Resources");
  return true;
}

}  // namespace quorvel
