// The processor and the controller joined as hosts join them: through
// IConnectionPoint, by way of proxies of the host's own, with messages the
// host makes. What each side accepts, refuses and keeps a hold of.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

// The references `object` has now: one added and taken away again.
std::uint32_t referencesOf(vst3::FUnknown* object) {
  object->addRef();
  return object->release();
}

vst3::IConnectionPoint* connectionPointOf(vst3::FUnknown* object) {
  void* obj = nullptr;
  EXPECT_EQ(object->queryInterface(iidBytes(vst3::kIConnectionPointIid), &obj),
            vst3::kResultOk);
  return static_cast<vst3::IConnectionPoint*>(obj);
}

// Every saved value in the order a message carries them: Rate to Division
// as given, then the rest at their defaults.
std::vector<double> allValues(std::vector<double> rateToDivision) {
  const std::vector<double>& defaults = kFactoryPresets[0].plain;
  rateToDivision.insert(rateToDivision.end(),
                        defaults.begin() + rateToDivision.size(),
                        defaults.end());
  return rateToDivision;
}

// A message of the host's own, as the plug-in would send it: `id` with the
// attribute "values" holding `values` (as doubles).
HostMessage* valuesMessage(const char* id, const std::vector<double>& values) {
  auto* message = new HostMessage(nullptr);
  message->setMessageID(id);
  message->getAttributes()->setBinary("values", values.data(),
                                      values.size() * sizeof(double));
  return message;
}

// A processor and a controller made by the factory, initialized with a
// host application (or none), and not yet joined.
class ConnectionTest : public PluginHostTest {
 protected:
  void make(vst3::FUnknown* context) {
    component_ =
        create<vst3::IComponent>("Audio Module Class", vst3::kIComponentIid);
    controller_ = create<vst3::IEditController>("Component Controller Class",
                                                vst3::kIEditControllerIid);
    ASSERT_NE(component_, nullptr);
    ASSERT_NE(controller_, nullptr);
    ASSERT_EQ(component_->initialize(context), vst3::kResultOk);
    ASSERT_EQ(controller_->initialize(context), vst3::kResultOk);
    processorPoint_ = connectionPointOf(component_);
    controllerPoint_ = connectionPointOf(controller_);
    ASSERT_NE(processorPoint_, nullptr);
    ASSERT_NE(controllerPoint_, nullptr);
  }

  // Terminates and releases both; nothing else may hold them.
  void finish() {
    processorPoint_->release();
    controllerPoint_->release();
    EXPECT_EQ(component_->terminate(), vst3::kResultOk);
    EXPECT_EQ(controller_->terminate(), vst3::kResultOk);
    EXPECT_EQ(component_->release(), 0u);
    EXPECT_EQ(controller_->release(), 0u);
  }

  std::vector<double> processorValues() {
    MemoryStream saved;
    EXPECT_EQ(component_->getState(&saved), vst3::kResultOk);
    // Every saved value, in the order the state holds them (the preset's
    // index follows them).
    std::vector<double> values(kSavedParamIds.size());
    if (saved.bytes().size() == 12 + (values.size() + 1) * sizeof(double)) {
      std::memcpy(values.data(), saved.bytes().data() + 12,
                  values.size() * sizeof(double));
    }
    return values;
  }

  HostApplication host_;
  vst3::IComponent* component_ = nullptr;
  vst3::IEditController* controller_ = nullptr;
  vst3::IConnectionPoint* processorPoint_ = nullptr;
  vst3::IConnectionPoint* controllerPoint_ = nullptr;
};

