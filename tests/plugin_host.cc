/*
 * Plays the host's part for a VST3 module under test: it loads the shared object, hands it
 * streams, parameter changes, messages and a context object, and records what comes back. Streams,
 * queues and change lists belong to the test, so their reference calls do nothing, while messages
 * and attribute lists live on the heap and delete themselves at zero references. Those two share a
 * live counter owned by the application object that makes them. A connection proxy sits between
 * two connection points, logging message ids as it forwards. The free functions build saved states
 * byte by byte for several format versions and read an ELF file's exported symbols without loading
 * it.
 */
#include "plugin_host.h"

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

// A failed load leaves the handle null, which symbol() and the destructor both check. The entry
// function must succeed before the factory is asked for, so factory() stays null after a failed
// entry. loaded() does not cover the factory: it is true even when GetPluginFactory is missing.
PluginModule::PluginModule(const std::filesystem::path& path) {
  // RTLD_NOW resolves undefined functions here, so a missing one fails the load instead of a later
  // call. RTLD_LOCAL keeps the module's symbols from satisfying those of libraries loaded
  // afterwards.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    std::fprintf(stderr, "dlopen: %s\n", dlerror());
    return;
  }
  auto entry = reinterpret_cast<bool (*)(void*)>(symbol("ModuleEntry"));
  auto factory =
      reinterpret_cast<vst3::IPluginFactory* (*)()>(symbol("GetPluginFactory"));
  entered_ = entry != nullptr && entry(handle_);
  if (entered_ && factory != nullptr) factory_ = factory();
}

// Teardown runs in reverse: factory, then ModuleExit, then dlclose, because the first two run code
// that dlclose may unmap. Objects obtained from the module must therefore be released before this
// runs. ModuleExit is called only after a successful entry, but the handle is closed either way.
PluginModule::~PluginModule() {
  if (handle_ == nullptr) return;
  if (factory_ != nullptr) factory_->release();
  auto exit = reinterpret_cast<bool (*)()>(symbol("ModuleExit"));
  if (entered_ && exit != nullptr) exit();
  dlclose(handle_);
}

// Null means either that the module did not load or that it has no such symbol.
void* PluginModule::symbol(const char* name) const {
  return handle_ == nullptr ? nullptr : dlsym(handle_, name);
}

