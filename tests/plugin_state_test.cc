// The plug-in's saved state: what the processor and the controller save,
// load and refuse, and states of the first release.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "plugin_fixture.h"

namespace {

TEST_F(PluginHostTest, StateRoundTripsAndBadStateIsRefused) {
  RunningProcessor p(factory(), 44100, vst3::kSample32);
  ASSERT_TRUE(p.ready());
  auto* controller = create<vst3::IEditController>("Component Controller Class",
                                                   vst3::kIEditControllerIid);
  ASSERT_NE(controller, nullptr);
  ASSERT_EQ(controller->initialize(nullptr), vst3::kResultOk);

  // Defaults: 4 Hz, 50 %, not bypassed.
  MemoryStream defaults;
  ASSERT_EQ(p.component()->getState(&defaults), vst3::kResultOk);
  EXPECT_EQ(defaults.bytes(), quorvelState(4.0, 50.0, 0.0));

  const std::string saved = quorvelState(7.5, 25.0, 1.0);
  MemoryStream in(saved + "trailing bytes of the host");
  ASSERT_EQ(p.component()->setState(&in), vst3::kResultOk);
  EXPECT_EQ(in.position(), static_cast<std::int64_t>(saved.size()));
  MemoryStream out;
  ASSERT_EQ(p.component()->getState(&out), vst3::kResultOk);
  EXPECT_EQ(out.bytes(), saved);

  // A controller that was given no component state takes its own.
  MemoryStream controllerIn(quorvelState(12.0, 80.0, 0.0));
  ASSERT_EQ(controller->setState(&controllerIn), vst3::kResultOk);
  EXPECT_NEAR(controller->getParamNormalized(1), 0.8, 1e-12);
  // It takes the component's state, and writes it as its own, the
  // editor's size after it.
  MemoryStream forController(out.bytes());
  ASSERT_EQ(controller->setComponentState(&forController), vst3::kResultOk);
  EXPECT_NEAR(controller->getParamNormalized(0), rateNormalized(7.5), 1e-12);
  EXPECT_NEAR(controller->getParamNormalized(1), 0.25, 1e-12);
  EXPECT_EQ(controller->getParamNormalized(2), 1.0);
  MemoryStream controllerOut;
  ASSERT_EQ(controller->getState(&controllerOut), vst3::kResultOk);
  EXPECT_EQ(controllerOut.bytes(), controllerState(saved));
  // From then on the component's state holds: the controller's own state
  // is read (and refused when bad), but what plays is what it shows.
  MemoryStream ownAfter(quorvelState(12.0, 80.0, 0.0));
  ASSERT_EQ(controller->setState(&ownAfter), vst3::kResultOk);
  EXPECT_NEAR(controller->getParamNormalized(1), 0.25, 1e-12);

  std::string versionFive = saved, sizeLonger = saved, magic = saved;
  versionFive[4] = 5;
  sizeLonger[8] = static_cast<char>(217);
  // A longer record whose first 216 bytes would pass.
  std::string longerRecord = saved + std::string(8, '\0');
  longerRecord[8] = static_cast<char>(224);
  // Version 4's values without the preset's index.
  std::string withoutPreset = saved.substr(0, saved.size() - 8);
  withoutPreset[8] = static_cast<char>(208);
  magic[0] = 'X';
  // Version 3's header on version 2's values, and the other way round; and
  // older headers on version 4's values.
  std::string threeOnTwo = secondQuorvelState(7.5, 25.0, 1.0);
  threeOnTwo[4] = 3;
  std::string twoOnThree = thirdQuorvelState(7.5, 25.0, 1.0);
  twoOnThree[4] = 2;
  std::string threeOnFour = saved, twoOnFour = saved;
  threeOnFour[4] = 3;
  twoOnFour[4] = 2;
  // Symmetry and a step away from their defaults.
  auto withValue = [](size_t index, double value) {
    std::vector<double> values = {4.0,  50.0, 0,   0,   8,   0,   0,   0,   0,
                                  50.0, 100,  0,   100, 0,   100, 0,   100, 0,
                                  100,  0,    100, 0,   100, 0,   100, 0};
    values[index] = value;
    return quorvelState(values, 0);
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"header only", saved.substr(0, 12)},
      {"one byte short", saved.substr(0, saved.size() - 1)},
      {"short header", saved.substr(0, 7)},
      {"another version", versionFive},
      {"version 3's header on version 2's values", threeOnTwo},
      {"version 2's header on version 3's values", twoOnThree},
      {"version 3's header on version 4's values", threeOnFour},
      {"version 2's header on version 4's values", twoOnFour},
      {"another size", sizeLonger},
      {"a longer record", longerRecord},
      {"version 4 without the preset", withoutPreset},
      {"another magic", magic},
      {"garbage", std::string(64, '\xA5')},
      {"rate out of range", quorvelState(50.0, 50.0, 0.0)},
      {"depth out of range", quorvelState(4.0, -1.0, 0.0)},
      {"not a number", quorvelState(std::nan(""), 50.0, 0.0)},
      {"shape out of range", quorvelState(4.0, 50.0, 0.0, 0.0, 8.0, 7.0)},
      {"shape below range", quorvelState(4.0, 50.0, 0.0, 0.0, 8.0, -1.0)},
      {"smoothing out of range",
       quorvelState(4.0, 50.0, 0.0, 0.0, 8.0, 0.0, 100.5)},
      {"spread out of range",
       quorvelState(4.0, 50.0, 0.0, 0.0, 8.0, 0.0, 0.0, 181.0)},
      {"offset out of range",
       quorvelState(4.0, 50.0, 0.0, 0.0, 8.0, 0.0, 0.0, 0.0, 360.5)},
      {"offset negative",
       quorvelState(4.0, 50.0, 0.0, 0.0, 8.0, 0.0, 0.0, 0.0, -0.5)},
      {"offset not a number",
       quorvelState(4.0, 50.0, 0.0, 0.0, 8.0, 0.0, 0.0, 0.0, std::nan(""))},
      {"symmetry below range", withValue(9, 9.5)},
      {"symmetry out of range", withValue(9, 90.5)},
      {"step 1 negative", withValue(10, -0.5)},
      {"step 16 out of range", withValue(25, 100.5)},
      {"step 8 not a number", withValue(17, std::nan(""))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStream bad(c.bytes);
    EXPECT_NE(p.component()->setState(&bad), vst3::kResultOk);
    EXPECT_LE(bad.position(), static_cast<std::int64_t>(c.bytes.size()));
    MemoryStream again(c.bytes);
    EXPECT_NE(controller->setState(&again), vst3::kResultOk);
    MemoryStream third(c.bytes);
    EXPECT_NE(controller->setComponentState(&third), vst3::kResultOk);
    // Nothing changed.
    MemoryStream now;
    ASSERT_EQ(p.component()->getState(&now), vst3::kResultOk);
    EXPECT_EQ(now.bytes(), saved);
    MemoryStream controllerNow;
    ASSERT_EQ(controller->getState(&controllerNow), vst3::kResultOk);
    EXPECT_EQ(controllerNow.bytes(), controllerState(saved));
  }
  EXPECT_EQ(controller->terminate(), vst3::kResultOk);
  EXPECT_EQ(controller->release(), 0u);
}

TEST_F(PluginHostTest, StateHoldsShapeSmoothingSpreadAndOffset) {
  // Every saved value comes back as it went in, from the processor and the
  // controller; a shape's index in between entries is taken as the nearest.
  RunningProcessor p(factory(), 44100, vst3::kSample32);
  ASSERT_TRUE(p.ready());
  auto* controller = create<vst3::IEditController>("Component Controller Class",
                                                   vst3::kIEditControllerIid);
  ASSERT_NE(controller, nullptr);
  ASSERT_EQ(controller->initialize(nullptr), vst3::kResultOk);
  struct Case {
    const char* what;
    std::string in;
    std::string out;
    double normalized[4];  // Shape, Smoothing, Spread and Offset
  };
  const Case cases[] = {
      {"every shape setting",
       quorvelState(2.5, 80.0, 0.0, 1.0, 5.0, 3.0, 35.0, 90.0, 270.0),
       quorvelState(2.5, 80.0, 0.0, 1.0, 5.0, 3.0, 35.0, 90.0, 270.0),
       {0.5, 0.35, 0.5, 0.75}},
      {"the ends of the ranges",
       quorvelState(0.1, 0.0, 1.0, 0.0, 13.0, 6.0, 100.0, 180.0, 360.0),
       quorvelState(0.1, 0.0, 1.0, 0.0, 13.0, 6.0, 100.0, 180.0, 360.0),
       {1.0, 1.0, 1.0, 1.0}},
      {"a shape between entries",
       quorvelState(4.0, 50.0, 0.0, 0.0, 8.0, 1.6, 0.0, 0.0, 0.0),
       quorvelState(4.0, 50.0, 0.0, 0.0, 8.0, 2.0, 0.0, 0.0, 0.0),
       {2.0 / 6, 0.0, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStream in(c.in);
    ASSERT_EQ(p.component()->setState(&in), vst3::kResultOk);
    MemoryStream out;
    ASSERT_EQ(p.component()->getState(&out), vst3::kResultOk);
    EXPECT_EQ(out.bytes(), c.out);
    MemoryStream toController(c.in);
    ASSERT_EQ(controller->setComponentState(&toController), vst3::kResultOk);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(controller->getParamNormalized(6 + i), c.normalized[i], 1e-12)
          << "id " << 6 + i;
    }
    MemoryStream controllerOut;
    ASSERT_EQ(controller->getState(&controllerOut), vst3::kResultOk);
    EXPECT_EQ(controllerOut.bytes(), controllerState(c.out));
  }
  EXPECT_EQ(controller->terminate(), vst3::kResultOk);
  EXPECT_EQ(controller->release(), 0u);
}

TEST_F(PluginHostTest, StatesOfEarlierReleasesStillLoad) {
  // Everything away from its default, preset 5 chosen.
  const std::string everythingSet =
      quorvelState({1,  1,   0, 0, 2, 4, 50, 60, 70, 30, 0, 25, 50,
                    75, 100, 0, 0, 0, 0, 0,  0,  0,  0,  0, 0,  66.6},
                   5);
  // Version 3 (92 bytes: up to offset, and the preset), version 2 (52
  // bytes: rate, depth, bypass, sync and division) and version 1 (36 bytes:
  // rate, depth and bypass) come up with what they do not hold at its
  // default (Sine, no smoothing, spread or offset, Symmetry 50 %, the
  // default pattern), version 1 and 2 with "Default" chosen (its values
  // differ from theirs), and are saved again as version 4.
  struct Case {
    const char* what;
    std::string old;
    size_t size;
    std::string now;
  };
  const Case cases[] = {
      {"version 3",
       thirdQuorvelState(7.5, 25.0, 1.0, 1.0, 3.0, 2.0, 10.0, 20.0, 30.0, 0.0),
       92, quorvelState(7.5, 25.0, 1.0, 1.0, 3.0, 2.0, 10.0, 20.0, 30.0, 0.0)},
      {"version 2", secondQuorvelState(7.5, 25.0, 1.0, 1.0, 3.0), 52,
       quorvelState(7.5, 25.0, 1.0, 1.0, 3.0, 0.0, 0.0, 0.0, 0.0)},
      {"version 1", firstQuorvelState(7.5, 25.0, 1.0), 36,
       quorvelState(7.5, 25.0, 1.0, 0.0, 8.0, 0.0, 0.0, 0.0, 0.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.old.size(), c.size);
    // Over a state with everything else set and a preset chosen, so that
    // the defaults and "Default" show.
    RunningProcessor p(factory(), 44100, vst3::kSample32, everythingSet);
    ASSERT_TRUE(p.ready());
    MemoryStream in(c.old);
    ASSERT_EQ(p.component()->setState(&in), vst3::kResultOk);
    MemoryStream saved;
    ASSERT_EQ(p.component()->getState(&saved), vst3::kResultOk);
    EXPECT_EQ(saved.bytes(), c.now);
    auto* controller = create<vst3::IEditController>(
        "Component Controller Class", vst3::kIEditControllerIid);
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->initialize(nullptr), vst3::kResultOk);
    MemoryStream before(everythingSet);
    ASSERT_EQ(controller->setComponentState(&before), vst3::kResultOk);
    EXPECT_EQ(controller->getParamNormalized(kPreset), 5.0 / 20);
    MemoryStream toController(c.old);
    ASSERT_EQ(controller->setComponentState(&toController), vst3::kResultOk);
    if (c.old[4] < 3) {
      for (vst3::ParamID id : {6, 7, 8, 9, 10}) {
        EXPECT_EQ(controller->getParamNormalized(id), 0.0) << "id " << id;
      }
    }
    EXPECT_EQ(controller->getParamNormalized(12), 0.5);
    for (vst3::ParamID id = 13; id <= 28; ++id) {
      EXPECT_EQ(controller->getParamNormalized(id), id % 2 ? 1.0 : 0.0)
          << "id " << id;
    }
    MemoryStream controllerSaved;
    ASSERT_EQ(controller->getState(&controllerSaved), vst3::kResultOk);
    EXPECT_EQ(controllerSaved.bytes(), controllerState(c.now));
    EXPECT_EQ(controller->terminate(), vst3::kResultOk);
    EXPECT_EQ(controller->release(), 0u);
  }
}

TEST_F(PluginHostTest, StatesOfTheFirstReleaseStillLoad) {
  // 36 bytes: version 1, rate, depth and bypass. They read as Sync off and
  // the default division, and are saved again as version 3.
  const std::string first = firstQuorvelState(7.5, 25.0, 1.0);
  ASSERT_EQ(first.size(), 36u);
  const std::string now = quorvelState(7.5, 25.0, 1.0, 0.0, 8.0);
  RunningProcessor p(factory(), 44100, vst3::kSample32, first);
  ASSERT_TRUE(p.ready());
  MemoryStream saved;
  ASSERT_EQ(p.component()->getState(&saved), vst3::kResultOk);
  EXPECT_EQ(saved.bytes(), now);

  auto* controller = create<vst3::IEditController>("Component Controller Class",
                                                   vst3::kIEditControllerIid);
  ASSERT_NE(controller, nullptr);
  ASSERT_EQ(controller->initialize(nullptr), vst3::kResultOk);
  MemoryStream toController(first);
  ASSERT_EQ(controller->setComponentState(&toController), vst3::kResultOk);
  EXPECT_NEAR(controller->getParamNormalized(0), rateNormalized(7.5), 1e-12);
  EXPECT_EQ(controller->getParamNormalized(3), 0.0);
  EXPECT_NEAR(controller->getParamNormalized(4), 8.0 / 13, 1e-12);
  MemoryStream controllerSaved;
  ASSERT_EQ(controller->getState(&controllerSaved), vst3::kResultOk);
  EXPECT_EQ(controllerSaved.bytes(), controllerState(now));
  // A version-1 header with version 2's length, or the other way round, is
  // neither.
  std::string mixed = first, mixedToo = now;
  mixed[4] = 2;
  mixedToo[4] = 1;
  for (const std::string& bad : {mixed, mixedToo}) {
    MemoryStream stream(bad);
    EXPECT_NE(controller->setComponentState(&stream), vst3::kResultOk);
  }
  EXPECT_EQ(controller->terminate(), vst3::kResultOk);
  EXPECT_EQ(controller->release(), 0u);
}

TEST_F(PluginHostTest, SavedStatesLoadExactlyAsStored) {
  // Loading takes values as they were saved, to the last bit: only a
  // switch or list is taken to its nearest entry.
  const std::vector<double> swung = {
      0.5,  100,  0, 1,   0,   6,   4.5, 0,   0,   66.7, 100, 33.3, 0,
      12.5, 99.9, 0, 100, 0.1, 100, 0,   100, 100, 0,    100, 0,    100};
  struct Case {
    const char* what;
    std::string bytes;
    std::string loaded;  // as it is saved again
  };
  const Case cases[] = {
      {"version 4, symmetry and steps", quorvelState(swung, 17),
       quorvelState(swung, 17)},
      {"version 3", thirdQuorvelState(2.5, 12.5, 0, 1, 3, 4, 7.25, 33, 44, 6),
       quorvelState(2.5, 12.5, 0, 1, 3, 4, 7.25, 33, 44, 6)},
      {"version 1", firstQuorvelState(6.985, 33.333, 0.0),
       quorvelState(6.985, 33.333, 0.0, 0.0, 8.0)},
      {"version 1, bypassed", firstQuorvelState(0.1, 100.0, 0.7),
       quorvelState(0.1, 100.0, 1.0, 0.0, 8.0)},
      {"version 2", quorvelState(19.995, 12.75, 1.0, 1.0, 13.0),
       quorvelState(19.995, 12.75, 1.0, 1.0, 13.0)},
      {"version 2, between entries", quorvelState(4.0, 50.0, 0.2, 0.5, 12.6),
       quorvelState(4.0, 50.0, 0.0, 1.0, 13.0)},
      // The chosen preset's index, and indices that name none: the values
      // load whatever it says, with "Default" for an index of no preset.
      {"a chosen preset", quorvelState(1, 100, 0, 0, 8, 0, 0, 180, 0, 9),
       quorvelState(1, 100, 0, 0, 8, 0, 0, 180, 0, 9)},
      {"a preset between entries",
       quorvelState(7, 35, 0, 0, 8, 0, 0, 0, 0, 2.4),
       quorvelState(7, 35, 0, 0, 8, 0, 0, 0, 0, 2)},
      {"the last preset", quorvelState(7, 35, 0, 0, 8, 0, 0, 120, 0, 20),
       quorvelState(7, 35, 0, 0, 8, 0, 0, 120, 0, 20)},
      {"a preset past the last", quorvelState(7, 35, 0, 0, 8, 0, 0, 0, 0, 21),
       quorvelState(7, 35, 0, 0, 8, 0, 0, 0, 0, 0)},
      {"a negative preset", quorvelState(7, 35, 0, 0, 8, 0, 0, 0, 0, -1),
       quorvelState(7, 35, 0, 0, 8, 0, 0, 0, 0, 0)},
      {"a preset that is not a number",
       quorvelState(7, 35, 0, 0, 8, 0, 0, 0, 0, std::nan("")),
       quorvelState(7, 35, 0, 0, 8, 0, 0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunningProcessor p(factory(), 44100, vst3::kSample32, c.bytes);
    ASSERT_TRUE(p.ready());
    MemoryStream saved;
    ASSERT_EQ(p.component()->getState(&saved), vst3::kResultOk);
    EXPECT_EQ(saved.bytes(), c.loaded);
    // A controller takes it as the component's state, or as its own when
    // it was given none.
    for (bool asComponent : {true, false}) {
      auto* controller = create<vst3::IEditController>(
          "Component Controller Class", vst3::kIEditControllerIid);
      ASSERT_NE(controller, nullptr);
      ASSERT_EQ(controller->initialize(nullptr), vst3::kResultOk);
      MemoryStream in(c.bytes);
      ASSERT_EQ(asComponent ? controller->setComponentState(&in)
                            : controller->setState(&in),
                vst3::kResultOk);
      MemoryStream out;
      ASSERT_EQ(controller->getState(&out), vst3::kResultOk);
      EXPECT_EQ(out.bytes(), controllerState(c.loaded));
      EXPECT_EQ(controller->terminate(), vst3::kResultOk);
      EXPECT_EQ(controller->release(), 0u);
    }
  }
}

}  // namespace
