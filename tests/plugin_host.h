#ifndef QUORVEL_TESTS_PLUGIN_HOST_H_
#define QUORVEL_TESTS_PLUGIN_HOST_H_

// What a VST3 host needs to load and drive the Quorvel module in tests.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "plugin/vst3/base.h"
#include "plugin/vst3/connection.h"
#include "plugin/vst3/editing.h"
#include "plugin/vst3/factory.h"
#include "plugin/vst3/processing.h"

// A loaded module: dlopen and ModuleEntry on construction, ModuleExit and
// dlclose on destruction.
class PluginModule {
 public:
  explicit PluginModule(const std::filesystem::path& path);
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;
  ~PluginModule();

  bool loaded() const { return handle_ != nullptr && entered_; }
  // The factory as GetPluginFactory gives it (the module keeps it).
  vst3::IPluginFactory* factory() const { return factory_; }
  // Looks up an exported symbol.
  void* symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
  bool entered_ = false;
  vst3::IPluginFactory* factory_ = nullptr;
};

// A host stream over bytes in memory.
class MemoryStream : public vst3::IBStream {
 public:
  explicit MemoryStream(std::string bytes = "") : bytes_(std::move(bytes)) {}
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  std::uint32_t addRef() override { return 1; }
  std::uint32_t release() override { return 1; }
  vst3::tresult read(void* buffer, std::int32_t numBytes,
                     std::int32_t* numBytesRead) override;
  vst3::tresult write(void* buffer, std::int32_t numBytes,
                      std::int32_t* numBytesWritten) override;
  vst3::tresult seek(std::int64_t pos, std::int32_t mode,
                     std::int64_t* result) override;
  vst3::tresult tell(std::int64_t* pos) override;

  const std::string& bytes() const { return bytes_; }
  std::int64_t position() const { return position_; }

 private:
  std::string bytes_;
  std::int64_t position_ = 0;
};

// One parameter's changes in a block, as a host hands them in.
class ValueQueue : public vst3::IParamValueQueue {
 public:
  struct Point {
    std::int32_t offset;
    double value;
  };
  ValueQueue(vst3::ParamID id, std::vector<Point> points)
      : id_(id), points_(std::move(points)) {}

  vst3::tresult queryInterface(const vst3::TUID, void** obj) override;
  std::uint32_t addRef() override { return 1; }
  std::uint32_t release() override { return 1; }
  vst3::ParamID getParameterId() override { return id_; }
  std::int32_t getPointCount() override;
  vst3::tresult getPoint(std::int32_t index, std::int32_t& sampleOffset,
                         vst3::ParamValue& value) override;
  vst3::tresult addPoint(std::int32_t sampleOffset, vst3::ParamValue value,
                         std::int32_t& index) override;

 private:
  vst3::ParamID id_;
  std::vector<Point> points_;
};

// The parameter changes of one block.
class ParameterChanges : public vst3::IParameterChanges {
 public:
  ParameterChanges() = default;
  ParameterChanges(const ParameterChanges&) = delete;
  ParameterChanges& operator=(const ParameterChanges&) = delete;

  // Adds a change of `id` to `normalized` at `offset`.
  void set(vst3::ParamID id, double normalized, std::int32_t offset = 0);
  // Adds a whole queue, as it is.
  void add(ValueQueue queue) { queues_.push_back(std::move(queue)); }

  vst3::tresult queryInterface(const vst3::TUID, void** obj) override;
  std::uint32_t addRef() override { return 1; }
  std::uint32_t release() override { return 1; }
  std::int32_t getParameterCount() override;
  vst3::IParamValueQueue* getParameterData(std::int32_t index) override;
  vst3::IParamValueQueue* addParameterData(const vst3::ParamID& id,
                                           std::int32_t& index) override;

 private:
  std::vector<ValueQueue> queues_;
};

// Output parameter changes as a host gathers them from `process`: the last
// value written for each parameter, kept without allocating while it runs.
class OutputChanges : public vst3::IParameterChanges {
 public:
  static constexpr int kIds = 29;

  OutputChanges();
  OutputChanges(const OutputChanges&) = delete;
  OutputChanges& operator=(const OutputChanges&) = delete;

