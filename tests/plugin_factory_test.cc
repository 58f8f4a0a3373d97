// The Quorvel module's entry points and factory as a VST3 host finds them:
// the interface ids, the exported symbols, the factory's and classes' info
// against moduleinfo.json, and the interfaces each object answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

// Checks a built plug-in module from the outside, in steps that build on one another: first the
// interface ids the tests themselves query with, then the symbols the shared library exports, then
// the factory's descriptions, and last live objects made through the factory. The module info JSON
// serves as the expected value for the factory's texts, flags and ids, so the binary and that file
// must change together. The fixture-based tests share the factory the fixture hands out, while the
// processor and controller are created and released inside the one test that uses them.
const std::string kBundleModule = "./Contents/x86_64-linux/Quorvel_1_1.so";

// Compares each id's sixteen bytes, written as 32 hex digits, with a literal typed out here rather
// than built by makeUid. A mistake in how words are laid out as bytes therefore cannot cancel
// itself out: the first word of IPluginBase must read 22888DDB, not its bytes reversed.
TEST(PluginInterfacesTest, IdsAreTheFourWordsInOrder) {
  // Holds the id by reference, so a row looks at the constant the other tests pass to
  // queryInterface and not at a copy.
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
      {"IConnectionPoint", vst3::kIConnectionPointIid,
       "70A4156F6E6E4026989148BFAA60D8D1"},
      {"IMessage", vst3::kIMessageIid, "936F033BC6C047DBBB0882F813C1E613"},
      {"IAttributeList", vst3::kIAttributeListIid,
       "1E5F0AEBCC7F4533A254401138AD5EE4"},
      {"IHostApplication", vst3::kIHostApplicationIid,
       "58E595CCDB2D49698B6AAF8C36A664E5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hexId(c.id.bytes), c.hex) << c.name;
  }
}

TEST(PluginModuleTest, ExportsTheThreeEntryPointsOnly) {
  // The order of a symbol table carries no meaning, so the names are sorted before comparing. The
  // expected list must stay in sorted order too. Comparing whole lists makes an extra export fail
  // just as a missing one does.
  std::vector<std::string> names = exportedSymbols(bundleMember(kBundleModule));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"GetPluginFactory", "ModuleEntry",
                                             "ModuleExit"}));
}

TEST_F(PluginHostTest, FactoryInfoIsTheModuleInfo) {
  const nlohmann::json& factoryInfo = moduleInfo().at("Factory Info");
  // Stops here if the entry has the wrong shape; a key missing further down makes at() throw,
  // which also fails the test.
  ASSERT_TRUE(factoryInfo.is_object());
  vst3::PFactoryInfo info;
  ASSERT_EQ(factory()->getFactoryInfo(&info), vst3::kResultOk);
  EXPECT_EQ(std::string(info.vendor),
            factoryInfo.at("Vendor").get<std::string>());
  EXPECT_EQ(std::string(info.url), factoryInfo.at("URL").get<std::string>());
  EXPECT_EQ(std::string(info.email),
            factoryInfo.at("E-Mail").get<std::string>());
  // Masks out the one bit the JSON describes, so other factory flags may be set without failing
  // this.
  EXPECT_EQ((info.flags & vst3::kFactoryUnicode) != 0,
            factoryInfo.at("Flags").at("Unicode").get<bool>());
}

