#ifndef QUORVEL_TESTS_PLUGIN_HOST_H_
#define QUORVEL_TESTS_PLUGIN_HOST_H_

// What a VST3 host needs to load and drive the Quorvel module in tests.

#include <filesystem>
#include <string>
#include <vector>

#include "plugin/vst3/base.h"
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
  static constexpr int kIds = 12;

  OutputChanges();
  OutputChanges(const OutputChanges&) = delete;
  OutputChanges& operator=(const OutputChanges&) = delete;

  // Forgets what was written, for the next block.
  void clear();
  // Points written for `id` since the last clear(), and the last value.
  int points(vst3::ParamID id) const;
  double last(vst3::ParamID id) const;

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
  };

  Slot slots_[kIds];
  int order_[kIds];  // ids in the order they were added
  int added_ = 0;
};

// The bytes of a saved Quorvel state with these plain values, as this
// version saves it (version 3).
std::string quorvelState(double rate, double depth, double bypass,
                         double sync = 0.0, double division = 8.0,
                         double shape = 0.0, double smoothing = 0.0,
                         double spread = 0.0, double offset = 0.0);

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