TEST_F(ConnectionTest, MessagesGoBothWaysThroughProxiesAndNothingIsKept) {
  make(&host_);
  // The application object is kept from initialize to terminate.
  EXPECT_EQ(host_.references(), 2);
  const std::uint32_t processorBefore = referencesOf(component_);
  const std::uint32_t controllerBefore = referencesOf(controller_);

  ConnectionProxy fromProcessor(processorPoint_);
  ConnectionProxy fromController(controllerPoint_);
  ASSERT_EQ(fromProcessor.connect(controllerPoint_), vst3::kResultOk);
  ASSERT_EQ(fromController.connect(processorPoint_), vst3::kResultOk);
  // Each side holds its proxy, and nothing more.
  EXPECT_EQ(fromProcessor.references(), 1);
  EXPECT_EQ(fromController.references(), 1);
  EXPECT_EQ(referencesOf(component_), processorBefore);
  EXPECT_EQ(referencesOf(controller_), controllerBefore);

  // Controller to processor: an edit while no audio runs.
  ASSERT_EQ(controller_->setParamNormalized(1, 0.8), vst3::kResultOk);
  ASSERT_EQ(fromController.passed().size(), 1u);
  EXPECT_EQ(fromController.passed()[0], "QuorvelValues");
  EXPECT_EQ(processorValues()[1], 80.0);
  // A value that does not change sends nothing, nor does the output level.
  ASSERT_EQ(controller_->setParamNormalized(1, 0.8), vst3::kResultOk);
  ASSERT_EQ(controller_->setParamNormalized(5, 0.5), vst3::kResultOk);
  EXPECT_EQ(fromController.passed().size(), 1u);

  // Processor to controller: a state loaded.
  MemoryStream state(quorvelState(6.99, 25.0, 1.0, 1.0, 13.0));
  ASSERT_EQ(component_->setState(&state), vst3::kResultOk);
  ASSERT_EQ(fromProcessor.passed().size(), 1u);
  EXPECT_EQ(fromProcessor.passed()[0], "QuorvelStateLoaded");
  EXPECT_NEAR(controller_->getParamNormalized(0), rateNormalized(6.99), 1e-12);
  EXPECT_EQ(controller_->getParamNormalized(1), 0.25);
  EXPECT_EQ(controller_->getParamNormalized(2), 1.0);
  EXPECT_EQ(controller_->getParamNormalized(3), 1.0);
  EXPECT_EQ(controller_->getParamNormalized(4), 1.0);
  // Taken without a word back.
  EXPECT_EQ(fromController.passed().size(), 1u);
  // Every message the plug-in asked for is released.
  EXPECT_EQ(host_.messagesMade(), 2);
  EXPECT_EQ(host_.alive(), 0);

  ASSERT_EQ(fromProcessor.disconnect(controllerPoint_), vst3::kResultOk);
  ASSERT_EQ(fromController.disconnect(processorPoint_), vst3::kResultOk);
  EXPECT_EQ(fromProcessor.references(), 0);
  EXPECT_EQ(fromController.references(), 0);
  EXPECT_EQ(referencesOf(component_), processorBefore);
  EXPECT_EQ(referencesOf(controller_), controllerBefore);
  // Disconnected, nothing is sent.
  ASSERT_EQ(controller_->setParamNormalized(1, 0.1), vst3::kResultOk);
  EXPECT_EQ(fromController.passed().size(), 1u);
  EXPECT_EQ(host_.messagesMade(), 2);
  finish();
  EXPECT_EQ(host_.references(), 0);
}

TEST_F(ConnectionTest, ObjectsCanBeJoinedDirectly) {
  make(&host_);
  ASSERT_EQ(processorPoint_->connect(controllerPoint_), vst3::kResultOk);
  ASSERT_EQ(controllerPoint_->connect(processorPoint_), vst3::kResultOk);
  ASSERT_EQ(controller_->setParamNormalized(1, 0.2), vst3::kResultOk);
  EXPECT_EQ(processorValues()[1], 20.0);
  ASSERT_EQ(processorPoint_->disconnect(controllerPoint_), vst3::kResultOk);
  ASSERT_EQ(controllerPoint_->disconnect(processorPoint_), vst3::kResultOk);
  finish();
  EXPECT_EQ(host_.alive(), 0);
}

