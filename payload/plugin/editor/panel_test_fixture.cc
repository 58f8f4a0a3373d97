/*
 * Renders the panel into an off-screen cairo surface and decodes the bundle's PNG files out of a
 * tar archive, so that tests can compare measured pixels with the layout table. Picture data goes
 * from the archive, read whole into memory, through a search by member name to cairo's PNG reader,
 * then to the code that finds tick marks and arrows in the pixels. The rest works on the layout
 * and parameter tables: looking up views, choosing values to test and checking text. Positions are
 * returned in device pixels, which are layout units times the scale.
 */
#include "plugin/editor/panel_test_fixture.h"

#include <cairo/cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/editor/stroke_font.h"

namespace quorvel {

using layout::kViews;
using layout::View;
using layout::ViewKind;

namespace {

// cairo's functions as the editor's table has them, from the linked library.
CairoFunctions linkedCairo() {
  CairoFunctions f;
  f.imageSurfaceCreate = &cairo_image_surface_create;
  f.imageSurfaceCreateFromPng = &cairo_image_surface_create_from_png;
  f.imageSurfaceGetWidth = &cairo_image_surface_get_width;
  f.imageSurfaceGetHeight = &cairo_image_surface_get_height;
  f.xcbSurfaceCreate = &cairo_xcb_surface_create;
  f.xcbSurfaceSetSize = &cairo_xcb_surface_set_size;
  f.surfaceCreateForRectangle = &cairo_surface_create_for_rectangle;
  f.surfaceStatus = &cairo_surface_status;
  f.surfaceFlush = &cairo_surface_flush;
  f.surfaceGetDevice = &cairo_surface_get_device;
  f.surfaceDestroy = &cairo_surface_destroy;
  f.deviceFinish = &cairo_device_finish;
  f.create = &cairo_create;
  f.destroy = &cairo_destroy;
  f.status = &cairo_status;
  f.save = &cairo_save;
  f.restore = &cairo_restore;
  f.translate = &cairo_translate;
  f.scale = &cairo_scale;
  f.rotate = &cairo_rotate;
  f.newPath = &cairo_new_path;
  f.moveTo = &cairo_move_to;
  f.lineTo = &cairo_line_to;
  f.arc = &cairo_arc;
  f.closePath = &cairo_close_path;
  f.rectangle = &cairo_rectangle;
  f.clip = &cairo_clip;
  f.fill = &cairo_fill;
  f.paint = &cairo_paint;
  f.stroke = &cairo_stroke;
  f.setSourceRgb = &cairo_set_source_rgb;
  f.setSourceSurface = &cairo_set_source_surface;
  f.getSource = &cairo_get_source;
  f.patternSetFilter = &cairo_pattern_set_filter;
  f.setOperator = &cairo_set_operator;
  f.setLineWidth = &cairo_set_line_width;
  f.setLineCap = &cairo_set_line_cap;
  f.setLineJoin = &cairo_set_line_join;
  return f;
}

}  // namespace

// Filled by a function call during static initialization, so a static object in another source
// file must not rely on it while it is itself being constructed.
const CairoFunctions kCairo = linkedCairo();

std::string upper(const char* text) {
  std::string s = text;
  for (char& c : s) {
    // Only ASCII letters change; the bytes of a multi-byte UTF-8 character lie outside this range
    // and pass through whole.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

Ink inkOf(const Panel& panel, int index) {
  const View& v = kViews[index];
  const FittedText shown = panel.valueText(index);
  const double ink = inkWidth(shown.text, shown.size);
  // The text is taken as centred in the view: a width of 60 with 40 of ink at scale 2 gives 20 and
  // 100. Text wider than its view gives a negative left.
  return {(v.width - ink) / 2 * panel.scale(),
          (v.width + ink) / 2 * panel.scale()};
}

std::pair<int, int> drawnColumns(const Panel& panel, int index) {
  const View& v = kViews[index];
  const int s = panel.scale();
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_RGB24, panel.width(), panel.height());
  cairo_t* cr = cairo_create(surface);
  Pictures none(kCairo);
  panel.draw(cr, none, {v.x * s, v.y * s, v.width * s, v.height * s});
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // The stride counts bytes, so it is applied before the cast to 32-bit pixels. The mask drops the
  // top byte, which RGB24 leaves undefined and which could make equal colours compare unequal.
  const auto at = [&](int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] &
           0xFFFFFF;
  };
  // The view's top left pixel stands for the background, so the result holds only while no text
  // reaches that corner.
  const std::uint32_t plain = at(v.x * s, v.y * s);
  int left = -1, right = -1;
  for (int x = 0; x < v.width * s; ++x) {
    for (int y = 0; y < v.height * s; ++y) {
      // One differing pixel is enough to count a column. The right column is inclusive: text in
      // columns 5 to 9 gives {5, 9}.
      if (at(v.x * s + x, v.y * s + y) == plain) continue;
      if (left < 0) left = x;
      right = x;
      break;
    }
  }
  cairo_surface_destroy(surface);
  return {left, right};
}

namespace {

// A member of the tar archive `archive`; empty when it has none.
std::string tarMember(const std::string& archive, const std::string& name) {
  for (std::size_t at = 0; at + 512 <= archive.size();) {
    const char* header = archive.data() + at;
    if (header[0] == '\0') break;
    // A name that fills its 100-byte field has no terminating zero, hence the bounded length.
    const std::string member(header, strnlen(header, 100));
    // The size is octal text in a 12-byte field; the copy into a string gives strtoul the
    // terminator that the field may lack.
    const std::size_t size = std::strtoul(
        std::string(header + 124, strnlen(header + 124, 12)).c_str(), nullptr,
        8);
    if (member == name) return archive.substr(at + 512, size);
    // Contents are padded to whole 512-byte blocks after the header block: a size of 700 takes
    // 1024, so the next header is 1536 bytes on.
    at += 512 + (size + 511) / 512 * 512;
  }
  return "";
}

std::string readArchive() {
  // If the archive cannot be opened the result is an empty string, in which tarMember then finds
  // nothing.
  std::ifstream in(QUORVEL_ARCHIVE, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

}  // namespace

bool writePictures(const std::string& folder) {
  static const std::string archive = readArchive();
  std::filesystem::create_directories(folder);
  for (int picture = 0; picture < layout::kPictureCount; ++picture) {
    for (const char* suffix : {"", "_2x"}) {
      const std::string name =
          std::string(layout::kPictureFiles[picture].name) + suffix + ".png";
      const std::string png =
          tarMember(archive, "./Contents/Resources/" + name);
      // Stops at the first picture missing from the archive; files already written stay in the
      // folder until removePictures is called.
      if (png.empty()) return false;
      std::ofstream out(folder + "/" + name, std::ios::binary);
      out << png;
      if (!out) return false;
    }
  }
  return true;
}

void removePictures(const std::string& folder) {
  // Deletes the folder with everything in it, whoever put it there; a folder that does not exist
  // is no error.
  std::filesystem::remove_all(folder);
}

PictureImage pictureImage(layout::Picture picture, int scale) {
  static const std::string archive = readArchive();
  const std::string png =
      tarMember(archive, std::string("./Contents/Resources/") +
                             layout::kPictureFiles[picture].name +
                             (scale == 2 ? "_2x" : "") + ".png");
  struct Reading {
    const std::string& data;
    std::size_t at;
  } reading{png, 0};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* out, unsigned int length) {
        auto* r = static_cast<Reading*>(closure);
        // cairo expects exactly the length it asks for, so a short remainder is an error. An empty
        // string, for a member not found, fails at the first read and leaves the image 0 by 0.
        if (r->at + length > r->data.size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(out, r->data.data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reading);
  PictureImage image;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface);
    image.width = cairo_image_surface_get_width(surface);
    image.height = cairo_image_surface_get_height(surface);
    const bool opaque =
        cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < image.height; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(data + y * stride);
      for (int x = 0; x < image.width; ++x) {
        // RGB24 pixels have no defined alpha, so it is set to 255 here and at() reports them as
        // opaque.
        image.pixels.push_back(opaque ? row[x] | 0xFF000000u : row[x]);
      }
    }
  }
  cairo_surface_destroy(surface);
  return image;
}

std::vector<double> tickRows(int scale) {
  const PictureImage picture = pictureImage(layout::kMeterScale, scale);
  std::vector<double> rows;
  double weight = 0, sum = 0;
  // Runs one row past the picture, with alpha 0, to close a run that touches the bottom edge. For
  // an empty picture that is the only row, and no pixel is read.
  for (int y = 0; y <= picture.height; ++y) {
    const unsigned alpha =
        y == picture.height ? 0 : picture.at(picture.width - 1, y);
    if (alpha > 0) {
      weight += alpha;
      // Rows are weighted by alpha at their centres: alpha 255 in row 10 and 85 in row 11 give
      // 10.75.
      sum += alpha * (y + 0.5);
    } else if (weight > 0) {
      rows.push_back(sum / weight);
      weight = sum = 0;
    }
  }
  return rows;
}

std::pair<int, int> drawnArrows(const View& v, int scale) {
  PictureImage picture;
  int left = 0, top = 0;
  std::function<bool(int, int)> inked;
  if (v.pictures[1] != layout::kNoPicture) {
    picture = pictureImage(v.pictures[1], scale);
    inked = [&](int x, int y) { return picture.at(x, y) > 0; };
  } else {
    // There is no break, so when several picture views enclose this one the last in the table is
    // used.
    for (const View& under : kViews) {
      if (under.kind == ViewKind::kPicture && under.x <= v.x &&
          under.y <= v.y && under.x + under.width >= v.x + v.width &&
          under.y + under.height >= v.y + v.height) {
        picture = pictureImage(under.pictures[0], scale);
        left = (v.x - under.x) * scale;
        top = (v.y - under.y) * scale;
      }
    }
    inked = [&](int x, int y) {
      const std::uint32_t p = picture.pixel(left + x, top + y);
      // In 0xFF804020 red is 128 and blue 32, so the pixel counts as arrow.
      return (p >> 16 & 255) > (p & 255);
    };
  }
  const int width = v.width * scale;
  const int height = v.height * scale;
  // Keeps the scan inside the pixel vector. It also catches a picture that was not found or read,
  // giving the same answer as a view with no arrows.
  if (picture.width < left + width || picture.height < top + height) {
    return {0, width};
  }
  int leftEnd = 0, rightStart = width;
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      if (!inked(x, y)) continue;
      // The left end is one past the last inked column, the right start is the first inked one: in
      // a width of 40, ink in 3 to 9 and 30 to 36 gives {10, 30}.
      if (x < width / 2) leftEnd = std::max(leftEnd, x + 1);
      if (x >= width / 2) rightStart = std::min(rightStart, x);
    }
  }
  return {leftEnd, rightStart};
}