  // Forgets what was written, for the next block.
  void clear();
  // Points written for `id` since the last clear(), and the last value.
  int points(vst3::ParamID id) const;
  double last(vst3::ParamID id) const;
  // Point `index` of `id` (the first kKept of them are kept): its sample
  // and value; false for one not kept.
  static constexpr int kKept = 8;
  bool point(vst3::ParamID id, int index, std::int32_t& offset,
             double& value) const;

  vst3::tresult queryInterface(const vst3::TUID, void** obj) override;
  std::uint32_t addRef() override { return 1; }
  std::uint32_t release() override { return 1; }
  std::int32_t getParameterCount() override;
  vst3::IParamValueQueue* getParameterData(std::int32_t index) override;
  vst3::IParamValueQueue* addParameterData(const vst3::ParamID& id,
                                           std::int32_t& index) override;

 private:
  // One parameter's points: only their count and the last are kept.
  class Slot : public vst3::IParamValueQueue {
   public:
    vst3::tresult queryInterface(const vst3::TUID, void** obj) override;
    std::uint32_t addRef() override { return 1; }
    std::uint32_t release() override { return 1; }
    vst3::ParamID getParameterId() override { return id; }
    std::int32_t getPointCount() override { return count; }
    vst3::tresult getPoint(std::int32_t index, std::int32_t& sampleOffset,
                           vst3::ParamValue& value) override;
    vst3::tresult addPoint(std::int32_t sampleOffset, vst3::ParamValue value,
                           std::int32_t& index) override;

    vst3::ParamID id = 0;
    int count = 0;
    std::int32_t offset = 0;
    double value = 0.0;
    std::int32_t offsets[kKept] = {};
    double values[kKept] = {};
  };

  Slot slots_[kIds];
  int order_[kIds];  // ids in the order they were added
  int added_ = 0;
};

// A host's attribute list: values by name, as set. Made on the heap with
// one reference; `alive` (if given) counts the lists and messages not yet
// released.
class HostAttributes final : public vst3::IAttributeList {
 public:
  explicit HostAttributes(int* alive);
  HostAttributes(const HostAttributes&) = delete;
  HostAttributes& operator=(const HostAttributes&) = delete;

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  std::uint32_t addRef() override { return ++references_; }
  std::uint32_t release() override;
  vst3::tresult setInt(vst3::AttrID id, vst3::int64 value) override;
  vst3::tresult getInt(vst3::AttrID id, vst3::int64& value) override;
  vst3::tresult setFloat(vst3::AttrID id, double value) override;
  vst3::tresult getFloat(vst3::AttrID id, double& value) override;
  vst3::tresult setString(vst3::AttrID id, const vst3::char16* string) override;
  vst3::tresult getString(vst3::AttrID id, vst3::char16* string,
                          vst3::uint32 sizeInBytes) override;
  vst3::tresult setBinary(vst3::AttrID id, const void* data,
                          vst3::uint32 sizeInBytes) override;
  vst3::tresult getBinary(vst3::AttrID id, const void*& data,
                          vst3::uint32& sizeInBytes) override;

 private:
  ~HostAttributes();

  // One value: its kind ('i'nt, 'f'loat, 's'tring, 'b'inary) and bytes.
  struct Value {
    char kind;
    std::string bytes;
  };
  bool find(vst3::AttrID id, char kind, const Value** value) const;

  std::map<std::string, Value> values_;
  std::uint32_t references_ = 1;
  int* alive_;
};

// A message a host makes: an id and a list of attributes. Made on the heap
// with one reference; `alive` as for HostAttributes.
class HostMessage final : public vst3::IMessage {
 public:
  explicit HostMessage(int* alive);
  HostMessage(const HostMessage&) = delete;
  HostMessage& operator=(const HostMessage&) = delete;

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  std::uint32_t addRef() override { return ++references_; }
  std::uint32_t release() override;
  vst3::FIDString getMessageID() override;
  void setMessageID(vst3::FIDString id) override;
  vst3::IAttributeList* getAttributes() override { return attributes_; }

 private:
  ~HostMessage();

  std::string id_;
  bool hasId_ = false;
  HostAttributes* attributes_;
  std::uint32_t references_ = 1;
  int* alive_;
};

