// The Quorvel module as a VST3 host sees it: its factory, its two classes,
// their buses, parameters and state, and the sound it makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "plugin_fixture.h"

namespace {

// Loads the built module through the fixture and compares what it answers with expectations worked
// out here. The expected names, ids and flags come from the bundle's moduleinfo.json, which is
// parsed once and read by category or by class index. The sound tests drive a RunningProcessor
// from a saved state string, then compare each output sample with the input or with a gain
// computed from the sample's index. State strings also link the processor and the controller,
// since both must read and write the same bytes. Objects made by create start with one reference,
// so a test ends by releasing them and expecting a count of 0.
const std::string kBundleModule = "./Contents/x86_64-linux/Quorvel_1_1.so";
const std::string kModuleInfo = "./Contents/Resources/moduleinfo.json";

// The parsed value is a function-level static, so the bundle is read on the first call and
// references into it stay valid until the program ends. classInfo and the tests rely on that when
// they keep references to parts of it.
const nlohmann::json& moduleInfo() {
  // A text that is not JSON gives a discarded value, on which every lookup
  // throws, and so fails the test that makes it.
  static const nlohmann::json info =
      nlohmann::json::parse(bundleMember(kModuleInfo), nullptr, false);
  return info;
}

// Returns the first class whose category matches, as a reference into the cached module info. When
// there is none, the failure is recorded here and a null value is returned, on which a later at()
// throws, so the calling test ends there instead of comparing against made-up data.
const nlohmann::json& classInfo(const std::string& category) {
  for (const nlohmann::json& c : moduleInfo().at("Classes")) {
    if (c.at("Category").get<std::string>() == category) return c;
  }
  // Static because the function returns a reference, which must outlive the call.
  static const nlohmann::json none;
  ADD_FAILURE() << "no " << category << " in moduleinfo.json";
  return none;
}

// Turns the 32 hex digits of a class id into its 16 raw bytes, the form in which the module hands
// ids out. A CID starting with "E831" gives the bytes 0xE8 and 0x31 first.
std::string cidOf(const std::string& category) {
  std::string cid(16, '\0');
  const std::string& hex = classInfo(category).at("CID").get<std::string>();
  // The second condition keeps substr inside a text that is too short. Bytes without a full pair
  // of digits then stay zero, and the comparison in the caller fails instead of the parse.
  for (size_t i = 0; i < 16 && 2 * i + 1 < hex.size(); ++i) {
    cid[i] = static_cast<char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  }
  return cid;
}

// Pins each interface id as its bytes lie in memory. On this platform the four 32-bit words are
// stored with the high byte first, so the hex text reads like the words written one after the
// other: kIComponentIid begins E8 31 FF 31. A host compares these bytes, so one swapped word would
// make every query for that interface fail.
TEST(PluginInterfacesTest, IdsAreTheFourWordsInOrder) {
  struct Case {
    const char* name;
    const vst3::Uid& id;
    const char* hex;
  };
  const Case cases[] = {
      {"FUnknown", vst3::kFUnknownIid, "0000000000000000C000000000000046"},
      {"IPluginBase", vst3::kIPluginBaseIid,
       "22888DDB156E45AE8358B34808190625"},
      {"IPluginFactory", vst3::kIPluginFactoryIid,
       "7A4D811C52114A1FAED9D2EE0B43BF9F"},
      {"IPluginFactory2", vst3::kIPluginFactory2Iid,
       "0007B650F24B4C0BA464EDB9F00B2ABB"},
      {"IPluginFactory3", vst3::kIPluginFactory3Iid,
       "4555A2ABC1234E579B12291036878931"},
      {"IComponent", vst3::kIComponentIid, "E831FF31F2D54301928EBBEE25697802"},
      {"IAudioProcessor", vst3::kIAudioProcessorIid,
       "42043F99B7DA453CA569E79D9AAEC33D"},
      {"IEditController", vst3::kIEditControllerIid,
       "DCD7BBE37742448DA874AACC979C759E"},
      {"IBStream", vst3::kIBStreamIid, "C3BF6EA2309947529B6BF9901EE33E9B"},
      {"IProcessContextRequirements", vst3::kIProcessContextRequirementsIid,
       "2A654303EF764E3D95B5FE83730EF6D0"},
  };
  // The name is printed with a mismatch, because two hex strings alone don't tell which interface
  // is meant.
  for (const Case& c : cases) {
    EXPECT_EQ(hexId(c.id.bytes), c.hex) << c.name;
  }
}

// Compares the complete list, so an additional exported symbol fails the test just as a missing
// one does. A helper function that becomes visible in the shared library shows up here.
TEST(PluginModuleTest, ExportsTheThreeEntryPointsOnly) {
  std::vector<std::string> names = exportedSymbols(bundleMember(kBundleModule));
  // The order of a symbol table carries no meaning, so the names are sorted to match the
  // alphabetical list below.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"GetPluginFactory", "ModuleEntry",
                                             "ModuleExit"}));
}

// The factory and the JSON file describe the same module to a host, one before and one after the
// library is loaded, so a change to one has to be made in the other too.
TEST_F(PluginHostTest, FactoryInfoIsTheModuleInfo) {
  const nlohmann::json& factoryInfo = moduleInfo().at("Factory Info");
  ASSERT_TRUE(factoryInfo.is_object());
  vst3::PFactoryInfo info;
  ASSERT_EQ(factory()->getFactoryInfo(&info), vst3::kResultOk);
  EXPECT_EQ(std::string(info.vendor),
            factoryInfo.at("Vendor").get<std::string>());
  EXPECT_EQ(std::string(info.url), factoryInfo.at("URL").get<std::string>());
  EXPECT_EQ(std::string(info.email),
            factoryInfo.at("E-Mail").get<std::string>());
  // Just the Unicode bit is compared. The other flag bits may have any value without failing this
  // test.
  EXPECT_EQ((info.flags & vst3::kFactoryUnicode) != 0,
            factoryInfo.at("Flags").at("Unicode").get<bool>());
}