bool showsText(const View& v) {
  return v.kind == ViewKind::kValue || v.kind == ViewKind::kStepper;
}

std::vector<double> valuesToTry(int id) {
  const int steps = quorvel::stepCount(id);
  const Param& p = param(id);
  // Counts the steps the text can show: a range of 100 with no decimals gives 100, so 101 values;
  // a range of 50 with one decimal gives 500, over the limit, and falls back to 100 steps.
  const double shown = (p.max - p.min) * std::pow(10.0, p.decimals);
  std::vector<double> values;
  const int count = steps > 0      ? steps
                    : shown <= 400 ? static_cast<int>(std::lround(shown))
                                   : 100;
  for (int i = 0; i <= count; ++i) {
    values.push_back(static_cast<double>(i) / count);
  }
  return values;
}

bool wellFormed(const char* text) {
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
       *c != 0;) {
    const int count = *c < 0x80 ? 1 : *c >= 0xF0 ? 4 : *c >= 0xE0 ? 3 : 2;
    // A continuation byte cannot start a character, though the line above would have counted it as
    // a lead of two.
    if ((*c & 0xC0) == 0x80) return false;
    for (int i = 1; i < count; ++i) {
      // The terminating zero fails this test too, so a character cut at the end returns false
      // before anything past the string is read.
      if ((c[i] & 0xC0) != 0x80) return false;
    }
    c += count;
  }
  return true;
}

int viewOf(ViewKind kind, int id) {
  for (int i = 0; i < layout::kViewCount; ++i) {
    if (kViews[i].kind == kind && kViews[i].parameter == id) return i;
  }
  return -1;
}

int labelSaying(const char* text) {
  for (int i = 0; i < layout::kViewCount; ++i) {
    // The kind is tested first, so strcmp only sees the text of labels. The first match wins.
    if (kViews[i].kind == ViewKind::kLabel &&
        std::strcmp(kViews[i].text, text) == 0) {
      return i;
    }
  }
  return -1;
}

}  // namespace quorvel