// The host's application object, handed to initialize as the context: it
// makes messages and attribute lists, and counts those not yet released and
// the references others hold to it.
class HostApplication : public vst3::IHostApplication {
 public:
  HostApplication() = default;
  HostApplication(const HostApplication&) = delete;
  HostApplication& operator=(const HostApplication&) = delete;

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  std::uint32_t addRef() override { return ++references_; }
  std::uint32_t release() override { return --references_; }
  vst3::tresult getName(vst3::String128 name) override;
  vst3::tresult createInstance(vst3::TUID cid, vst3::TUID iid,
                               void** obj) override;

  // References held by others than the test.
  int references() const { return references_ - 1; }
  // Messages and attribute lists made and not yet released, and how many
  // messages were made in all.
  int alive() const { return alive_; }
  int messagesMade() const { return messagesMade_; }

 private:
  int references_ = 1;
  int alive_ = 0;
  int messagesMade_ = 0;
};

// What a host that connects a processor and a controller puts between
// them: one proxy per side, as hosts built on the format's reference
// hosting code do. connect(destination) connects the proxy's source to the
// proxy and keeps `destination`; messages from the source go on to it.
class ConnectionProxy : public vst3::IConnectionPoint {
 public:
  explicit ConnectionProxy(vst3::IConnectionPoint* source) : source_(source) {}
  ConnectionProxy(const ConnectionProxy&) = delete;
  ConnectionProxy& operator=(const ConnectionProxy&) = delete;

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  std::uint32_t addRef() override { return ++references_; }
  std::uint32_t release() override { return --references_; }
  vst3::tresult connect(vst3::IConnectionPoint* destination) override;
  vst3::tresult disconnect(vst3::IConnectionPoint* destination) override;
  vst3::tresult notify(vst3::IMessage* message) override;

  // References held by others than the test.
  int references() const { return references_ - 1; }
  // The ids of the messages passed on, in order.
  const std::vector<std::string>& passed() const { return passed_; }

 private:
  vst3::IConnectionPoint* source_;
  vst3::IConnectionPoint* destination_ = nullptr;
  int references_ = 1;
  std::vector<std::string> passed_;
};

// The bytes of a saved Quorvel state as this version saves it (version 4):
// the plain value of every saved parameter (rate, depth, bypass, sync,
// division, shape, smoothing, spread, offset, symmetry, steps 1 to 16) and
// the chosen preset's index.
std::string quorvelState(const std::vector<double>& values, double preset);

// The same with these values, Symmetry 50 % and the default pattern.
std::string quorvelState(double rate, double depth, double bypass,
                         double sync = 0.0, double division = 8.0,
                         double shape = 0.0, double smoothing = 0.0,
                         double spread = 0.0, double offset = 0.0,
                         double preset = 0.0);

// The same as releases with Shape and the presets saved it (version 3): no
// symmetry or steps.
std::string thirdQuorvelState(double rate, double depth, double bypass,
                              double sync = 0.0, double division = 8.0,
                              double shape = 0.0, double smoothing = 0.0,
                              double spread = 0.0, double offset = 0.0,
                              double preset = 0.0);

// The controller's own state as this version saves it: `settings` (the
// processor's state), then the editor's record, "QRED", version 1, 4 bytes,
// and the editor's size in percent (as little-endian 32-bit words).
std::string controllerState(const std::string& settings, int editorSize = 100);

// The same as the plug-in's first release saved it: no sync or division.
std::string firstQuorvelState(double rate, double depth, double bypass);

// The same as releases with Sync and Division saved it (version 2): no
// shape, smoothing, spread or offset.
std::string secondQuorvelState(double rate, double depth, double bypass,
                               double sync = 0.0, double division = 8.0);

// The names of the symbols an x86-64 ELF shared object `elf` defines and
// exports; empty when it is not one.
std::vector<std::string> exportedSymbols(const std::string& elf);

// 16 bytes as the 32 upper-case hex digits moduleinfo.json writes.
std::string hexId(const void* id);

// UTF-16 text up to its terminating zero, as ASCII.
std::string narrow(const vst3::char16* text);

#endif  // QUORVEL_TESTS_PLUGIN_HOST_H_