// Asks for each class through all three generations of class info and holds every answer against
// the same JSON entry. The index matters as well: class i of the factory has to be entry i of the
// file.
TEST_F(PluginHostTest, ClassesAreTheModuleInfos) {
  const nlohmann::json& classes = moduleInfo().at("Classes");
  ASSERT_EQ(factory()->countClasses(), static_cast<int>(classes.size()));
  // Fixes the number of classes, which the query for index 2 at the end depends on for being one
  // past the last.
  ASSERT_EQ(classes.size(), 2u);
  void* obj = nullptr;
  ASSERT_EQ(
      factory()->queryInterface(iidBytes(vst3::kIPluginFactory3Iid), &obj),
      vst3::kResultOk);
  // The cast is valid because queryInterface was asked for exactly this interface and has returned
  // success.
  auto* factory3 = static_cast<vst3::IPluginFactory3*>(obj);
  for (int i = 0; i < factory()->countClasses(); ++i) {
    const nlohmann::json& expected = classes[i];
    SCOPED_TRACE(expected.at("Name").get<std::string>());
    // The factory reports sub categories as one string joined by '|', while the file lists them as
    // an array. Entries "A" and "B" become "A|B", with no bar in front of the first, and an empty
    // array gives an empty string.
    std::string subCategories;
    for (const nlohmann::json& sub : expected.at("Sub Categories")) {
      if (!subCategories.empty()) subCategories += '|';
      subCategories += sub.get<std::string>();
    }
    const int cardinality = expected.at("Cardinality").get<int>();

    vst3::PClassInfo one;
    ASSERT_EQ(factory()->getClassInfo(i, &one), vst3::kResultOk);
    EXPECT_EQ(hexId(one.cid), expected.at("CID").get<std::string>());
    EXPECT_EQ(one.cardinality, cardinality);
    EXPECT_EQ(std::string(one.category),
              expected.at("Category").get<std::string>());
    EXPECT_EQ(std::string(one.name), expected.at("Name").get<std::string>());

    // The second generation adds class flags, sub categories, vendor and versions to what
    // PClassInfo carries.
    vst3::PClassInfo2 two;
    ASSERT_EQ(factory3->getClassInfo2(i, &two), vst3::kResultOk);
    EXPECT_EQ(hexId(two.cid), expected.at("CID").get<std::string>());
    EXPECT_EQ(std::string(two.category),
              expected.at("Category").get<std::string>());
    EXPECT_EQ(std::string(two.name), expected.at("Name").get<std::string>());
    EXPECT_EQ(two.classFlags, expected.at("Class Flags").get<std::uint32_t>());
    EXPECT_EQ(std::string(two.subCategories), subCategories);
    EXPECT_EQ(std::string(two.vendor),
              expected.at("Vendor").get<std::string>());
    EXPECT_EQ(std::string(two.version),
              expected.at("Version").get<std::string>());
    EXPECT_EQ(std::string(two.sdkVersion),
              expected.at("SDKVersion").get<std::string>());

    // In the Unicode form the name, vendor and version texts are 16-bit and go through narrow
    // before they are compared. The category and sub categories stay 8-bit there and are compared
    // directly.
    vst3::PClassInfoW wide;
    ASSERT_EQ(factory3->getClassInfoUnicode(i, &wide), vst3::kResultOk);
    EXPECT_EQ(hexId(wide.cid), expected.at("CID").get<std::string>());
    EXPECT_EQ(wide.cardinality, cardinality);
    EXPECT_EQ(std::string(wide.category),
              expected.at("Category").get<std::string>());
    EXPECT_EQ(narrow(wide.name), expected.at("Name").get<std::string>());
    EXPECT_EQ(wide.classFlags, expected.at("Class Flags").get<std::uint32_t>());
    EXPECT_EQ(std::string(wide.subCategories), subCategories);
    EXPECT_EQ(narrow(wide.vendor), expected.at("Vendor").get<std::string>());
    EXPECT_EQ(narrow(wide.version), expected.at("Version").get<std::string>());
    EXPECT_EQ(narrow(wide.sdkVersion),
              expected.at("SDKVersion").get<std::string>());
  }
  // Written out as a literal, so a release with a new version number has to change this line along
  // with the module info.
  EXPECT_EQ(moduleInfo().at("Version").get<std::string>(), "1.1.7");
  vst3::PClassInfo none;
  EXPECT_NE(factory()->getClassInfo(2, &none), vst3::kResultOk);
  // Starts as a non-null pointer, so the check for null below proves that a refused createInstance
  // cleared it and did not just leave it alone.
  void* nothing = &none;
  const std::string unknown(16, '\x5A');
  EXPECT_NE(factory()->createInstance(unknown.data(),
                                      iidBytes(vst3::kFUnknownIid), &nothing),
            vst3::kResultOk);
  EXPECT_EQ(nothing, nullptr);
}