// Hands out the stream without counting a reference, as its lifetime is the test's own.
vst3::tresult MemoryStream::queryInterface(const vst3::TUID iid, void** obj) {
  if (vst3::sameUid(iid, vst3::kIBStreamIid) ||
      vst3::sameUid(iid, vst3::kFUnknownIid)) {
    *obj = this;
    return vst3::kResultOk;
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

// Copies the smaller of what is asked for and what is left. With 10 bytes and the position at 8, a
// read of 4 copies 2 and returns kResultOk; the next one copies 0 and returns kResultFalse. A read
// of 0 bytes is kResultOk even at the end.
vst3::tresult MemoryStream::read(void* buffer, std::int32_t numBytes,
                                 std::int32_t* numBytesRead) {
  if (numBytes < 0) return vst3::kInvalidArgument;
  const std::int64_t left =
      static_cast<std::int64_t>(bytes_.size()) - position_;
  const std::int32_t count =
      static_cast<std::int32_t>(left < numBytes ? left : numBytes);
  std::memcpy(buffer, bytes_.data() + position_, count);
  position_ += count;
  if (numBytesRead != nullptr) *numBytesRead = count;
  return count == 0 && numBytes > 0 ? vst3::kResultFalse : vst3::kResultOk;
}

// Overwrites in place and grows the bytes only when the write ends beyond them: 4 bytes written at
// position 8 of 10 give 12. Bytes after the written range are kept, and resize fills any gap
// before the position with zeros.
vst3::tresult MemoryStream::write(void* buffer, std::int32_t numBytes,
                                  std::int32_t* numBytesWritten) {
  if (numBytes < 0) return vst3::kInvalidArgument;
  if (static_cast<std::int64_t>(bytes_.size()) < position_ + numBytes) {
    bytes_.resize(position_ + numBytes);
  }
  std::memcpy(bytes_.data() + position_, buffer, numBytes);
  position_ += numBytes;
  if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
  return vst3::kResultOk;
}

// Mode 0 counts from the start, 1 from the current position and any other value from the end,
// where pos is usually negative: with 10 bytes, mode 2 and pos -4 give 6. A target before the
// start is refused and leaves the position as it was.
vst3::tresult MemoryStream::seek(std::int64_t pos, std::int32_t mode,
                                 std::int64_t* result) {
  const std::int64_t base = mode == 0   ? 0
                            : mode == 1 ? position_
                                        : bytes_.size();
  if (base + pos < 0) return vst3::kInvalidArgument;
  position_ = base + pos;
  if (result != nullptr) *result = position_;
  return vst3::kResultOk;
}

vst3::tresult MemoryStream::tell(std::int64_t* pos) {
  if (pos == nullptr) return vst3::kInvalidArgument;
  *pos = position_;
  return vst3::kResultOk;
}

vst3::tresult ValueQueue::queryInterface(const vst3::TUID, void** obj) {
  *obj = nullptr;
  return vst3::kNoInterface;
}

std::int32_t ValueQueue::getPointCount() {
  return static_cast<std::int32_t>(points_.size());
}

vst3::tresult ValueQueue::getPoint(std::int32_t index,
                                   std::int32_t& sampleOffset,
                                   vst3::ParamValue& value) {
  if (index < 0 || index >= getPointCount()) return vst3::kInvalidArgument;
  sampleOffset = points_[index].offset;
  value = points_[index].value;
  return vst3::kResultOk;
}

// Points stay in the order of the calls; nothing sorts them by offset, so the caller sets the
// order the plug-in sees.
vst3::tresult ValueQueue::addPoint(std::int32_t sampleOffset,
                                   vst3::ParamValue value,
                                   std::int32_t& index) {
  index = getPointCount();
  points_.push_back({sampleOffset, value});
  return vst3::kResultOk;
}

// Repeated calls for one id gather in one queue: 0.2 at offset 0, then 0.8 at 64, make one queue
// of two points. The local index first receives the queue's place and then the point's, and both
// are dropped.
void ParameterChanges::set(vst3::ParamID id, double normalized,
                           std::int32_t offset) {
  std::int32_t index = 0;
  addParameterData(id, index)->addPoint(offset, normalized, index);
}

vst3::tresult ParameterChanges::queryInterface(const vst3::TUID, void** obj) {
  *obj = nullptr;
  return vst3::kNoInterface;
}

std::int32_t ParameterChanges::getParameterCount() {
  return static_cast<std::int32_t>(queues_.size());
}

vst3::IParamValueQueue* ParameterChanges::getParameterData(std::int32_t index) {
  if (index < 0 || index >= getParameterCount()) return nullptr;
  return &queues_[index];
}

// Returns the first queue with this id, or appends an empty one, so it does not create duplicates,
// though add() can. The pointer refers to a vector element and may dangle once another queue is
// added.
vst3::IParamValueQueue* ParameterChanges::addParameterData(
    const vst3::ParamID& id, std::int32_t& index) {
  for (size_t i = 0; i < queues_.size(); ++i) {
    if (queues_[i].getParameterId() == id) {
      index = static_cast<std::int32_t>(i);
      return &queues_[i];
    }
  }
  index = getParameterCount();
  queues_.emplace_back(id, std::vector<ValueQueue::Point>());
  return &queues_.back();
}

// An id doubles as the index of its slot, which lets lookups go straight to slots_[id].
OutputChanges::OutputChanges() {
  for (int i = 0; i < kIds; ++i) slots_[i].id = i;
}

// Resets only the counts and the order. Slots keep their old values, so last() still returns the
// value from before the clear, and points() tells whether anything new has come.
void OutputChanges::clear() {
  for (Slot& slot : slots_) slot.count = 0;
  added_ = 0;
}

int OutputChanges::points(vst3::ParamID id) const {
  return id < kIds ? slots_[id].count : 0;
}

double OutputChanges::last(vst3::ParamID id) const {
  return id < kIds ? slots_[id].value : 0.0;
}

// The check against count keeps out points left in the arrays from before clear(), and the check
// against kKept those that were counted but not stored.
bool OutputChanges::point(vst3::ParamID id, int index, std::int32_t& offset,
                          double& value) const {
  if (id >= kIds || index < 0 || index >= slots_[id].count || index >= kKept) {
    return false;
  }
  offset = slots_[id].offsets[index];
  value = slots_[id].values[index];
  return true;
}

vst3::tresult OutputChanges::queryInterface(const vst3::TUID, void** obj) {
  *obj = nullptr;
  return vst3::kNoInterface;
}

std::int32_t OutputChanges::getParameterCount() { return added_; }

// The index is a place in the order of adding, not an id: after ids 5 and 2 are added, index 0
// gives the slot of 5.
vst3::IParamValueQueue* OutputChanges::getParameterData(std::int32_t index) {
  return index >= 0 && index < added_ ? &slots_[order_[index]] : nullptr;
}

// An id enters order_ at most once between clears, so added_ cannot pass kIds and the array cannot
// overflow. When the id is already there, the loop stops with index at its place; otherwise index
// ends at the old added_, which is where the new id goes.
vst3::IParamValueQueue* OutputChanges::addParameterData(const vst3::ParamID& id,
                                                        std::int32_t& index) {
  if (id >= kIds) return nullptr;
  for (index = 0; index < added_; ++index) {
    if (order_[index] == static_cast<int>(id)) return &slots_[id];
  }
  order_[added_++] = static_cast<int>(id);
  return &slots_[id];
}

vst3::tresult OutputChanges::Slot::queryInterface(const vst3::TUID,
                                                  void** obj) {
  *obj = nullptr;
  return vst3::kNoInterface;
}

// Answers for the newest point: after three points, index 2 works while 0 and 1 are refused. The
// test reads earlier ones through OutputChanges::point().
vst3::tresult OutputChanges::Slot::getPoint(std::int32_t index,
                                            std::int32_t& sampleOffset,
                                            vst3::ParamValue& value) {
  if (index != count - 1) return vst3::kInvalidArgument;
  sampleOffset = offset;
  value = this->value;
  return vst3::kResultOk;
}

// The first eight points go into the arrays, while count, offset and value follow every call. A
// tenth point gets index 9 and makes count 10; it is not stored in the arrays but is the one
// getPoint() returns. Fixed arrays keep this free of allocation.
vst3::tresult OutputChanges::Slot::addPoint(std::int32_t sampleOffset,
                                            vst3::ParamValue value,
                                            std::int32_t& index) {
  if (count < kKept) {
    offsets[count] = sampleOffset;
    values[count] = value;
  }
  index = count++;
  offset = sampleOffset;
  this->value = value;
  return vst3::kResultOk;
}

HostAttributes::HostAttributes(int* alive) : alive_(alive) {
  if (alive_ != nullptr) ++*alive_;
}

HostAttributes::~HostAttributes() {
  if (alive_ != nullptr) --*alive_;
}

vst3::tresult HostAttributes::queryInterface(const vst3::TUID iid, void** obj) {
  if (vst3::sameUid(iid, vst3::kIAttributeListIid) ||
      vst3::sameUid(iid, vst3::kFUnknownIid)) {
    addRef();
    *obj = this;
    return vst3::kResultOk;
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

// The count is copied first because references_ is gone once the object deletes itself. The
// private destructor makes this the way to end a list's life, so one cannot be placed on the
// stack.
std::uint32_t HostAttributes::release() {
  const std::uint32_t left = --references_;
  if (left == 0) delete this;
  return left;
}

// A value stored under another kind counts as absent, so getInt() on a float fails instead of
// reinterpreting its bytes. On failure the output pointer is left alone.
bool HostAttributes::find(vst3::AttrID id, char kind,
                          const Value** value) const {
  if (id == nullptr) return false;
  const auto found = values_.find(id);
  if (found == values_.end() || found->second.kind != kind) return false;
  *value = &found->second;
  return true;
}

// The bytes are kept as they lie in memory. Setting a name again replaces its value whatever the
// kind, so a name holds one value at a time.
vst3::tresult HostAttributes::setInt(vst3::AttrID id, vst3::int64 value) {
  if (id == nullptr) return vst3::kInvalidArgument;
  values_[id] = {'i',
                 std::string(reinterpret_cast<char*>(&value), sizeof value)};
  return vst3::kResultOk;
}

vst3::tresult HostAttributes::getInt(vst3::AttrID id, vst3::int64& value) {
  const Value* found = nullptr;
  if (!find(id, 'i', &found)) return vst3::kResultFalse;
  // The matching kind guarantees that exactly sizeof value bytes were stored.
  std::memcpy(&value, found->bytes.data(), sizeof value);
  return vst3::kResultOk;
}

vst3::tresult HostAttributes::setFloat(vst3::AttrID id, double value) {
  if (id == nullptr) return vst3::kInvalidArgument;
  values_[id] = {'f',
                 std::string(reinterpret_cast<char*>(&value), sizeof value)};
  return vst3::kResultOk;
}

vst3::tresult HostAttributes::getFloat(vst3::AttrID id, double& value) {
  const Value* found = nullptr;
  if (!find(id, 'f', &found)) return vst3::kResultFalse;
  std::memcpy(&value, found->bytes.data(), sizeof value);
  return vst3::kResultOk;
}

// The terminating zero is stored too: "ab" takes 3 units, 6 bytes. getString() relies on this when
// it copies a whole string.
vst3::tresult HostAttributes::setString(vst3::AttrID id,
                                        const vst3::char16* string) {
  if (id == nullptr || string == nullptr) return vst3::kInvalidArgument;
  size_t length = 0;
  while (string[length] != 0) ++length;
  values_[id] = {'s', std::string(reinterpret_cast<const char*>(string),
                                  (length + 1) * sizeof(vst3::char16))};
  return vst3::kResultOk;
}

vst3::tresult HostAttributes::getString(vst3::AttrID id, vst3::char16* string,
                                        vst3::uint32 sizeInBytes) {
  const Value* found = nullptr;
  if (!find(id, 's', &found) || string == nullptr ||
      sizeInBytes < sizeof(vst3::char16)) {
    return vst3::kResultFalse;
  }
  // Copies what fits, then puts a zero in the last whole unit. "abc" is 8 bytes; a 4-byte buffer
  // gets size 4 and a zero at unit 1, leaving "a". With room to spare, the zero merely lands on
  // the stored terminator.
  const size_t size = std::min<size_t>(found->bytes.size(), sizeInBytes);
  std::memcpy(string, found->bytes.data(), size);
  string[size / sizeof(vst3::char16) - 1] = 0;
  return vst3::kResultOk;
}

// Null data is accepted only together with size 0, which stores an empty value.
vst3::tresult HostAttributes::setBinary(vst3::AttrID id, const void* data,
                                        vst3::uint32 sizeInBytes) {
  if (id == nullptr || (data == nullptr && sizeInBytes > 0)) {
    return vst3::kInvalidArgument;
  }
  values_[id] = {'b', std::string(static_cast<const char*>(data), sizeInBytes)};
  return vst3::kResultOk;
}

// Gives a pointer into the stored bytes, not a copy. It holds until this name is set again or the
// list is destroyed; setting other names does not move map entries.
vst3::tresult HostAttributes::getBinary(vst3::AttrID id, const void*& data,
                                        vst3::uint32& sizeInBytes) {
  const Value* found = nullptr;
  if (!find(id, 'b', &found)) return vst3::kResultFalse;
  data = found->bytes.data();
  sizeInBytes = static_cast<vst3::uint32>(found->bytes.size());
  return vst3::kResultOk;
}

// The list gets the parameter alive because the member alive_ is declared after attributes_ and is
// not yet initialised at that point. A new message therefore adds two to the counter, one for
// itself and one for its list.
HostMessage::HostMessage(int* alive)
    : attributes_(new HostAttributes(alive)), alive_(alive) {
  if (alive_ != nullptr) ++*alive_;
}

// Gives up the message's own reference; a list that someone else still holds lives on and stays
// counted.
HostMessage::~HostMessage() {
  attributes_->release();
  if (alive_ != nullptr) --*alive_;
}

vst3::tresult HostMessage::queryInterface(const vst3::TUID iid, void** obj) {
  if (vst3::sameUid(iid, vst3::kIMessageIid) ||
      vst3::sameUid(iid, vst3::kFUnknownIid)) {
    addRef();
    *obj = this;
    return vst3::kResultOk;
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

std::uint32_t HostMessage::release() {
  const std::uint32_t left = --references_;
  if (left == 0) delete this;
  return left;
}

// hasId_ tells an unset id, returned as null, from an empty one. The pointer is into id_, so it
// lasts only until the next setMessageID().
vst3::FIDString HostMessage::getMessageID() {
  return hasId_ ? id_.c_str() : nullptr;
}

void HostMessage::setMessageID(vst3::FIDString id) {
  hasId_ = id != nullptr;
  id_ = hasId_ ? id : "";
}

vst3::tresult HostApplication::queryInterface(const vst3::TUID iid,
                                              void** obj) {
  if (vst3::sameUid(iid, vst3::kIHostApplicationIid) ||
      vst3::sameUid(iid, vst3::kFUnknownIid)) {
    addRef();
    *obj = this;
    return vst3::kResultOk;
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

vst3::tresult HostApplication::getName(vst3::String128 name) {
  if (name == nullptr) return vst3::kInvalidArgument;
  const char text[] = "Quorvel test host";
  // sizeof counts the terminator, so 18 units are written, the last a zero, well within the 128 of
  // String128.
  for (size_t i = 0; i < sizeof text; ++i) name[i] = text[i];
  return vst3::kResultOk;
}

// Class and interface id must name the same type, either message or attribute list; other pairs
// give kResultFalse and a null object. The caller owns the one reference the object starts with.
// Objects keep a pointer to alive_, so this application must outlive them. One message raises
// alive() by 2 and messagesMade() by 1.
vst3::tresult HostApplication::createInstance(vst3::TUID cid, vst3::TUID iid,
                                              void** obj) {
  if (cid == nullptr || iid == nullptr || obj == nullptr) {
    return vst3::kInvalidArgument;
  }
  *obj = nullptr;
  if (vst3::sameUid(cid, vst3::kIMessageIid) &&
      vst3::sameUid(iid, vst3::kIMessageIid)) {
    ++messagesMade_;
    *obj = static_cast<vst3::IMessage*>(new HostMessage(&alive_));
    return vst3::kResultOk;
  }
  if (vst3::sameUid(cid, vst3::kIAttributeListIid) &&
      vst3::sameUid(iid, vst3::kIAttributeListIid)) {
    *obj = static_cast<vst3::IAttributeList*>(new HostAttributes(&alive_));
    return vst3::kResultOk;
  }
  return vst3::kResultFalse;
}

vst3::tresult ConnectionProxy::queryInterface(const vst3::TUID iid,
                                              void** obj) {
  if (vst3::sameUid(iid, vst3::kIConnectionPointIid) ||
      vst3::sameUid(iid, vst3::kFUnknownIid)) {
    addRef();
    *obj = this;
    return vst3::kResultOk;
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

// A proxy holds one destination at a time and takes no reference to it, so the destination must
// stay alive until disconnect().
vst3::tresult ConnectionProxy::connect(vst3::IConnectionPoint* destination) {
  if (destination == nullptr) return vst3::kInvalidArgument;
  if (destination_ != nullptr) return vst3::kResultFalse;
  // Set before the source is told, so that a message it sends from within connect() already has
  // somewhere to go. A refusal by the source undoes it.
  destination_ = destination;
  const vst3::tresult result = source_->connect(this);
  if (result != vst3::kResultOk) destination_ = nullptr;
  return result;
}

vst3::tresult ConnectionProxy::disconnect(vst3::IConnectionPoint* destination) {
  if (destination == nullptr || destination != destination_) {
    return vst3::kInvalidArgument;
  }
  // The source is told while destination_ is still set, so messages it sends while disconnecting
  // still get through. The link is then dropped whatever the source answers.
  const vst3::tresult result = source_->disconnect(this);
  destination_ = nullptr;
  return result;
}

// The id is logged before forwarding, so passed() includes messages the destination rejects, but
// not those that arrive while unconnected. A null message or id is logged as an empty string.
vst3::tresult ConnectionProxy::notify(vst3::IMessage* message) {
  if (destination_ == nullptr) return vst3::kResultFalse;
  const char* id = message != nullptr ? message->getMessageID() : nullptr;
  passed_.push_back(id != nullptr ? id : "");
  return destination_->notify(message);
}

namespace {

// Lays out a 4-byte tag, the version, the payload size in bytes and then the raw doubles, in the
// machine's own byte order. Version 1 with 3 values has size 24 and is 36 bytes in all. The size
// counts neither the tag nor the header.
std::string stateRecord(std::uint32_t version,
                        const std::vector<double>& values) {
  std::string bytes = "QRVL";
  const std::uint32_t header[2] = {
      version, static_cast<std::uint32_t>(values.size() * sizeof(double))};
  bytes.append(reinterpret_cast<const char*>(header), sizeof header);
  bytes.append(reinterpret_cast<const char*>(values.data()),
               values.size() * sizeof(double));
  return bytes;
}

}  // namespace

// The preset goes last, after the parameters, so values must not already contain it.
std::string quorvelState(const std::vector<double>& values, double preset) {
  std::vector<double> record = values;
  record.push_back(preset);
  return stateRecord(4, record);
}

std::string quorvelState(double rate, double depth, double bypass, double sync,
                         double division, double shape, double smoothing,
                         double spread, double offset, double preset) {
  // The braced list picks the vector overload, since the other one needs at least three arguments.
  // It holds 25 values: the nine given, symmetry and 16 steps alternating 100 and 0. With the
  // preset that makes 26 doubles, a payload of 208 bytes.
  return quorvelState({rate, depth, bypass, sync, division, shape, smoothing,
                       spread, offset, 50.0, 100, 0, 100, 0, 100, 0, 100, 0,
                       100, 0, 100, 0, 100, 0, 100, 0},
                      preset);
}

std::string thirdQuorvelState(double rate, double depth, double bypass,
                              double sync, double division, double shape,
                              double smoothing, double spread, double offset,
                              double preset) {
  return stateRecord(3, {rate, depth, bypass, sync, division, shape, smoothing,
                         spread, offset, preset});
}

std::string controllerState(const std::string& settings, int editorSize) {
  std::string state = settings + "QRED";
  // Shifting writes the low byte first on any machine: a size of 100 becomes 64 00 00 00 in hex.
  // Together with its tag the record adds 16 bytes to the settings.
  for (std::uint32_t word : {1u, 4u, static_cast<std::uint32_t>(editorSize)}) {
    for (int i = 0; i < 4; ++i) {
      state += static_cast<char>((word >> (8 * i)) & 0xFF);
    }
  }
  return state;
}

std::string firstQuorvelState(double rate, double depth, double bypass) {
  return stateRecord(1, {rate, depth, bypass});
}

std::string secondQuorvelState(double rate, double depth, double bypass,
                               double sync, double division) {
  return stateRecord(2, {rate, depth, bypass, sync, division});
}

// Finds symbols through the section headers, going from each dynamic symbol table to the string
// table it links to. Offsets come from the file itself, so reads are bounds-checked; a table whose
// headers cannot be read is skipped, and the names found so far are kept.
std::vector<std::string> exportedSymbols(const std::string& elf) {
  // Copies a T out of `elf` at `offset`, if it lies wholly inside.
  auto read = [&elf]<typename T>(std::uint64_t offset, T& out) {
    // Testing the offset first keeps the subtraction from wrapping below zero. In a 100-byte file,
    // a 24-byte read at 90 fails because only 10 bytes remain.
    if (offset > elf.size() || elf.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, elf.data() + offset, sizeof(T));
    return true;
  };
  std::vector<std::string> names;
  Elf64_Ehdr file;
  if (!read(0, file) || std::memcmp(file.e_ident, ELFMAG, SELFMAG) != 0 ||
      file.e_ident[EI_CLASS] != ELFCLASS64 ||
      file.e_shentsize != sizeof(Elf64_Shdr)) {
    return names;
  }
  for (unsigned i = 0; i < file.e_shnum; ++i) {
    Elf64_Shdr symbols, strings;
    if (!read(file.e_shoff + i * sizeof(Elf64_Shdr), symbols) ||
        symbols.sh_type != SHT_DYNSYM ||
        !read(file.e_shoff + symbols.sh_link * sizeof(Elf64_Shdr), strings)) {
      continue;
    }
    // Tests the end of the entry, so a partial one at the end is ignored: a size of 72 gives
    // entries at 0, 24 and 48.
    for (std::uint64_t at = 0; at + sizeof(Elf64_Sym) <= symbols.sh_size;
         at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      if (!read(symbols.sh_offset + at, symbol)) break;
      // Undefined symbols are imports, local ones are not visible outside, and a visibility other
      // than default leaves out hidden and protected ones.
      if (symbol.st_shndx == SHN_UNDEF ||
          ELF64_ST_BIND(symbol.st_info) == STB_LOCAL ||
          ELF64_ST_VISIBILITY(symbol.st_other) != STV_DEFAULT) {
        continue;
      }
      const std::uint64_t name = strings.sh_offset + symbol.st_name;
      // The name runs to the next zero byte. One that reaches the end of the file still stops, at
      // the terminator c_str() guarantees.
      if (name < elf.size()) names.push_back(elf.c_str() + name);
    }
  }
  return names;
}

std::string hexId(const void* id) {
  std::string hex;
  char digits[3];
  for (int i = 0; i < 16; ++i) {
    // Reading through unsigned char matters: a negative char would widen to FFFFFFAB and be cut to
    // FF instead of giving AB. The buffer holds two digits and the terminator.
    std::snprintf(digits, sizeof digits, "%02X",
                  static_cast<const unsigned char*>(id)[i]);
    hex += digits;
  }
  return hex;
}

// Keeps the low byte of each unit, so the result is faithful only for ASCII text; U+20AC would
// become the single byte AC.
std::string narrow(const vst3::char16* text) {
  std::string out;
  for (int i = 0; text[i] != 0; ++i) out += static_cast<char>(text[i]);
  return out;
}