// Walks the factory and the JSON array by the same index, so the order of the classes matters as
// well as their content. Each class is read through three generations of info struct, and all
// three must tell the same story.
TEST_F(PluginHostTest, ClassesAreTheModuleInfos) {
  const nlohmann::json& classes = moduleInfo().at("Classes");
  ASSERT_EQ(factory()->countClasses(), static_cast<int>(classes.size()));
  ASSERT_EQ(classes.size(), 2u);
  void* obj = nullptr;
  // The two later info calls are not reached through the plain factory pointer, so the newest
  // factory interface is asked for; it serves getClassInfo2 as well as getClassInfoUnicode.
  ASSERT_EQ(
      factory()->queryInterface(iidBytes(vst3::kIPluginFactory3Iid), &obj),
      vst3::kResultOk);
  auto* factory3 = static_cast<vst3::IPluginFactory3*>(obj);
  for (int i = 0; i < factory()->countClasses(); ++i) {
    const nlohmann::json& expected = classes[i];
    SCOPED_TRACE(expected.at("Name").get<std::string>());
    std::string subCategories;
    for (const nlohmann::json& sub : expected.at("Sub Categories")) {
      // Joins the JSON list into the single text the factory reports: entries A and B become A|B,
      // one entry stays bare, and an empty list gives an empty text.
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

    vst3::PClassInfoW wide;
    // Here name, vendor and the two versions are wide texts and go through narrow(), while
    // category and subcategories are still plain char arrays.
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
  // The version is spelled out here, so raising it in the module info means changing this line as
  // well.
  EXPECT_EQ(moduleInfo().at("Version").get<std::string>(), "1.1.7");
  vst3::PClassInfo none;
  // With two classes the valid indices are 0 and 1, so 2 is the first one past the end.
  EXPECT_NE(factory()->getClassInfo(2, &none), vst3::kResultOk);
  // Starts out non-null, so the null check below passes only if createInstance cleared the pointer
  // when it refused.
  void* nothing = &none;
  const std::string unknown(16, '\x5A');
  EXPECT_NE(factory()->createInstance(unknown.data(),
                                      iidBytes(vst3::kFUnknownIid), &nothing),
            vst3::kResultOk);
  EXPECT_EQ(nothing, nullptr);
}

// Asks each object for interfaces it must have and ones it must refuse, following the reference
// count throughout. The processor refusing IEditController, and the controller refusing IComponent
// and IAudioProcessor, shows that the two are separate objects. Both start at one reference, and
// the releases at the end must reach zero.
TEST_F(PluginHostTest, ObjectsAnswerTheirInterfacesAndCountReferences) {
  auto* component =
      create<vst3::IComponent>("Audio Module Class", vst3::kIComponentIid);
  auto* controller = create<vst3::IEditController>("Component Controller Class",
                                                   vst3::kIEditControllerIid);
  ASSERT_NE(component, nullptr);
  ASSERT_NE(controller, nullptr);
  // An interface neither object has: a made-up one.
  const vst3::Uid madeUp =
      vst3::makeUid(0x9E3779B9, 0x7F4A7C15, 0xF39CC060, 0x5CEDC834);
  struct Case {
    const char* what;
    vst3::FUnknown* object;
    const vst3::Uid& iid;
    bool answers;
  };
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
      {"processor: IConnectionPoint", component, vst3::kIConnectionPointIid,
       true},
      {"processor: IMessage", component, vst3::kIMessageIid, false},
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
      {"controller: IConnectionPoint", controller, vst3::kIConnectionPointIid,
       true},
      {"controller: IHostApplication", controller, vst3::kIHostApplicationIid,
       false},
      {"controller: made up", controller, madeUp, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Points at itself merely to be non-null, so that a refusal has to write null to pass.
    void* obj = &obj;
    const vst3::tresult result =
        c.object->queryInterface(iidBytes(c.iid), &obj);
    if (!c.answers) {
      EXPECT_EQ(result, vst3::kNoInterface);
      EXPECT_EQ(obj, nullptr);
      // A refusal hands out no reference, so there is nothing to release.
      continue;
    }
    ASSERT_EQ(result, vst3::kResultOk);
    ASSERT_NE(obj, nullptr);
    // Every interface of an object shares the one count: the new reference
    // is the second, and releasing it leaves the first.
    auto* unknown = static_cast<vst3::FUnknown*>(obj);
    // The factory is shared with the fixture, so its count is not this test's to predict. For the
    // others it is: one from creation, two after the query, three after addRef through the new
    // pointer, and back to two when the original pointer releases. Mixing the two pointers is what
    // proves the count is shared.
    if (c.object != factory()) {
      EXPECT_EQ(unknown->addRef(), 3u);
      EXPECT_EQ(c.object->release(), 2u);
    }
    // Gives back the query's reference, factory included, so the next row starts from the same
    // count.
    unknown->release();
  }
  // An IAudioProcessor pointer works as one.
  void* obj = nullptr;
  ASSERT_EQ(
      component->queryInterface(iidBytes(vst3::kIAudioProcessorIid), &obj),
      vst3::kResultOk);
  // The cast must name the very interface that was asked for: an object with several bases may
  // return a different address for each, and a void pointer carries no adjustment.
  auto* audio = static_cast<vst3::IAudioProcessor*>(obj);
  EXPECT_EQ(audio->canProcessSampleSize(vst3::kSample32), vst3::kResultTrue);
  EXPECT_EQ(audio->getTailSamples(), 0u);
  // One reference remains, the component's own, and the next line drops it to zero. A reference
  // leaked by any processor row above would show up in these numbers.
  EXPECT_EQ(audio->release(), 1u);
  EXPECT_EQ(component->release(), 0u);
  EXPECT_EQ(controller->release(), 0u);
}

}  // namespace