// Checks which interfaces each object answers to, that a refusal clears the result pointer, and
// that the count is kept per object and not per interface. The objects come from create with a
// count of 1, and each row of the table has to bring them back to that count, or the numbers in
// the next row would be off.
TEST_F(PluginHostTest, ObjectsAnswerTheirInterfacesAndCountReferences) {
  auto* component =
      create<vst3::IComponent>("Audio Module Class", vst3::kIComponentIid);
  auto* controller = create<vst3::IEditController>("Component Controller Class",
                                                   vst3::kIEditControllerIid);
  ASSERT_NE(component, nullptr);
  ASSERT_NE(controller, nullptr);
  // Interfaces neither object has: one hosts often ask for, and a made-up one.
  const vst3::Uid connectionPoint =
      vst3::makeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
  const vst3::Uid madeUp =
      vst3::makeUid(0x9E3779B9, 0x7F4A7C15, 0xF39CC060, 0x5CEDC834);
  // The id is held by reference, so the two local ids above must live as long as the table.
  struct Case {
    const char* what;
    vst3::FUnknown* object;
    const vst3::Uid& iid;
    bool answers;
  };
  // The refusals matter as much as the answers. The processor must not pass for a controller, nor
  // the controller for a component, because they are separate classes that a host creates one by
  // one.
  const Case cases[] = {
      {"factory: FUnknown", factory(), vst3::kFUnknownIid, true},
      {"factory: IPluginFactory", factory(), vst3::kIPluginFactoryIid, true},
      {"factory: IPluginFactory2", factory(), vst3::kIPluginFactory2Iid, true},
      {"factory: IPluginFactory3", factory(), vst3::kIPluginFactory3Iid, true},
      {"factory: IComponent", factory(), vst3::kIComponentIid, false},
      {"processor: FUnknown", component, vst3::kFUnknownIid, true},
      {"processor: IPluginBase", component, vst3::kIPluginBaseIid, true},
      {"processor: IComponent", component, vst3::kIComponentIid, true},
      {"processor: IAudioProcessor", component, vst3::kIAudioProcessorIid,
       true},
      {"processor: IEditController", component, vst3::kIEditControllerIid,
       false},
      {"processor: IPluginFactory", component, vst3::kIPluginFactoryIid, false},
      {"processor: IProcessContextRequirements", component,
       vst3::kIProcessContextRequirementsIid, true},
      {"processor: IConnectionPoint", component, connectionPoint, false},
      {"processor: made up", component, madeUp, false},
      {"controller: FUnknown", controller, vst3::kFUnknownIid, true},
      {"controller: IPluginBase", controller, vst3::kIPluginBaseIid, true},
      {"controller: IEditController", controller, vst3::kIEditControllerIid,
       true},
      {"controller: IComponent", controller, vst3::kIComponentIid, false},
      {"controller: IAudioProcessor", controller, vst3::kIAudioProcessorIid,
       false},
      {"controller: IProcessContextRequirements", controller,
       vst3::kIProcessContextRequirementsIid, false},
      {"controller: IConnectionPoint", controller, connectionPoint, false},
      {"controller: made up", controller, madeUp, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Any non-null value would do here. It makes sure that the null expected after a refusal was
    // written by the call.
    void* obj = &obj;
    const vst3::tresult result =
        c.object->queryInterface(iidBytes(c.iid), &obj);
    // A refused query hands out no reference, so there is nothing to release before the next row.
    if (!c.answers) {
      EXPECT_EQ(result, vst3::kNoInterface);
      EXPECT_EQ(obj, nullptr);
      continue;
    }
    ASSERT_EQ(result, vst3::kResultOk);
    ASSERT_NE(obj, nullptr);
    // Every interface of an object shares the one count: the new reference
    // is the second, and releasing it leaves the first.
    auto* unknown = static_cast<vst3::FUnknown*>(obj);
    // The factory is left out because its count isn't known here: the fixture and other callers
    // may hold references to it. For the other two the count runs 1 from create, 2 from the query,
    // 3 from addRef, and 2 again once released through the original pointer. Adding through one
    // pointer and releasing through the other is what shows that they share one count.
    if (c.object != factory()) {
      EXPECT_EQ(unknown->addRef(), 3u);
      EXPECT_EQ(c.object->release(), 2u);
    }
    // Gives back the reference from queryInterface, which returns the objects to a count of 1.
    unknown->release();
  }
  // An IAudioProcessor pointer works as one.
  void* obj = nullptr;
  ASSERT_EQ(
      component->queryInterface(iidBytes(vst3::kIAudioProcessorIid), &obj),
      vst3::kResultOk);
  auto* audio = static_cast<vst3::IAudioProcessor*>(obj);
  EXPECT_EQ(audio->canProcessSampleSize(vst3::kSample32), vst3::kResultTrue);
  // Zero tells the host that no sound follows once the input has ended, so it may stop processing
  // at once.
  EXPECT_EQ(audio->getTailSamples(), 0u);
  // The query raised the count to 2, so releasing the audio interface leaves the reference from
  // create, and the release after it destroys the object.
  EXPECT_EQ(audio->release(), 1u);
  EXPECT_EQ(component->release(), 0u);
  EXPECT_EQ(controller->release(), 0u);
}

// Covers what a host negotiates before sound flows: the buses, the arrangements and sample sizes
// they accept, the link to the controller class, and the processing setup.
TEST_F(PluginHostTest, HasOneInputAndOneOutputBus) {
  RunningProcessor p(factory(), 44100, vst3::kSample32);
  ASSERT_TRUE(p.ready());
  vst3::IComponent* component = p.component();
  struct Bus {
    std::int32_t type, dir;
    int count;
  };
  // Event buses are listed with a count of 0, so the test also proves that the effect doesn't
  // claim to take or send notes.
  const Bus buses[] = {{vst3::kAudio, vst3::kInput, 1},
                       {vst3::kAudio, vst3::kOutput, 1},
                       {vst3::kEvent, vst3::kInput, 0},
                       {vst3::kEvent, vst3::kOutput, 0}};
  for (const Bus& bus : buses) {
    SCOPED_TRACE(testing::Message()
                 << "type " << bus.type << " dir " << bus.dir);
    ASSERT_EQ(component->getBusCount(bus.type, bus.dir), bus.count);
    vst3::BusInfo info;
    for (int i = 0; i < bus.count; ++i) {
      ASSERT_EQ(component->getBusInfo(bus.type, bus.dir, i, info),
                vst3::kResultOk);
      EXPECT_EQ(info.mediaType, bus.type);
      EXPECT_EQ(info.direction, bus.dir);
      EXPECT_EQ(info.channelCount, 2);
      EXPECT_EQ(info.busType, vst3::kMain);
      EXPECT_EQ(info.flags, vst3::kDefaultActive);
      EXPECT_FALSE(narrow(info.name).empty());
      vst3::SpeakerArrangement arrangement = 0;
      EXPECT_EQ(p.audio()->getBusArrangement(bus.dir, i, arrangement),
                vst3::kResultOk);
      EXPECT_EQ(arrangement, vst3::kStereo);
    }
    // The count is also the first index past the end. For audio that is bus 1, for events bus 0,
    // and both must be refused.
    EXPECT_NE(component->getBusInfo(bus.type, bus.dir, bus.count, info),
              vst3::kResultOk);
  }
  vst3::TUID controllerId;
  ASSERT_EQ(component->getControllerClassId(controllerId), vst3::kResultOk);
  // The id is raw bytes that may include zeros, so the length is given. A string built from the
  // pointer alone would stop at the first zero byte.
  EXPECT_EQ(std::string(controllerId, 16), cidOf("Component Controller Class"));

  // Stereo or mono on both buses; anything refused leaves the arrangement
  // in force as it was.
  struct Arrangement {
    const char* what;
    std::vector<vst3::SpeakerArrangement> in, out;
    vst3::tresult result;
    int channels;  // in force afterwards
  };
  // The rows run in order on one processor and build on each other: after "mono" is accepted, the
  // two refusals that follow must still report 1 channel, and after "back to stereo" the remaining
  // ones must report 2. Inserting or moving a row therefore changes the channel counts expected
  // after it. An arrangement is a set of speaker bits, so 0x3F names six speakers, and the value 1
  // names a single speaker that is still not the same as kMono.
  const Arrangement arrangements[] = {
      {"stereo", {vst3::kStereo}, {vst3::kStereo}, vst3::kResultTrue, 2},
      {"mono", {vst3::kMono}, {vst3::kMono}, vst3::kResultTrue, 1},
      {"left only", {1}, {1}, vst3::kResultFalse, 1},
      {"stereo to mono", {vst3::kStereo}, {vst3::kMono}, vst3::kResultFalse, 1},
      {"back to stereo",
       {vst3::kStereo},
       {vst3::kStereo},
       vst3::kResultTrue,
       2},
      {"mono to stereo", {vst3::kMono}, {vst3::kStereo}, vst3::kResultFalse, 2},
      {"5.1", {0x3F}, {0x3F}, vst3::kResultFalse, 2},
      {"two inputs",
       {vst3::kStereo, vst3::kStereo},
       {vst3::kStereo},
       vst3::kResultFalse,
       2},
      {"no buses", {}, {}, vst3::kResultFalse, 2},
  };
  // Each row is copied, not bound to a const reference, because data() has to give pointers to
  // arrangements that aren't const.
  for (Arrangement a : arrangements) {
    SCOPED_TRACE(a.what);
    EXPECT_EQ(p.audio()->setBusArrangements(
                  a.in.data(), static_cast<int>(a.in.size()), a.out.data(),
                  static_cast<int>(a.out.size())),
              a.result);
    // Both directions are read back, so a call that changed the input bus and then refused because
    // of the output would be noticed.
    for (int dir : {vst3::kInput, vst3::kOutput}) {
      vst3::BusInfo info;
      ASSERT_EQ(component->getBusInfo(vst3::kAudio, dir, 0, info),
                vst3::kResultOk);
      EXPECT_EQ(info.channelCount, a.channels);
      vst3::SpeakerArrangement arrangement = 0;
      ASSERT_EQ(p.audio()->getBusArrangement(dir, 0, arrangement),
                vst3::kResultOk);
      EXPECT_EQ(arrangement, a.channels == 2 ? vst3::kStereo : vst3::kMono);
    }
  }
  // The value 2 is neither of the two sample sizes and stands for any a host might make up.
  const std::pair<int, vst3::tresult> sizes[] = {
      {vst3::kSample32, vst3::kResultTrue},
      {vst3::kSample64, vst3::kResultTrue},
      {2, vst3::kResultFalse}};
  for (const auto& [size, result] : sizes) {
    EXPECT_EQ(p.audio()->canProcessSampleSize(size), result) << size;
  }

  // Setups as hosts hand them in before activating, odd ones included.
  auto* fresh =
      create<vst3::IComponent>("Audio Module Class", vst3::kIComponentIid);
  ASSERT_NE(fresh, nullptr);
  void* obj = nullptr;
  ASSERT_EQ(fresh->queryInterface(iidBytes(vst3::kIAudioProcessorIid), &obj),
            vst3::kResultOk);
  auto* audio = static_cast<vst3::IAudioProcessor*>(obj);
  struct Setup {
    const char* what;
    double sampleRate;
    int sampleSize;
    int maxSamplesPerBlock;
    vst3::tresult result;
  };
  // The rate limits are pinned by neighbours: 0.5 is refused and 1 accepted, 768000 accepted and
  // 1e300 refused. A block size of 0 counts as acceptable. All rows go to the same object, so the
  // accepted "one sample a second" also shows that a refusal doesn't block later setups.
  const Setup setups[] = {
      {"44.1 kHz", 44100, vst3::kSample32, 512, vst3::kResultOk},
      {"8 kHz in blocks of one", 8000, vst3::kSample32, 1, vst3::kResultOk},
      {"22.05 kHz, no block size", 22050, vst3::kSample32, 0, vst3::kResultOk},
      {"768 kHz, 64-bit", 768000, vst3::kSample64, 8192, vst3::kResultOk},
      {"zero", 0, vst3::kSample32, 512, vst3::kInvalidArgument},
      {"half a sample a second", 0.5, vst3::kSample32, 512,
       vst3::kInvalidArgument},
      {"one sample a second", 1, vst3::kSample32, 512, vst3::kResultOk},
      {"negative", -44100, vst3::kSample32, 512, vst3::kInvalidArgument},
      {"not a number", std::nan(""), vst3::kSample32, 512,
       vst3::kInvalidArgument},
      {"infinite", HUGE_VAL, vst3::kSample32, 512, vst3::kInvalidArgument},
      {"beyond any clock", 1e300, vst3::kSample32, 512, vst3::kInvalidArgument},
      {"sample size 2", 44100, 2, 512, vst3::kInvalidArgument},
  };
  for (const Setup& setup : setups) {
    SCOPED_TRACE(setup.what);
    // The fields are filled by position: process mode, sample size, largest block, sample rate.
    // Mode 0 is realtime.
    vst3::ProcessSetup given{0, setup.sampleSize, setup.maxSamplesPerBlock,
                             setup.sampleRate};
    EXPECT_EQ(audio->setupProcessing(given), setup.result);
  }
  EXPECT_EQ(audio->release(), 1u);
  EXPECT_EQ(fresh->release(), 0u);
}

// With no modulation to apply, the output must equal the input exactly, not just closely. The
// bypass case keeps the depth at 100 %, so it is the bypass alone that holds the signal unchanged.
TEST_F(PluginHostTest, DepthZeroAndBypassLeaveTheSignalAlone) {
  struct Case {
    const char* what;
    std::string state;
  };
  const Case cases[] = {
      {"depth 0", quorvelState(7.0, 0.0, 0.0)},
      {"bypass", quorvelState(7.0, 100.0, 1.0)},
  };
  for (const Format& format : kFormats) {
    for (const Case& c : cases) {
      // Also denormal numbers while denormals are flushed to zero, as audio
      // threads run: multiplying by a gain of 1 would turn them into 0,
      // copying does not.
      for (bool denormals : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.what << ", " << format.name
                                        << (denormals ? ", denormals" : ""));
        RunningProcessor p(factory(), format.sampleRate, format.sampleSize,
                           c.state);
        ASSERT_TRUE(p.ready());
        // Both values lie below the smallest normal number of their format, about 1.2e-38 for
        // 32-bit and 2.2e-308 for 64-bit floats. The 32-bit one is rounded to float first, so that
        // it survives the trip through a float buffer unchanged.
        const double tiny =
            format.sampleSize == vst3::kSample32 ? 1e-40f : 1e-310;
        Stereo in = testSignal(format.sampleRate, 20000);
        if (denormals) {
          // Flushing is switched on after the processor is ready and before the blocks run, so it
          // applies to the processing itself.
          p.flushDenormals();
          in = {Channel(3000, tiny), Channel(3000, -tiny)};
        }
        const Stereo out = p.run(in, 512);
        for (int ch = 0; ch < 2; ++ch) {
          for (size_t n = 0; n < in[ch].size(); ++n) {
            // ASSERT_EQ and not ASSERT_NEAR, since a single rounding on the way would already
            // break the promise. It also stops at the first wrong sample instead of printing
            // thousands.
            ASSERT_EQ(out[ch][n], in[ch][n]) << "channel " << ch << " at " << n;
          }
        }
      }
    }
  }
}

