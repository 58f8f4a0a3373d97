// What the editor draws: the panel editor.uidesc describes, its pictures
// at each scale, plain shapes where pictures are missing, the meter while
// audio plays, and a screenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "editor_fixture.h"

namespace {

namespace fs = std::filesystem;

// Checks the description against two outside sources: the controller's own parameter list, and the
// picture files unpacked from the bundle. Every mismatch in name, id or size is reported with the
// view or path it belongs to.
TEST_F(EditorTest, UidescNamesOnlyTheParametersWithTheirIdsAndItsPictures) {
  const std::string uidesc = bundleMember("./Contents/Resources/editor.uidesc");
  std::map<std::string, int> tags;
  for (const Element& tag : elements(uidesc, "control-tag")) {
    tags[tag.at("name")] = std::stoi(tag.at("tag"));
  }
  // Every parameter the controller lists, by id (an id may be kept free,
  // so ids and indices differ).
  std::map<int, std::string> titles;
  for (int index = 0; index < controller_->getParameterCount(); ++index) {
    vst3::ParameterInfo info{};
    ASSERT_EQ(controller_->getParameterInfo(index, info), vst3::kResultOk)
        << index;
    titles[static_cast<int>(info.id)] = narrow(info.title);
  }
  // Equal counts, together with the loop below, make the match one to one: names are distinct
  // keys, and each must be the title of its id, so no two tags can share an id and no parameter is
  // left without a tag.
  EXPECT_EQ(tags.size(), titles.size());
  for (const auto& [name, id] : tags) {
    ASSERT_TRUE(titles.count(id)) << name << ": no parameter has id " << id;
    EXPECT_EQ(titles[id], name) << "tag " << id;
  }

  std::map<std::string, std::string> bitmaps;
  for (const Element& b : elements(uidesc, "bitmap")) {
    bitmaps[b.at("name")] = b.at("path");
  }
  // A fixed count: adding or removing a picture in the description means changing this number too.
  EXPECT_EQ(bitmaps.size(), 17u);
  // Counted as used from the start, so the last check does not need a view to name it.
  std::set<std::string> used = {"background"};
  const std::vector<UiView> views = uiViews();
  // Without views the loop below would pass having checked nothing.
  ASSERT_FALSE(views.empty());
  for (const UiView& v : views) {
    SCOPED_TRACE(v["class"] + " at " + v["origin"]);
    if (!v["control-tag"].empty()) {
      EXPECT_TRUE(tags.count(v["control-tag"])) << v["control-tag"];
    }
    for (const auto& [attribute, name] : v.attributes) {
      // Matches by ending, so "bitmap", "off-bitmap" and "handle-bitmap" are all looked at.
      if (!attribute.ends_with("bitmap")) continue;
      used.insert(name);
      ASSERT_TRUE(bitmaps.count(name)) << name;
      for (const auto& [suffix, scale] :
           {std::pair<std::string, int>{"", 1}, {"_2x", 2}}) {
        // The description names only the plain file. Dropping the four characters of ".png" and
        // adding the suffix gives the other one: "knob.png" leads to "knob_2x.png".
        const std::string file = bitmaps[name];
        const std::string path =
            (scratch_.path() / "Contents/Resources" /
             (file.substr(0, file.size() - 4) + suffix + ".png"))
                .string();
        const Image picture = readPng(path);
        ASSERT_GT(picture.width, 0) << path;
        if (attribute == "handle-bitmap") continue;  // the knob's cap
        EXPECT_EQ(picture.width, v.width * scale) << path;
        EXPECT_EQ(picture.height, v.height * scale) << path;
      }
    }
  }
  // Each name a view uses was found in bitmaps above, so with equal counts there is none left
  // over.
  EXPECT_EQ(used.size(), bitmaps.size()) << "a picture no view shows";
}

// Which picture of a uidesc view shows at the parameters' defaults.
std::string shownPicture(const UiView& v) {
  // An empty name tells callers to skip the view. For a view with two pictures the off one is
  // taken, since that is what its default shows.
  if (v["class"] == "CKnob" || v["class"] == "CTextLabel") return "";
  return v["off-bitmap"].empty() ? v["bitmap"] : v["off-bitmap"];
}

TEST_F(EditorTest, PanelShowsThePicturesWhereTheUidescPutsThemAtEachScale) {
  struct Case {
    const char* name;
    float factor;
    // The whole number the pictures are drawn at, which is not always the factor the host asks
    // for: 1.25 stays at 1 and 1.5 goes up to 2.
    int scale;
    const char* suffix;
  };
  const Case cases[] = {{"scale 1", 1.0f, 1, ""},
                        {"scale 1.25", 1.25f, 1, ""},
                        {"scale 1.5", 1.5f, 2, "_2x"},
                        {"scale 2", 2.0f, 2, "_2x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Twice the panel each way, so that the largest case still fits inside the host's window.
    HostWindow window(2 * panelWidth(), 2 * panelHeight());
    TestFrame frame(&runLoop_, &window);
    vst3::IPlugView* view = openView(window, frame, c.factor);
    ASSERT_NE(view, nullptr);
    vst3::ViewRect size{};
    view->getSize(&size);
    // The size follows the whole scale, not the factor: at 1.5 the view is 2 panels wide, not 1.5.
    EXPECT_EQ(size.right, panelWidth() * c.scale);
    EXPECT_EQ(size.bottom, panelHeight() * c.scale);
    runLoop_.pump(100);
    // Exactly one child window, already at the view's full size. The pump before it gives the
    // window time to appear and be drawn.
    EXPECT_EQ(window.childSizes(),
              (std::vector<std::pair<int, int>>{{size.right, size.bottom}}));
    const Image shown = window.capture();
    const std::vector<UiView> views = uiViews();
    for (size_t i = 0; i < views.size(); ++i) {
      const UiView& v = views[i];
      const std::string name = shownPicture(v);
      if (name.empty()) continue;
      // What the views drawn after this one cover, with the edges their
      // strokes and anti-aliasing reach.
      std::vector<Area> covered;
      // Relies on uiViews() giving the views in drawing order: only later ones can lie on top of
      // this picture.
      for (size_t j = i + 1; j < views.size(); ++j) {
        const UiView& o = views[j];
        // Two panel units more on each side, then scaled. A view at x 10, 20 wide, at scale 2
        // covers 40 pixels from 20, and is left out as 48 pixels from 16.
        covered.push_back({(o.x - 2) * c.scale, (o.y - 2) * c.scale,
                           (o.width + 4) * c.scale, (o.height + 4) * c.scale});
      }
      // The size button is not among the views of the description, so its area is added by hand.
      const Area& b = kSizeButtonArea;
      covered.push_back({(b.x - 2) * c.scale, (b.y - 2) * c.scale,
                         (b.width + 4) * c.scale, (b.height + 4) * c.scale});
      const Image picture = readPng(
          (resourcesOf(scratch_.path()) / (name + c.suffix + ".png")).string());
      // A display draws its value over its own picture, so only 60 % of the pixels need to match;
      // other pictures must match almost wholly.
      const bool hasText = v["class"] == "CParamDisplay";
      EXPECT_GE(
          matchShare(shown, picture, v.x * c.scale, v.y * c.scale, covered),
          hasText ? 0.6 : 0.99)
          << name << " at " << v["origin"];
    }
    // Closed while window and frame still exist; both go at the end of this round of the loop.
    closeView(view);
  }
}

// Lit pixels of the meter: those that differ from its unlit picture.
int meterLit(const Image& shown, const std::string& resources) {
  // Works in unscaled panel coordinates with the plain picture, so it is right only for a view
  // opened at scale 1.
  const UiView meter = uiView("CVuMeter", "Output level");
  const Image off = readPng(resources + "/meter_background.png");
  int lit = 0;
  for (int y = 0; y < off.height; ++y) {
    for (int x = 0; x < off.width; ++x) {
      // Pixels that are not fully opaque blend with what lies behind them and would differ from
      // the picture even when unlit.
      if (off.at(x, y) >> 24 != 255) continue;
      // The mask leaves the alpha byte out and compares colour alone. The comparison adds 1 or 0
      // to the count.
      lit += (shown.at(meter.x + x, meter.y + y) & 0xFFFFFF) !=
             (off.at(x, y) & 0xFFFFFF);
    }
  }
  return lit;
}

TEST_F(EditorTest, MeterMovesWhileAudioPlaysAndFallsBackInSilence) {
  RunningProcessor playback(module_->factory(), 48000, vst3::kSample32);
  ASSERT_TRUE(playback.ready());
  HostWindow window(panelWidth(), panelHeight());
  TestFrame frame(&runLoop_, &window);
  vst3::IPlugView* view = openView(window, frame);
  ASSERT_NE(view, nullptr);
  const std::string resources = resourcesOf(scratch_.path()).string();
  runLoop_.pump(100);
  // The starting point for the rest: since nothing counts as lit now, pixels counted later come
  // from the level.
  EXPECT_EQ(meterLit(window.capture(), resources), 0) << "lit before audio";

  // About 10 ms of audio per 10 ms of pumping, as a host plays.
  int loudest = 0;
  for (int i = 0; i < 30; ++i) {
    EXPECT_GT(play(playback, 0.5, controller_), 0.1);
    runLoop_.pump(10);
    // Captured after every block and kept as a maximum, so the check does not depend on which
    // frame shows the peak.
    loudest = std::max(loudest, meterLit(window.capture(), resources));
  }
  EXPECT_GT(loudest, 200) << "the meter did not move";
  // Starts from the highest count seen, so the first silent frame may not exceed the peak, and
  // each one after it may not exceed the one before.
  int last = loudest;
  bool fell = false;
  // Stops as soon as the meter is dark; 300 rounds of 10 ms are the limit of 3 s.
  for (int i = 0; i < 300 && last > 0; ++i) {
    play(playback, 0.0, controller_);
    runLoop_.pump(10);
    const int now = meterLit(window.capture(), resources);
    EXPECT_LE(now, last) << "rose in silence";
    fell = fell || now < last;
    last = now;
  }
  EXPECT_TRUE(fell);
  EXPECT_EQ(last, 0) << "still lit after 3 s of silence";
  closeView(view);
}

// Rows of the tick marks of the meter's scale picture, in pixels from its
// top: where the alpha of its rightmost column, which every tick reaches,
// is centred in each run.
std::vector<double> tickRows(const Image& scale) {
  std::vector<double> rows;
  double weight = 0, sum = 0;
  // Goes one row past the end, where alpha counts as 0, so that a tick touching the bottom edge is
  // closed and stored too.
  for (int y = 0; y <= scale.height; ++y) {
    const unsigned alpha =
        y == scale.height ? 0 : scale.at(scale.width - 1, y) >> 24;
    if (alpha > 0) {
      weight += alpha;
      // Half a pixel is added to use the row's centre. Rows 4 and 5, both with alpha 255, give
      // (255 * 4.5 + 255 * 5.5) / 510 = 5.0, the line between them; unequal alpha moves the result
      // towards the stronger row.
      sum += alpha * (y + 0.5);
    } else if (weight > 0) {
      rows.push_back(sum / weight);
      weight = sum = 0;
    }
  }
  return rows;
}

TEST_F(EditorTest, MeterLightsToTheLevelOnTheScaleBesideIt) {
  const UiView meter = uiView("CVuMeter", "Output level");
  const UiView scaleView = uiViewWith("bitmap", "meter_scale");
  const std::string resources = resourcesOf(scratch_.path()).string();
  for (int scale : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    const std::string suffix = scale == 2 ? "_2x" : "";
    const std::vector<double> rows =
        tickRows(readPng(resources + "/meter_scale" + suffix + ".png"));
    // Every 6 dB from 0 at the top to -60 at the bottom.
    ASSERT_EQ(rows.size(), 11u);
    const Image off =
        readPng(resources + "/meter_background" + suffix + ".png");
    // litTop walks the rows of this picture while it offsets by the view's position, so the two
    // heights have to agree.
    ASSERT_EQ(off.height, meter.height * scale);
    HostWindow window(2 * panelWidth(), 2 * panelHeight());
    TestFrame frame(&runLoop_, &window);
    vst3::IPlugView* view = openView(window, frame, scale);
    ASSERT_NE(view, nullptr);
    // The first row from the top, in the meter's middle column, that is
    // not its unlit picture; in window pixels.
    const auto litTop = [&] {
      const Image shown = window.capture();
      const int x = meter.width * scale / 2;
      for (int y = 0; y < off.height; ++y) {
        if ((shown.at(meter.x * scale + x, meter.y * scale + y) & 0xFFFFFF) !=
            (off.at(x, y) & 0xFFFFFF)) {
          return meter.y * scale + y;
        }
      }
      // With nothing lit the answer is the meter's bottom edge, so an unlit meter reads as a very
      // low level and fails the comparison.
      return (meter.y + meter.height) * scale;
    };
    // Rising levels, each shown at once.
    for (double db : {-40.0, -20.0, -6.0}) {
      SCOPED_TRACE(testing::Message() << db << " dB");
      const double step = -db / 6;
      const int below = static_cast<int>(step);
      // Interpolates between the two ticks around the level. For -20 dB step is 3.33, so the place
      // is a third of the way from rows[3] at -18 to rows[4] at -24. At -6 it is rows[1] exactly.
      // Levels tried here must stay above -60, as rows[below + 1] has to exist.
      const double marked = scaleView.y * scale + rows[below] +
                            (step - below) * (rows[below + 1] - rows[below]);
      // Parameter 5 takes the level as a linear amplitude: -20 dB is set as 0.1 and -40 dB as
      // 0.01.
      ASSERT_EQ(controller_->setParamNormalized(5, std::pow(10.0, db / 20)),
                vst3::kResultOk);
      int top = 0;
      for (int i = 0; i < 50; ++i) {
        runLoop_.pump(40);
        top = litTop();
        // Polls for up to 50 * 40 ms = 2 s and leaves early once the top is close enough. The
        // tolerance is one panel unit, that is 1 pixel at scale 1 and 2 at scale 2.
        if (std::abs(top - marked) <= scale) break;
      }
      EXPECT_NEAR(top, marked, scale);
    }
    closeView(view);
  }
}

TEST_F(EditorTest, MissingOrDamagedPicturesAreDrawnAsPlainShapes) {
  const fs::path resources = resourcesOf(scratch_.path());
  // The files are spoilt before the view is opened, each in its own way: one missing, one cut
  // after 100 bytes, one that is no PNG, and one whose size is wrong. None of them may keep the
  // panel from opening.
  fs::remove(resources / "logo.png");
  std::ofstream(resources / "knob.png", std::ios::binary)
      << bundleMember("./Contents/Resources/knob.png").substr(0, 100);
  std::ofstream(resources / "header.png", std::ios::binary) << "not a PNG";
  // The right format at the wrong size.
  fs::copy_file(resources / "led_on.png", resources / "switch_off.png",
                fs::copy_options::overwrite_existing);
  HostWindow window(panelWidth(), panelHeight());
  TestFrame frame(&runLoop_, &window);
  vst3::IPlugView* view = openView(window, frame);
  ASSERT_NE(view, nullptr);
  runLoop_.pump(100);
  const Image shown = window.capture();
  // Plain shapes of one colour where each picture should be.
  for (const char* name : {"logo", "header", "switch_off"}) {
    for (const UiView& v : uiViews()) {
      // shownPicture gives no name for knobs, so for the cut knob picture the test asks only that
      // the panel opens.
      if (shownPicture(v) != name) continue;
      SCOPED_TRACE(name);
      // Compares two points, each one pixel in from opposite corners, which have the same colour
      // in a plain shape.
      EXPECT_EQ(shown.at(v.x + 1, v.y + 1),
                shown.at(v.x + v.width - 2, v.y + v.height - 2));
    }
  }
  closeView(view);
}

TEST_F(EditorTest, SpreadAndOffsetShowTheDegreeSign) {
  // The texts reach the panel with their degree sign, a small ring at the
  // top of the line after the digits: the text's last inked column is
  // inked only above its middle.
  HostWindow window(panelWidth(), panelHeight());
  TestFrame frame(&runLoop_, &window);
  vst3::IPlugView* view = openView(window, frame);
  ASSERT_NE(view, nullptr);
  struct Case {
    const char* name;
    vst3::ParamID id;
    double value;
    bool degrees;
  };
  // The values are shares of each range: 0.5 of 180 is 90 degrees, 0.125 of 360 is 45. The percent
  // sign is the counterexample, as its last column belongs to the lower ring.
  const Case cases[] = {{"Spread 90 degrees", 8, 0.5, true},
                        {"Offset 45 degrees", 9, 0.125, true},
                        {"Smoothing 90 %, for contrast", 7, 0.9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vst3::ParameterInfo info{};
    for (int index = 0; index < controller_->getParameterCount(); ++index) {
      controller_->getParameterInfo(index, info);
      // Leaves info filled with the matching parameter, whose title then finds the display in the
      // description.
      if (info.id == c.id) break;
    }
    const UiView display = uiView("CParamDisplay", narrow(info.title));
    ASSERT_EQ(controller_->setParamNormalized(c.id, c.value), vst3::kResultOk);
    runLoop_.pump(80);
    const Image shown = window.capture();
    // The text's pixels: the display's bright green, well off its glass.
    const auto inked = [&](int x, int y) {
      // The shift binds tighter than the mask, so this takes the green byte.
      return (shown.at(x, y) >> 8 & 255) > 120;
    };
    // Starting values outside the picture: the first inked pixel replaces all three. Since x only
    // rises, last ends as the rightmost inked column.
    int last = -1, top = panelHeight(), bottom = -1;
    // The scan stays a few pixels inside the display, so that its edge is not taken for text.
    for (int x = display.x + 4; x < display.x + display.width - 4; ++x) {
      for (int y = display.y + 3; y < display.y + display.height - 3; ++y) {
        if (!inked(x, y)) continue;
        last = x;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    ASSERT_GE(last, 0) << "no text";
    int lowest = -1;
    for (int y = top; y <= bottom; ++y) {
      if (inked(last, y)) lowest = y;
    }
    // With text from row 10 to 20 the middle is 15: a ring ending at row 13 counts as a degree
    // sign, a column inked down to 20 does not.
    EXPECT_EQ(lowest < (top + bottom) / 2, c.degrees)
        << "last column inked down to row " << lowest << " of " << top
        << " to " << bottom;
  }
  closeView(view);
}

TEST_F(EditorTest, TakesAScreenshotOfThePanel) {
  HostWindow window(panelWidth(), panelHeight());
  TestFrame frame(&runLoop_, &window);
  // Offbeat Chop, then changed: the preset's name shows with its mark.
  controller_->setParamNormalized(10, 7.0 / 20);
  // The edits follow the preset, because choosing one writes its own values over the others. This
  // sets 2.5 on a range from 0.1 to 20, about 0.12.
  controller_->setParamNormalized(0, (2.5 - 0.1) / 19.9);
  controller_->setParamNormalized(1, 0.72);
  controller_->setParamNormalized(3, 1.0);
  controller_->setParamNormalized(4, 5.0 / 13);
  controller_->setParamNormalized(5, 0.35);  // about -9 dB
  controller_->setParamNormalized(6, 2.0 / 6);   // Square
  controller_->setParamNormalized(7, 0.35);      // Smoothing 35 %
  controller_->setParamNormalized(8, 0.5);       // Spread 90 degrees
  controller_->setParamNormalized(9, 45.0 / 360);  // Offset 45 degrees
  controller_->setParamNormalized(11, 0.3 + 45.0 / 360);
  // Opened after all values are set, so the panel has them from its first drawing.
  vst3::IPlugView* view = openView(window, frame);
  ASSERT_NE(view, nullptr);
  runLoop_.pump(100);
  // Set this variable to a path to keep the picture; otherwise it goes to the scratch directory.
  const char* wanted = std::getenv("QUORVEL_EDITOR_SCREENSHOT");
  const std::string path = wanted != nullptr
                               ? std::string(wanted)
                               : (scratch_.path() / "editor.png").string();
  ASSERT_TRUE(writePng(window.capture(), path)) << path;
  // Reading the file back shows that what was written is a complete picture of the panel's size.
  const Image written = readPng(path);
  EXPECT_EQ(written.width, panelWidth());
  EXPECT_EQ(written.height, panelHeight());
  closeView(view);
}

}  // namespace