TEST_F(ConnectionTest, BadCallsAreRefusedAndChangeNothing) {
  make(&host_);
  ConnectionProxy one(processorPoint_), two(processorPoint_),
      stranger(controllerPoint_);
  for (vst3::IConnectionPoint* point : {processorPoint_, controllerPoint_}) {
    SCOPED_TRACE(point == processorPoint_ ? "processor" : "controller");
    EXPECT_EQ(point->connect(nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(point->disconnect(nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(point->disconnect(&one), vst3::kResultFalse) << "not connected";
    ASSERT_EQ(point->connect(&one), vst3::kResultOk);
    EXPECT_EQ(one.references(), 1);
    // A second connection while the first holds.
    EXPECT_EQ(point->connect(&two), vst3::kResultFalse);
    EXPECT_EQ(point->connect(&one), vst3::kResultFalse);
    EXPECT_EQ(two.references(), 0);
    EXPECT_EQ(one.references(), 1);
    // Only the peer disconnects.
    EXPECT_EQ(point->disconnect(&stranger), vst3::kResultFalse);
    EXPECT_EQ(point->disconnect(nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(one.references(), 1);
    EXPECT_EQ(point->disconnect(&one), vst3::kResultOk);
    EXPECT_EQ(one.references(), 0);
    EXPECT_EQ(point->disconnect(&one), vst3::kResultFalse) << "twice";
    EXPECT_EQ(one.references(), 0);
  }

  const std::string before = quorvelState(4.0, 50.0, 0.0);
  std::vector<double> good = allValues({7.0, 30.0, 1.0, 1.0, 3.0});
  std::vector<double> outOfRange = good, notANumber = good, halfEntry = good;
  outOfRange[0] = 20.5;
  notANumber[1] = std::numeric_limits<double>::quiet_NaN();
  halfEntry[4] = 12.6;
  std::vector<double> short_ = good, more = good, pastDivision = good,
                      pastShape = good, spreadOut = good, offsetNegative = good;
  short_.pop_back();
  more.push_back(0.0);
  pastDivision[4] = 14.0;
  pastShape[5] = 7.0;
  spreadOut[7] = 180.5;
  offsetNegative[8] = -1.0;
  struct Case {
    const char* what;
    HostMessage* message;  // null: none at all
  };
  auto noAttributes = [] {
    auto* m = new HostMessage(nullptr);
    m->setMessageID("QuorvelValues");
    return m;
  };
  auto wrongAttribute = [&] {
    auto* m = new HostMessage(nullptr);
    m->setMessageID("QuorvelStateLoaded");
    m->getAttributes()->setBinary("value", good.data(),
                                  good.size() * sizeof(double));
    return m;
  };
  auto asFloat = [] {
    auto* m = new HostMessage(nullptr);
    m->setMessageID("QuorvelValues");
    m->getAttributes()->setFloat("values", 7.0);
    return m;
  };
  auto noId = [&] {
    auto* m = valuesMessage("QuorvelValues", good);
    m->setMessageID(nullptr);
    return m;
  };
  const Case cases[] = {
      {"null message", nullptr},
      {"unknown id", valuesMessage("SomeoneElsesMessage", good)},
      {"no id", noId()},
      {"empty id", valuesMessage("", good)},
      {"id of another case", valuesMessage("quorvelvalues", good)},
      {"no values", noAttributes()},
      {"values under another name", wrongAttribute()},
      {"values as a float", asFloat()},
      {"one value short", valuesMessage("QuorvelValues", short_)},
      {"one value more", valuesMessage("QuorvelStateLoaded", more)},
      {"five values, as before the shapes",
       valuesMessage("QuorvelValues", {7.0, 30.0, 1.0, 1.0, 3.0})},
      {"no bytes", valuesMessage("QuorvelStateLoaded", {})},
      {"rate out of range", valuesMessage("QuorvelStateLoaded", outOfRange)},
      {"not a number", valuesMessage("QuorvelValues", notANumber)},
      {"division past the last", valuesMessage("QuorvelValues", pastDivision)},
      {"shape past the last", valuesMessage("QuorvelValues", pastShape)},
      {"spread out of range", valuesMessage("QuorvelStateLoaded", spreadOut)},
      {"offset negative", valuesMessage("QuorvelValues", offsetNegative)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (vst3::IConnectionPoint* point : {processorPoint_, controllerPoint_}) {
      const vst3::tresult result = point->notify(c.message);
      if (c.message == nullptr) {
        EXPECT_EQ(result, vst3::kInvalidArgument);
      } else {
        EXPECT_EQ(result, vst3::kResultFalse);
      }
    }
    MemoryStream processorNow, controllerNow;
    ASSERT_EQ(component_->getState(&processorNow), vst3::kResultOk);
    ASSERT_EQ(controller_->getState(&controllerNow), vst3::kResultOk);
    EXPECT_EQ(processorNow.bytes(), before);
    EXPECT_EQ(controllerNow.bytes(), controllerState(before));
    if (c.message != nullptr) {
      EXPECT_EQ(c.message->release(), 0u);
    }
  }
  // The controller has no use for the controller's own message.
  HostMessage* values = valuesMessage("QuorvelValues", good);
  EXPECT_EQ(controllerPoint_->notify(values), vst3::kResultFalse);
  EXPECT_EQ(values->release(), 0u);
  // Good ones are taken, a half entry to the nearest.
  HostMessage* loaded = valuesMessage("QuorvelStateLoaded", halfEntry);
  for (vst3::IConnectionPoint* point : {processorPoint_, controllerPoint_}) {
    EXPECT_EQ(point->notify(loaded), vst3::kResultOk);
  }
  EXPECT_EQ(loaded->release(), 0u);
  MemoryStream processorNow, controllerNow;
  ASSERT_EQ(component_->getState(&processorNow), vst3::kResultOk);
  ASSERT_EQ(controller_->getState(&controllerNow), vst3::kResultOk);
  EXPECT_EQ(processorNow.bytes(), quorvelState(7.0, 30.0, 1.0, 1.0, 13.0));
  EXPECT_EQ(controllerNow.bytes(),
            controllerState(quorvelState(7.0, 30.0, 1.0, 1.0, 13.0)));
  finish();
  EXPECT_EQ(host_.alive(), 0);
}

TEST_F(ConnectionTest, TerminateDropsAPeerStillConnected) {
  make(&host_);
  ConnectionProxy fromProcessor(processorPoint_);
  ConnectionProxy fromController(controllerPoint_);
  ASSERT_EQ(fromProcessor.connect(controllerPoint_), vst3::kResultOk);
  ASSERT_EQ(fromController.connect(processorPoint_), vst3::kResultOk);
  EXPECT_EQ(component_->terminate(), vst3::kResultOk);
  EXPECT_EQ(controller_->terminate(), vst3::kResultOk);
  EXPECT_EQ(fromProcessor.references(), 0);
  EXPECT_EQ(fromController.references(), 0);
  EXPECT_EQ(host_.references(), 0);
  // Dropped already: a late disconnect is refused and releases nothing.
  EXPECT_EQ(processorPoint_->disconnect(&fromProcessor), vst3::kResultFalse);
  EXPECT_EQ(fromProcessor.references(), 0);
  processorPoint_->release();
  controllerPoint_->release();
  EXPECT_EQ(component_->release(), 0u);
  EXPECT_EQ(controller_->release(), 0u);
}

TEST_F(ConnectionTest, WithoutAHostApplicationEverythingElseWorks) {
  // A context that is not a host application, and none at all.
  ConnectionProxy notAnApplication(nullptr);
  for (vst3::FUnknown* context :
       {static_cast<vst3::FUnknown*>(&notAnApplication),
        static_cast<vst3::FUnknown*>(nullptr)}) {
    SCOPED_TRACE(context == nullptr ? "no context" : "another kind of context");
    make(context);
    ConnectionProxy fromProcessor(processorPoint_);
    ConnectionProxy fromController(controllerPoint_);
    ASSERT_EQ(fromProcessor.connect(controllerPoint_), vst3::kResultOk);
    ASSERT_EQ(fromController.connect(processorPoint_), vst3::kResultOk);
    // No messages can be made, so none go; the values are as set.
    ASSERT_EQ(controller_->setParamNormalized(1, 0.8), vst3::kResultOk);
    EXPECT_EQ(controller_->getParamNormalized(1), 0.8);
    MemoryStream state(quorvelState(6.0, 20.0, 0.0));
    ASSERT_EQ(component_->setState(&state), vst3::kResultOk);
    EXPECT_EQ(processorValues()[0], 6.0);
    EXPECT_TRUE(fromProcessor.passed().empty());
    EXPECT_TRUE(fromController.passed().empty());
    // Messages from elsewhere are still read.
    HostMessage* loaded =
        valuesMessage("QuorvelStateLoaded", allValues({6.0, 20.0, 0.0, 0.0, 8.0}));
    EXPECT_EQ(controllerPoint_->notify(loaded), vst3::kResultOk);
    EXPECT_EQ(loaded->release(), 0u);
    EXPECT_NEAR(controller_->getParamNormalized(0), rateNormalized(6.0), 1e-12);
    ASSERT_EQ(fromProcessor.disconnect(controllerPoint_), vst3::kResultOk);
    ASSERT_EQ(fromController.disconnect(processorPoint_), vst3::kResultOk);
    EXPECT_EQ(notAnApplication.references(), 0);
    finish();
  }
}

TEST_F(ConnectionTest,
       TheControllersEditsCountUnlessABlockFollowsWhileAudioRuns) {
  // A processor set up as a host sets it up, joined to a controller, with
  // audio switched on and off, blocks with and without samples. While audio
  // runs, an edit counts in the state until a block with samples follows
  // it (the host's queues then rule); it becomes the sound's only when
  // processing or the processor is switched.
  RunningProcessor p(factory(), 48000, vst3::kSample32, "", vst3::kStereo,
                     &host_, false);
  ASSERT_TRUE(p.ready());
  vst3::IConnectionPoint* processorPoint = connectionPointOf(p.component());
  auto message = [](double depth) {
    return valuesMessage("QuorvelValues",
                         allValues({4.0, depth, 0.0, 0.0, 8.0}));
  };
  auto depthNow = [&p] {
    MemoryStream saved;
    EXPECT_EQ(p.component()->getState(&saved), vst3::kResultOk);
    double depth = -1;
    std::memcpy(&depth, saved.bytes().data() + 12 + 8, 8);
    return depth;
  };
  const Stereo one = testSignal(48000, 64);
  const Stereo none = {Channel(), Channel()};
  struct Step {
    const char* what;
    char action;      // 's'tart, 'x' stop, 'p'rocess, '0' process no samples,
                      // 'm'essage, 'e' a message then a block (the host's
                      // queues played on after it), 'l'oaded
    double depth;     // of a message
    double expected;  // depth after
  };
  const Step steps[] = {
      {"set up, not started: taken", 'm', 10, 10},
      {"started, nothing processed yet: taken", 's', 0, 10},
      {"started: taken", 'm', 20, 20},
      {"a block without samples", '0', 0, 20},
      {"still taken", 'm', 30, 30},
      {"a block with samples", 'p', 0, 30},
      {"audio runs: the host's queues rule", 'e', 40, 30},
      {"audio runs, no block after it yet: the state holds it", 'm', 41, 41},
      {"a block after it: the host's queues rule", 'p', 0, 30},
      {"no block after it: audio stopped unannounced", 'm', 42, 42},
      {"a newer one, still no block", 'm', 43, 43},
      {"a loaded state is taken while audio runs, over a pending edit", 'l', 45,
       45},
      {"and holds after a block", 'p', 0, 45},
      {"a message with no block after it", 'm', 47, 47},
      {"stopped: it is taken", 'x', 0, 47},
      {"started again: it holds", 's', 0, 47},
      {"and holds after a block", 'p', 0, 47},
      {"stopped", 'x', 0, 47},
      {"stopped: taken", 'm', 50, 50},
      {"started again", 's', 0, 50},
      {"taken again", 'm', 60, 60},
      {"a block", 'p', 0, 60},
      {"ignored again", 'e', 70, 60},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    switch (s.action) {
      case 's':
        p.start();
        break;
      case 'x':
        p.stop();
        break;
      case 'p':
        p.block(one);
        break;
      case '0':
        p.block(none);
        break;
      case 'm':
      case 'e':
      case 'l': {
        HostMessage* m =
            s.action != 'l'
                ? message(s.depth)
                : valuesMessage("QuorvelStateLoaded",
                                allValues({4.0, s.depth, 0.0, 0.0, 8.0}));
        EXPECT_EQ(processorPoint->notify(m), vst3::kResultOk);
        EXPECT_EQ(m->release(), 0u);
        if (s.action == 'e') p.block(one);
        break;
      }
    }
    EXPECT_EQ(depthNow(), s.expected);
  }
  processorPoint->release();
}

}  // namespace