// Smoothing that only creeps towards its target would leave the gain a little off 1 for good. This
// test demands that the transition ends and that the samples after it are the input's own.
TEST_F(PluginHostTest, SwitchingToBypassOrDepthZeroEndsBitForBit) {
  struct Case {
    const char* what;
    vst3::ParamID id;
    double normalized;
  };
  // The middle value is a parameter id, 2 for bypass and 1 for depth, and the last one is
  // normalized, so a depth of 100 % would be 1.0 here.
  const Case cases[] = {{"bypass on", 2, 1.0}, {"depth to 0", 1, 0.0}};
  for (const Format& format : kFormats) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << format.name);
      RunningProcessor p(factory(), format.sampleRate, format.sampleSize,
                         quorvelState(5.0, 100.0, 0.0));
      ASSERT_TRUE(p.ready());
      const Stereo in = testSignal(format.sampleRate, 20000);
      const Stereo out = p.run(in, 256, {{5000, c.id, c.normalized}});
      // Smoothed for a moment, then untouched.
      const size_t settled = 5000 + static_cast<size_t>(format.sampleRate / 20);
      for (int ch = 0; ch < 2; ++ch) {
        for (size_t n = settled; n < in[ch].size(); ++n) {
          ASSERT_EQ(out[ch][n], in[ch][n]) << "channel " << ch << " at " << n;
        }
      }
      // The right channel of the test signal is constant, so any step in it comes from the gain.
      // At 44100 samples a second the 5 Hz curve stands at about 0.04 at sample 5000, and an
      // unsmoothed switch to a gain of 1 would step by nearly the whole level.
      EXPECT_LT(largestStep(out[1]), 0.01);
    }
  }
}

