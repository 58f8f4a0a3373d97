// The module's entry points and its class factory.
#include <cstring>

#include "plugin/controller.h"
#include "plugin/plugin_info.h"
#include "plugin/processor.h"
#include "plugin/vst3/factory.h"

namespace quorvel {
namespace {

// One class the factory makes.
struct ClassEntry {
  // Points to 16 raw bytes with no terminator, so it is copied and compared by length, never as a
  // string.
  const unsigned char* cid;
  const char* category;
  const char* name;
  const char* subCategories;
  std::uint32_t flags;
};

// The order here is the index a host passes to getClassInfo: 0 for the processor, 1 for the
// controller. createInstance doesn't read this table, so a class added here also needs a branch
// there.
const ClassEntry kClasses[] = {
    {info::kProcessorCid, info::kProcessorCategory, info::kProcessorName,
     info::kProcessorSubCategories, info::kProcessorFlags},
    {info::kControllerCid, info::kControllerCategory, info::kControllerName,
     info::kControllerSubCategories, info::kControllerFlags},
};
constexpr int kClassCount = sizeof kClasses / sizeof kClasses[0];

template <int size>
void copy(char (&to)[size], const char* from) {
  // strncpy adds no terminator when `from` has size - 1 characters or more, so the last element is
  // set by hand. A field of 32 thus keeps at most 31 characters.
  std::strncpy(to, from, size - 1);
  to[size - 1] = '\0';
}

template <int size>
void copy(vst3::char16 (&to)[size], const char* from) {
  int i = 0;
  // Each character is widened as it is, which gives correct UTF-16 for ASCII text. Stopping at
  // size - 1 keeps the terminator's place inside the array.
  for (; from[i] != '\0' && i < size - 1; ++i) to[i] = from[i];
  to[i] = 0;
}

// Fills in the fields every kind of class info has; false for no such class.
template <typename ClassInfo>
bool fillBasicClassInfo(std::int32_t index, ClassInfo* out) {
  if (out == nullptr || index < 0 || index >= kClassCount) return false;
  const ClassEntry& entry = kClasses[index];
  // Cleared first, so that no field is left undefined and the space after each short text is zero.
  std::memset(out, 0, sizeof *out);
  std::memcpy(out->cid, entry.cid, 16);
  out->cardinality = vst3::kManyInstances;
  copy(out->category, entry.category);
  copy(out->name, entry.name);
  return true;
}

// Fills in PClassInfo2 or PClassInfoW, which differ only in the width of
// their characters.
template <typename ClassInfo>
vst3::tresult fillClassInfo(std::int32_t index, ClassInfo* out) {
  // This check must come first: it also proves `index` good for the table lookup below.
  if (!fillBasicClassInfo(index, out)) return vst3::kInvalidArgument;
  const ClassEntry& entry = kClasses[index];
  out->classFlags = entry.flags;
  // The field's own character type picks the `copy` overload, which lets one template serve both
  // the narrow and the wide struct.
  copy(out->subCategories, entry.subCategories);
  copy(out->vendor, info::kVendor);
  copy(out->version, info::kVersion);
  copy(out->sdkVersion, info::kSdkVersion);
  return vst3::kResultOk;
}

// The module's one factory; it lives as long as the module, so counting its
// references only has to keep hosts content.
class Factory : public vst3::IPluginFactory3 {
 public:
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override {
    if (obj == nullptr) return vst3::kInvalidArgument;
    // The factory interfaces form a single line of inheritance, so one pointer serves for all
    // four. No addRef is needed, because this object keeps no count.
    if (vst3::sameUid(iid, vst3::kFUnknownIid) ||
        vst3::sameUid(iid, vst3::kIPluginFactoryIid) ||
        vst3::sameUid(iid, vst3::kIPluginFactory2Iid) ||
        vst3::sameUid(iid, vst3::kIPluginFactory3Iid)) {
      *obj = this;
      return vst3::kResultOk;
    }
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  std::uint32_t addRef() override { return 1; }
  std::uint32_t release() override { return 1; }

  vst3::tresult getFactoryInfo(vst3::PFactoryInfo* out) override {
    if (out == nullptr) return vst3::kInvalidArgument;
    std::memset(out, 0, sizeof *out);
    copy(out->vendor, info::kVendor);
    copy(out->url, info::kUrl);
    copy(out->email, info::kEmail);
    out->flags = info::kFactoryFlags;
    return vst3::kResultOk;
  }

  std::int32_t countClasses() override { return kClassCount; }

  vst3::tresult getClassInfo(std::int32_t index,
                             vst3::PClassInfo* out) override {
    return fillBasicClassInfo(index, out) ? vst3::kResultOk
                                          : vst3::kInvalidArgument;
  }

  vst3::tresult createInstance(vst3::FIDString cid, vst3::FIDString iid,
                               void** obj) override {
    if (cid == nullptr || iid == nullptr || obj == nullptr) {
      return vst3::kInvalidArgument;
    }
    *obj = nullptr;
    // Held as FUnknown so that both classes share the steps below. The casts go through one named
    // interface, for Processor the same one its queryInterface answers FunknownIid with.
    vst3::FUnknown* made = nullptr;
    if (std::memcmp(cid, info::kProcessorCid, 16) == 0) {
      made = static_cast<vst3::IComponent*>(Processor::create());
    } else if (std::memcmp(cid, info::kControllerCid, 16) == 0) {
      made = static_cast<vst3::IEditController*>(Controller::create());
    } else {
      return vst3::kInvalidArgument;
    }
    // Processor::create returns null when its memory can't be had; `*obj` is already null by then.
    if (made == nullptr) return vst3::kResultFalse;
    const vst3::tresult result = made->queryInterface(iid, obj);
    // Processor's queryInterface adds a reference for the caller when it succeeds, so the one held
    // here is given up either way. Without this the object would outlive the host's last release;
    // after a failed query nothing else would free it.
    made->release();
    return result;
  }

  vst3::tresult getClassInfo2(std::int32_t index,
                              vst3::PClassInfo2* out) override {
    return fillClassInfo(index, out);
  }

  vst3::tresult getClassInfoUnicode(std::int32_t index,
                                    vst3::PClassInfoW* out) override {
    return fillClassInfo(index, out);
  }

  // The context is accepted but not kept, so the objects made later get nothing from it.
  vst3::tresult setHostContext(vst3::FUnknown*) override {
    return vst3::kResultOk;
  }
};

Factory factory;

}  // namespace
}  // namespace quorvel

extern "C" {

// Neither entry nor exit has work to do, since the factory is a static object that needs no setup
// call.
bool ModuleEntry(void*) { return true; }

bool ModuleExit() { return true; }

vst3::IPluginFactory* GetPluginFactory() { return &quorvel::factory; }
}