// Recomputes the gain for every sample from its time since the start, independent of any block. An
// oscillator that drifts by adding up rounding errors would leave the tolerance towards the end of
// the signal.
TEST_F(PluginHostTest, FullDepthFollowsTheGainCurve) {
  const double rates[] = {0.1, 1.0, 5.0, 20.0};
  for (const Format& format : kFormats) {
    for (double rate : rates) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, " << format.name);
      RunningProcessor p(factory(), format.sampleRate, format.sampleSize,
                         quorvelState(rate, 100.0, 0.0));
      ASSERT_TRUE(p.ready());
      const Stereo in = testSignal(format.sampleRate, 30000);
      const Stereo out = p.run(in, 500);
      for (size_t n = 0; n < in[0].size(); ++n) {
        const double t = n / format.sampleRate;
        // At full depth this equals (1 + cos) / 2: it starts at 1, falls to 0 half a cycle later
        // and returns. At 5 Hz the zero comes after 0.1 s. At 0.1 Hz the 30000 samples cover only
        // about 0.07 of a cycle at 44100 samples a second, and the gain gets no lower than about
        // 0.95.
        const double gain = 1 - (1 - std::cos(2 * kPi * rate * t)) / 2;
        for (int ch = 0; ch < 2; ++ch) {
          ASSERT_NEAR(out[ch][n], in[ch][n] * gain, 1e-6)
              << "channel " << ch << " at " << n;
        }
      }
    }
  }
}

// Cutting the signal into blocks must not affect the sound, so the second way of cutting has to
// give the very same samples as the first, while the curve itself is checked with a small
// tolerance.
TEST_F(PluginHostTest, HalfDepthFollowsTheGainCurveAcrossAnyBlocks) {
  const std::vector<int> blockSizes[] = {{4096}, {1, 7, 100, 333, 64, 4096}};
  const Format& format = kFormats[0];
  Stereo first;
  for (const std::vector<int>& sizes : blockSizes) {
    SCOPED_TRACE(testing::Message() << "first block " << sizes[0]);
    RunningProcessor p(factory(), format.sampleRate, format.sampleSize,
                       quorvelState(3.0, 50.0, 0.0));
    ASSERT_TRUE(p.ready());
    const Stereo in = testSignal(format.sampleRate, 20000);
    Stereo out;
    // Block i takes size i of the list, and the last size repeats once the list runs out. The
    // second list cuts at 1, 8, 108, 441, 505, 4601 and so on, and std::min shortens the final
    // block to what is left of the signal, here 3111 samples from 16889 to 20000.
    for (size_t start = 0, i = 0; start < in[0].size(); ++i) {
      const size_t end =
          std::min(in[0].size(), start + sizes[std::min(i, sizes.size() - 1)]);
      Stereo part;
      for (int ch = 0; ch < 2; ++ch) {
        part[ch].assign(in[ch].begin() + start, in[ch].begin() + end);
      }
      const Stereo done = p.block(part);
      for (int ch = 0; ch < 2; ++ch) {
        out[ch].insert(out[ch].end(), done[ch].begin(), done[ch].end());
      }
      // Advancing by the clipped end, not by the nominal size, is what lets the loop stop exactly
      // at the end of the signal.
      start = end;
    }
    for (size_t n = 0; n < in[0].size(); ++n) {
      // At 50 % the dip is only half as deep, so the gain moves between 1 and 0.5. At 3 Hz and
      // 44100 samples a second it reaches 0.5 at sample 7350.
      const double gain =
          1 - 0.5 * (1 - std::cos(2 * kPi * 3.0 * n / format.sampleRate)) / 2;
      ASSERT_NEAR(out[1][n], in[1][n] * gain, 1e-6) << n;
    }
    // An empty channel marks the first pass, which stores its output as the reference for the next
    // one.
    if (first[0].empty()) {
      first = out;
    } else {
      EXPECT_EQ(out, first);
    }
  }
}

// Changes parameters where a direct switch would be heard most and bounds the step between
// neighbouring samples. The rows with values that aren't numbers also check that such a value
// neither reaches the output nor ends up in the saved state.
TEST_F(PluginHostTest, ParameterJumpsDoNotJumpTheOutput) {
  struct Case {
    const char* what;
    std::string state;
    std::vector<RunningProcessor::Change> changes;
    std::string stateAfter;  // checked when not empty
  };
  const double nan = std::nan("");
  // At 5 Hz the gain is lowest 0.1 s in; the jumps come then.
  const Case cases[] = {
      {"depth 0 to 100 %", quorvelState(5.0, 0.0, 0.0), {{4410, 1, 1.0}}, ""},
      {"depth 100 to 0 %", quorvelState(5.0, 100.0, 0.0), {{4410, 1, 0.0}}, ""},
      {"bypass on", quorvelState(5.0, 100.0, 0.0), {{4410, 2, 1.0}}, ""},
      {"bypass off", quorvelState(5.0, 100.0, 1.0), {{4410, 2, 0.0}}, ""},
      {"rate 5 to 20 Hz",
       quorvelState(5.0, 100.0, 0.0),
       {{4000, 0, rateNormalized(20.0)}},
       ""},
      {"several at once",
       quorvelState(5.0, 0.0, 0.0),
       {{4410, 1, 1.0}, {4410, 0, 1.0}, {6000, 2, 1.0}},
       ""},
      // A value that is not a number carries none: the one before stays, and
      // later ones still count.
      {"rate not a number, then 10 Hz",
       quorvelState(5.0, 100.0, 0.0),
       {{4000, 0, nan}, {8000, 0, rateNormalized(10.0)}},
       ""},
      {"depth not a number",
       quorvelState(5.0, 100.0, 0.0),
       {{4000, 1, nan}},
       quorvelState(5.0, 100.0, 0.0)},
      {"bypass not a number",
       quorvelState(5.0, 100.0, 1.0),
       {{4000, 2, nan}},
       quorvelState(5.0, 100.0, 1.0)},
  };
  for (const Format& format : kFormats) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << format.name);
      RunningProcessor p(factory(), format.sampleRate, format.sampleSize,
                         c.state);
      ASSERT_TRUE(p.ready());
      const Stereo in = testSignal(format.sampleRate, 12000);
      // The curve's own slope is at most pi times the rate per second, so at 20 Hz and 44100
      // samples a second the gain moves by about 0.0014 per sample. That stays well below the
      // limit that follows, while a switch of depth without smoothing near the lowest gain would
      // step by almost the full level.
      const Stereo out = p.run(in, 441, c.changes);
      // The constant channel moves by less than 1 % of its level per sample.
      EXPECT_LT(largestStep(out[1]), 0.0075);
      // And it stays a number throughout.
      for (int ch = 0; ch < 2; ++ch) {
        // The index of the first sample that is infinite or not a number. If there is none,
        // find_if returns end and the index equals the size, so a failure prints where the trouble
        // starts.
        const size_t firstNotFinite =
            std::find_if(out[ch].begin(), out[ch].end(),
                         [](double v) { return !std::isfinite(v); }) -
            out[ch].begin();
        EXPECT_EQ(firstNotFinite, out[ch].size()) << "channel " << ch;
      }
      // The state is read after the run, when the processor has seen all the changes. A value that
      // isn't a number must have left the bytes exactly as they were loaded.
      if (!c.stateAfter.empty()) {
        MemoryStream now;
        ASSERT_EQ(p.component()->getState(&now), vst3::kResultOk);
        EXPECT_EQ(now.bytes(), c.stateAfter);
      }
    }
  }
}

// Takes one run from a fresh start as the reference and expects the same samples after each kind
// of restart a host may perform.
TEST_F(PluginHostTest, ProcessingRestartsFromTheStartOfTheCycle) {
  RunningProcessor p(factory(), 44100, vst3::kSample32,
                     quorvelState(3.0, 100.0, 0.0));
  ASSERT_TRUE(p.ready());
  const Stereo in = testSignal(44100, 3000);
  const Stereo first = p.run(in, 512);
  // Shows that the comparison below means something: without a restart the cycle goes on. The
  // first 3000 samples cover about a fifth of a 3 Hz cycle, so the second run begins at a gain
  // near 0.64 instead of 1.
  EXPECT_NE(p.run(in, 512), first);
  struct Restart {
    const char* what;
    void (*apply)(RunningProcessor&);
  };
  // The lambdas capture nothing and so convert to plain function pointers. The second row follows
  // the full order of a host, stopping processing before deactivating and starting it after
  // activating, and the last row shows that toggling the activation is enough by itself.
  const Restart restarts[] = {
      {"setProcessing",
       [](RunningProcessor& r) {
         r.audio()->setProcessing(false);
         r.audio()->setProcessing(true);
       }},
      {"setActive",
       [](RunningProcessor& r) {
         r.audio()->setProcessing(false);
         r.component()->setActive(false);
         r.component()->setActive(true);
         r.audio()->setProcessing(true);
       }},
      {"setActive alone",
       [](RunningProcessor& r) {
         r.component()->setActive(false);
         r.component()->setActive(true);
       }},
  };
  for (const Restart& restart : restarts) {
    SCOPED_TRACE(restart.what);
    restart.apply(p);
    // Each run leaves the cycle part way through, so the next restart in the table has something
    // to reset.
    EXPECT_EQ(p.run(in, 512), first);
  }
}

// Sends the sparse process calls that hosts make, for instance to deliver parameters while nothing
// plays, and then checks how silence flags pass from input to output.
TEST_F(PluginHostTest, HandlesEmptyBlocksMissingBuffersAndSilence) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    RunningProcessor p(factory(), format.sampleRate, format.sampleSize,
                       quorvelState(5.0, 100.0, 0.0));
    ASSERT_TRUE(p.ready());
    // A block with no samples and no buffers, only a parameter change.
    ParameterChanges changes;
    changes.set(1, 0.0);
    // Zero-initialized, so there are no samples, no buses and null pointers everywhere. The steps
    // below fill in one field after another, and the parameter changes stay attached for all three
    // calls.
    vst3::ProcessData empty{};
    empty.symbolicSampleSize = format.sampleSize;
    empty.inputParameterChanges = &changes;
    EXPECT_EQ(p.audio()->process(empty), vst3::kResultOk);
    // Samples but no buses.
    empty.numSamples = 64;
    EXPECT_EQ(p.audio()->process(empty), vst3::kResultOk);
    // Buses without channel buffers.
    vst3::AudioBusBuffers inBus{}, outBus{};
    // The buses announce two channels, but their buffer pointers are still null, so the processor
    // has to look at the pointers and not trust the channel count.
    inBus.numChannels = outBus.numChannels = 2;
    empty.numInputs = empty.numOutputs = 1;
    empty.inputs = &inBus;
    empty.outputs = &outBus;
    EXPECT_EQ(p.audio()->process(empty), vst3::kResultOk);
    // Input channels flagged silent come out as silence, flagged.
    struct Case {
      std::uint64_t silence;
      bool leftSilent, rightSilent;
    };
    // Bit 0 of the flags is the left channel and bit 1 the right, so 3 marks both.
    const Case cases[] = {{3, true, true}, {1, true, false}, {2, false, true}};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "silence flags " << c.silence);
      // Starts at 0, so the flags expected below must have been set by the processor.
      std::uint64_t outSilence = 0;
      // The buffers hold the normal signal even where a channel is flagged silent. Zeros in the
      // output therefore come from the flag, not from the samples.
      const Stereo in = testSignal(format.sampleRate, 100);
      const Stereo out = p.block(in, nullptr, c.silence, &outSilence);
      EXPECT_EQ(outSilence, c.silence);
      // Compares two yes-or-no answers, so the test fails both when a flagged channel isn't all
      // zeros and when an unflagged one is.
      EXPECT_EQ(out[0] == Channel(100, 0.0), c.leftSilent);
      EXPECT_EQ(out[1] == Channel(100, 0.0), c.rightSilent);
    }
  }
}

// Saves, reloads and hands a state from the processor to the controller, then feeds both of them
// broken states. A refusal has to be complete: reading a few good values before meeting a bad one
// must not change any parameter.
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
  // A host may store its own data behind the state in the same stream, so setState has to stop
  // right after its record, which the position check confirms.
  MemoryStream in(saved + "trailing bytes of the host");
  ASSERT_EQ(p.component()->setState(&in), vst3::kResultOk);
  EXPECT_EQ(in.position(), static_cast<std::int64_t>(saved.size()));
  MemoryStream out;
  ASSERT_EQ(p.component()->getState(&out), vst3::kResultOk);
  EXPECT_EQ(out.bytes(), saved);

  // The controller takes the component's state and keeps its own.
  MemoryStream forController(out.bytes());
  ASSERT_EQ(controller->setComponentState(&forController), vst3::kResultOk);
  EXPECT_NEAR(controller->getParamNormalized(0), rateNormalized(7.5), 1e-12);
  EXPECT_NEAR(controller->getParamNormalized(1), 0.25, 1e-12);
  EXPECT_EQ(controller->getParamNormalized(2), 1.0);
  MemoryStream controllerOut;
  ASSERT_EQ(controller->getState(&controllerOut), vst3::kResultOk);
  EXPECT_EQ(controllerOut.bytes(), saved);
  // Gives the controller a state that differs from the processor's, so the loop below can tell
  // that each of the two kept its own values.
  MemoryStream controllerIn(quorvelState(12.0, 80.0, 0.0));
  ASSERT_EQ(controller->setState(&controllerIn), vst3::kResultOk);
  EXPECT_NEAR(controller->getParamNormalized(1), 0.8, 1e-12);

  std::string versionThree = saved, sizeLonger = saved, magic = saved;
  // Byte 4 belongs to the version and byte 8 to the length of the values after the 12-byte header.
  // The length is 40 for a current state, five doubles, so 41 matches no record.
  versionThree[4] = 3;
  sizeLonger[8] = 41;
  // A longer record whose first 24 bytes would pass.
  std::string longerRecord = saved + std::string(8, '\0');
  // Eight more bytes make 40 into 48, so this record agrees with its own length and has to be
  // refused because of the length itself.
  longerRecord[8] = 48;
  magic[0] = 'X';
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The rows go from cut-off data over wrong headers to well-formed records with values outside
  // the limits: 50 Hz is above the highest rate of 20, and a depth of -1 % is below 0.
  const Case cases[] = {
      {"empty", ""},
      {"header only", saved.substr(0, 12)},
      {"one byte short", saved.substr(0, saved.size() - 1)},
      {"short header", saved.substr(0, 7)},
      {"another version", versionThree},
      {"another size", sizeLonger},
      {"a longer record", longerRecord},
      {"another magic", magic},
      {"garbage", std::string(64, '\xA5')},
      {"rate out of range", quorvelState(50.0, 50.0, 0.0)},
      {"depth out of range", quorvelState(4.0, -1.0, 0.0)},
      {"not a number", quorvelState(std::nan(""), 50.0, 0.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every call gets a stream of its own, because reading moves the position and a shared stream
    // would look empty to the second reader.
    MemoryStream bad(c.bytes);
    EXPECT_NE(p.component()->setState(&bad), vst3::kResultOk);
    // However wrong the length in the header is, the read must not move past the bytes that are
    // there.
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
    EXPECT_EQ(controllerNow.bytes(), quorvelState(12.0, 80.0, 0.0));
  }
  // Terminate pairs with the initialize above and has to come before the last reference is
  // released.
  EXPECT_EQ(controller->terminate(), vst3::kResultOk);
  EXPECT_EQ(controller->release(), 0u);
}

// Old projects hand the same old bytes to both classes, so both must accept them and both must
// write the current form afterwards.
TEST_F(PluginHostTest, StatesOfTheFirstReleaseStillLoad) {
  // 36 bytes: version 1, rate, depth and bypass. They read as Sync off and
  // the default division, and are saved again as version 2.
  const std::string first = firstQuorvelState(7.5, 25.0, 1.0);
  // Twelve bytes of header and three doubles of eight bytes each.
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
  // Parameters 3 and 4 aren't in the old record, so the values expected here are the defaults the
  // loader fills in: Sync off, and division 8 of 0 to 13.
  EXPECT_EQ(controller->getParamNormalized(3), 0.0);
  EXPECT_NEAR(controller->getParamNormalized(4), 8.0 / 13, 1e-12);
  MemoryStream controllerSaved;
  ASSERT_EQ(controller->getState(&controllerSaved), vst3::kResultOk);
  EXPECT_EQ(controllerSaved.bytes(), now);
  // A version-1 header with version 2's length, or the other way round, is
  // neither.
  std::string mixed = first, mixedToo = now;
  // Changes just the version byte, so the length in the header and the number of bytes stay those
  // of the other version. A reader that looked at the version alone would read past the end of the
  // shorter record.
  mixed[4] = 2;
  mixedToo[4] = 1;
  for (const std::string& bad : {mixed, mixedToo}) {
    MemoryStream stream(bad);
    EXPECT_NE(controller->setComponentState(&stream), vst3::kResultOk);
  }
  EXPECT_EQ(controller->terminate(), vst3::kResultOk);
  EXPECT_EQ(controller->release(), 0u);
}

// Goes through the controller as a host's generic editor would: the list of parameters, then
// normalized values to text, text to values, and finally input outside the range.
TEST_F(PluginHostTest, ControllerDescribesAndConvertsItsParameters) {
  auto* controller = create<vst3::IEditController>("Component Controller Class",
                                                   vst3::kIEditControllerIid);
  ASSERT_NE(controller, nullptr);
  ASSERT_EQ(controller->initialize(nullptr), vst3::kResultOk);
  ASSERT_EQ(controller->getParameterCount(), 6);
  struct Param {
    vst3::ParamID id;
    const char* title;
    const char* units;
    int stepCount;
    double defaultNormalized;
    int flags;
    double min, max;
  };
  // Hosts store automation by id, so the ids are pinned along with the texts and limits. A step
  // count of 13 means 14 divisions, with division k at k / 13. The output level is read-only, and
  // its plain value is a linear gain from 0 to 1, although its text is in dB.
  const Param params[] = {
      {0, "Rate", "Hz", 0, rateNormalized(4.0), vst3::kCanAutomate, 0.1, 20},
      {1, "Depth", "%", 0, 0.5, vst3::kCanAutomate, 0, 100},
      {2, "Bypass", "", 1, 0.0, vst3::kCanAutomate | vst3::kIsBypass, 0, 1},
      {3, "Sync", "", 1, 0.0, vst3::kCanAutomate | vst3::kIsList, 0, 1},
      {4, "Division", "", 13, 8.0 / 13, vst3::kCanAutomate | vst3::kIsList, 0,
       13},
      {5, "Output level", "dB", 0, 0.0, vst3::kIsReadOnly, 0, 1},
  };
  for (int i = 0; i < static_cast<int>(std::size(params)); ++i) {
    const Param& expected = params[i];
    SCOPED_TRACE(expected.title);
    vst3::ParameterInfo info;
    ASSERT_EQ(controller->getParameterInfo(i, info), vst3::kResultOk);
    EXPECT_EQ(info.id, expected.id);
    EXPECT_EQ(narrow(info.title), expected.title);
    EXPECT_EQ(narrow(info.units), expected.units);
    EXPECT_EQ(info.stepCount, expected.stepCount);
    EXPECT_NEAR(info.defaultNormalizedValue, expected.defaultNormalized, 1e-12);
    // Compared as a whole, so a flag too many fails as well. The read-only level, for example,
    // must not be open to automation.
    EXPECT_EQ(info.flags, expected.flags);
    EXPECT_NEAR(controller->getParamNormalized(info.id),
                expected.defaultNormalized, 1e-12);
    EXPECT_NEAR(controller->normalizedParamToPlain(info.id, 0), expected.min,
                1e-12);
    EXPECT_NEAR(controller->normalizedParamToPlain(info.id, 1), expected.max,
                1e-12);
    EXPECT_NEAR(controller->plainParamToNormalized(info.id, expected.max), 1,
                1e-12);
  }
  vst3::ParameterInfo none;
  EXPECT_NE(controller->getParameterInfo(6, none), vst3::kResultOk);

  struct Text {
    vst3::ParamID id;
    double normalized;
    const char* shown;
  };
  // The values are chosen so that their rounded text still names them exactly, which is why the
  // way back can be checked to 1e-9. The level -6 dB is a gain of 10^(-6/20), about 0.501, and a
  // gain of 0 has no finite value in dB and shows as -inf.
  const Text shown[] = {
      {0, rateNormalized(4.0), "4.00 Hz"},
      {0, 0.0, "0.10 Hz"},
      {0, 1.0, "20.00 Hz"},
      {1, 0.5, "50.0 %"},
      {1, 0.0, "0.0 %"},
      {1, 1.0, "100.0 %"},
      {2, 0.0, "Off"},
      {2, 1.0, "On"},
      {3, 0.0, "Off"},
      {3, 1.0, "On"},
      {4, 0.0, "1/1"},
      {4, 4.0 / 13, "1/4 dotted"},
      {4, 5.0 / 13, "1/4"},
      {4, 6.0 / 13, "1/4 triplet"},
      {4, 8.0 / 13, "1/8"},
      {4, 12.0 / 13, "1/16 triplet"},
      {4, 1.0, "1/32"},
      {5, 1.0, "0.0 dB"},
      {5, std::pow(10.0, -6.0 / 20), "-6.0 dB"},
      {5, 0.0, "-inf dB"},
  };
  for (const Text& t : shown) {
    SCOPED_TRACE(t.shown);
    vst3::String128 text;
    ASSERT_EQ(controller->getParamStringByValue(t.id, t.normalized, text),
              vst3::kResultOk);
    EXPECT_EQ(narrow(text), t.shown);
    // And back again.
    double normalized = -1;
    // Feeds back the text the controller wrote, units included, so the parser has to accept
    // everything the formatter produces.
    ASSERT_EQ(controller->getParamValueByString(t.id, text, normalized),
              vst3::kResultOk);
    EXPECT_NEAR(normalized, t.normalized, 1e-9);
  }
  struct Typed {
    vst3::ParamID id;
    const char* typed;
    bool accepted;
    double normalized;
  };
  // Upper or lower case doesn't matter and the unit may be left out, but a wrong unit, an exponent
  // or a stray letter at the end makes the text invalid. A number beyond the range is still
  // accepted and limited, so "99 Hz" gives the highest rate. For divisions, "d" or "." stands for
  // dotted and "T" for a triplet.
  const Typed typed[] = {
      {0, "12", true, rateNormalized(12)},
      {0, "0.5 hz", true, rateNormalized(0.5)},
      {0, "99 Hz", true, 1.0},
      {0, "fast", false, 0},
      {0, "4 %", false, 0},
      {1, "75%", true, 0.75},
      {1, "", false, 0},
      {2, "on", true, 1.0},
      {2, "OFF", true, 0.0},
      {2, "maybe", false, 0},
      {7, "1", false, 0},
      // Two decimals and more, read as typed.
      {0, "4.25 Hz", true, rateNormalized(4.25)},
      {0, "0.25", true, rateNormalized(0.25)},
      {0, "19.995", true, rateNormalized(19.995)},
      {1, "12.75 %", true, 0.1275},
      {1, "33.333", true, 0.33333},
      {0, "4.2.5", false, 0},
      {0, "1e3", false, 0},
      {0, ".", false, 0},
      // Note values by name, or short.
      {4, "1/4", true, 5.0 / 13},
      {4, "1/4 Dotted", true, 4.0 / 13},
      {4, "1/4d", true, 4.0 / 13},
      {4, "1/8.", true, 7.0 / 13},
      {4, "1/16T", true, 12.0 / 13},
      {4, "1/3", false, 0},
      {4, "1/4 dottedd", false, 0},
      {3, "On", true, 1.0},
      {3, "0", true, 0.0},
      {5, "-6 dB", true, std::pow(10.0, -6.0 / 20)},
      {5, "-inf", true, 0.0},
  };
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.typed);
    // Widens each char to one 16-bit unit, which is correct for the plain ASCII texts in the
    // table.
    std::u16string text(t.typed, t.typed + std::strlen(t.typed));
    double normalized = -1;
    const vst3::tresult result =
        controller->getParamValueByString(t.id, text.data(), normalized);
    // Only success or failure is compared, so the exact error code for a refused text is left
    // open.
    EXPECT_EQ(result == vst3::kResultOk, t.accepted);
    if (t.accepted) {
      EXPECT_NEAR(normalized, t.normalized, 1e-9);
    }
  }
  // Every value's own text reads back as a value with the same text.
  for (vst3::ParamID id = 0; id < 6; ++id) {
    // 260 is 20 times 13, so every twentieth step falls exactly on a division: step 160 is 8 / 13.
    // The steps between test how values that lie off a division are rounded.
    for (int step = 0; step <= 260; ++step) {
      const double normalized = step / 260.0;
      vst3::String128 text;
      ASSERT_EQ(controller->getParamStringByValue(id, normalized, text),
                vst3::kResultOk);
      double back = -1;
      ASSERT_EQ(controller->getParamValueByString(id, text, back),
                vst3::kResultOk)
          << narrow(text);
      vst3::String128 again;
      ASSERT_EQ(controller->getParamStringByValue(id, back, again),
                vst3::kResultOk);
      // The texts are compared and not the values, since rounding loses digits. A depth of 1 / 260
      // is 0.385 %, shows as "0.4 %" and reads back as 0.004, which shows as "0.4 %" again.
      EXPECT_EQ(narrow(again), narrow(text)) << "id " << id << " at " << step;
    }
  }
  // Values out of range, or not numbers, come out as the nearest end.
  struct Outside {
    vst3::ParamID id;
    double value;
    double plain;       // normalizedParamToPlain(value)
    double normalized;  // plainParamToNormalized(value)
    const char* shown;  // getParamStringByValue(value)
  };
  const double nan = std::nan("");
  // The same number is used once as a normalized and once as a plain value, so a row can be out of
  // range in one direction and fine in the other. A rate of 2.0 is limited to 20 Hz when
  // normalized but is an ordinary 2 Hz when plain, and a depth of 1.5 gives 100 % one way and
  // 0.015 the other. Values that aren't numbers go to the lower end both ways.
  const Outside outside[] = {
      {0, -1.0, 0.1, 0.0, "0.10 Hz"},
      {0, 2.0, 20.0, rateNormalized(2.0), "20.00 Hz"},
      {0, nan, 0.1, 0.0, "0.10 Hz"},
      {1, 1.5, 100.0, 0.015, "100.0 %"},
      {1, nan, 0.0, 0.0, "0.0 %"},
      {2, nan, 0.0, 0.0, "Off"},
  };
  for (const Outside& o : outside) {
    SCOPED_TRACE(testing::Message() << "id " << o.id << " at " << o.value);
    // Exact equality, because a limited value has to land on the end itself and not just close to
    // it.
    EXPECT_EQ(controller->normalizedParamToPlain(o.id, o.value), o.plain);
    EXPECT_NEAR(controller->plainParamToNormalized(o.id, o.value), o.normalized,
                1e-12);
    vst3::String128 text;
    ASSERT_EQ(controller->getParamStringByValue(o.id, o.value, text),
              vst3::kResultOk);
    EXPECT_EQ(narrow(text), o.shown);
  }
  EXPECT_EQ(controller->setParamNormalized(1, 0.3), vst3::kResultOk);
  EXPECT_NEAR(controller->getParamNormalized(1), 0.3, 1e-12);
  EXPECT_EQ(controller->createView("generic"), nullptr);  // see editor_test
  EXPECT_EQ(controller->terminate(), vst3::kResultOk);
  EXPECT_EQ(controller->release(), 0u);
}

}  // namespace
