#include "plugin/controller.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "plugin/editor/libraries.h"
#include "plugin/editor/panel.h"
#include "plugin/editor_view.h"
#include "plugin/engine/shape.h"
#include "plugin/plugin_info.h"
#include "plugin/settings/parameter_text.h"
#include "plugin/settings/presets.h"
#include "plugin/settings/state.h"
#include "plugin/vst3/processing.h"

namespace quorvel {
namespace {

// The tempo the panel draws a synced cycle's edges at. The controller is
// never told the song's tempo (only the processor is, with each block), and
// the edges' width depends on the cycle's length only where Smoothing is
// below the 1 ms every edge takes at least, so a common tempo stands in.
constexpr double kDrawnTempo = 120.0;

// The levels the panel draws Random with, one a cycle. Random's levels come
// from the number of the cycle in the song, which the controller does not
// know; these stand for them: a level held, and the edge to the next, as
// Smoothing shapes it. The displayed cycle and the channels' phases ahead
// of it (by Offset and Spread) reach at most the third entry.
constexpr double kDrawnRandomLevels[] = {0.8, 0.3, 0.6, 0.15};

// The editor's record, after the settings in the controller's own state:
// "QRED", its version and the size of what follows as little-endian 32-bit
// words, then version 1's one word, the editor's size in percent. A later
// version may add words after it. A bundle older than the record reads the
// settings and leaves the rest unread; a state without the record (or with
// one that does not read) opens at 100 %.
const char kEditorMagic[4] = {'Q', 'R', 'E', 'D'};
constexpr std::uint32_t kEditorVersion = 1;
constexpr std::uint32_t kEditorSize = 4;
// The most a later version's record may hold.
constexpr std::uint32_t kMostEditorSize = 256;

bool writeEditorRecord(vst3::IBStream* stream, int percent) {
  unsigned char record[16];
  const std::uint32_t words[3] = {kEditorVersion, kEditorSize,
                                  static_cast<std::uint32_t>(percent)};
  std::memcpy(record, kEditorMagic, 4);
  std::memcpy(record + 4, words, sizeof words);
  std::int32_t done = 0;
  return stream->write(record, sizeof record, &done) == vst3::kResultOk &&
         done == static_cast<std::int32_t>(sizeof record);
}

// The size the editor's record in `stream` holds, or 100.
int readEditorRecord(vst3::IBStream* stream) {
  unsigned char head[12];
  std::int32_t done = 0;
  if (stream->read(head, sizeof head, &done) != vst3::kResultOk ||
      done != static_cast<std::int32_t>(sizeof head) ||
      std::memcmp(head, kEditorMagic, 4) != 0) {
    return 100;
  }
  std::uint32_t words[2];
  std::memcpy(words, head + 4, sizeof words);
  if (words[0] < kEditorVersion || words[1] < kEditorSize ||
      words[1] > kMostEditorSize) {
    return 100;
  }
  unsigned char data[kMostEditorSize];
  done = 0;
  if (stream->read(data, static_cast<std::int32_t>(words[1]), &done) !=
          vst3::kResultOk ||
      done != static_cast<std::int32_t>(words[1])) {
    return 100;
  }
  std::uint32_t percent;
  std::memcpy(&percent, data, sizeof percent);
  return Panel::isSize(static_cast<int>(percent)) ? static_cast<int>(percent)
                                                  : 100;
}

}  // namespace

Controller* Controller::create() {
  void* memory = std::malloc(sizeof(Controller));
  return memory == nullptr ? nullptr : new (memory) Controller();
}

Controller::Controller() {
  for (double& plain : plain_) plain = 0.0;
  apply(Settings());
}

Controller::~Controller() { setComponentHandler(nullptr); }

vst3::tresult Controller::queryInterface(const vst3::TUID iid, void** obj) {
  if (obj == nullptr) return vst3::kInvalidArgument;
  if (vst3::sameUid(iid, vst3::kFUnknownIid) ||
      vst3::sameUid(iid, vst3::kIPluginBaseIid) ||
      vst3::sameUid(iid, vst3::kIEditControllerIid)) {
    *obj = static_cast<vst3::IEditController*>(this);
  } else if (vst3::sameUid(iid, vst3::kIConnectionPointIid)) {
    *obj = static_cast<vst3::IConnectionPoint*>(this);
  } else if (vst3::sameUid(iid, vst3::kIUnitInfoIid)) {
    *obj = static_cast<vst3::IUnitInfo*>(this);
  } else {
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  addRef();
  return vst3::kResultOk;
}

std::uint32_t Controller::addRef() { return ++references_; }

std::uint32_t Controller::release() {
  const std::uint32_t left = --references_;
  if (left == 0) {
    this->~Controller();
    std::free(this);
  }
  return left;
}

vst3::tresult Controller::initialize(vst3::FUnknown* context) {
  link_.initialize(context);
  hasComponentState_ = false;
  return vst3::kResultOk;
}

vst3::tresult Controller::terminate() {
  setComponentHandler(nullptr);
  link_.drop();
  return vst3::kResultOk;
}

void Controller::apply(const Settings& settings) {
  for (ParamId id : kSavedIds) plain_[id] = settings.plain[id];
  plain_[kPresetId] = settings.preset;
}

Settings Controller::settings() const {
  Settings settings;
  for (ParamId id : kSavedIds) settings.plain[id] = plain_[id];
  settings.preset = presetIndexOf(plain_[kPresetId]);
  return settings;
}

void Controller::choosePreset(int index) {
  const Settings before = settings();
  const Settings chosen = presetSettings(index);
  bool changed = before.preset != chosen.preset;
  for (ParamId id : kSavedIds) {
    changed = changed || before.plain[id] != chosen.plain[id];
  }
  apply(chosen);
  if (changed) link_.send(kValuesMessage, chosen);
}

vst3::tresult Controller::setComponentState(vst3::IBStream* state) {
  Settings settings;
  if (!readState(state, settings)) return vst3::kResultFalse;
  apply(settings);
  hasComponentState_ = true;
  return vst3::kResultOk;
}

vst3::tresult Controller::setState(vst3::IBStream* state) {
  Settings settings;
  if (!readState(state, settings)) return vst3::kResultFalse;
  // An older state, without the editor's record, opens the editor at its
  // first size; a refused one changes nothing.
  editorSize_ = readEditorRecord(state);
  // The processor's state is what plays: once it has come, it holds, and
  // the controller's own copy is only read.
  if (hasComponentState_) return vst3::kResultOk;
  // A host that loads only the controller's state: the processor learns of
  // it too.
  apply(settings);
  link_.send(kStateLoadedMessage, settings);
  return vst3::kResultOk;
}

vst3::tresult Controller::getState(vst3::IBStream* state) {
  return writeState(state, settings()) && writeEditorRecord(state, editorSize_)
             ? vst3::kResultOk
             : vst3::kResultFalse;
}

std::int32_t Controller::getParameterCount() { return kParamCount; }

vst3::tresult Controller::getParameterInfo(std::int32_t paramIndex,
                                           vst3::ParameterInfo& info) {
  return describe(paramIdAt(paramIndex), info) ? vst3::kResultOk
                                               : vst3::kInvalidArgument;
}

vst3::tresult Controller::getParamStringByValue(vst3::ParamID id,
                                                vst3::ParamValue normalized,
                                                vst3::String128 string) {
  return string != nullptr && format(id, normalized, string)
             ? vst3::kResultOk
             : vst3::kInvalidArgument;
}

vst3::tresult Controller::getParamValueByString(vst3::ParamID id,
                                                vst3::char16* string,
                                                vst3::ParamValue& normalized) {
  return parse(id, string, normalized) ? vst3::kResultOk : vst3::kResultFalse;
}

vst3::ParamValue Controller::normalizedParamToPlain(
    vst3::ParamID id, vst3::ParamValue normalized) {
  return toPlain(id, normalized);
}

vst3::ParamValue Controller::plainParamToNormalized(vst3::ParamID id,
                                                    vst3::ParamValue plain) {
  return toNormalized(id, plain);
}

vst3::ParamValue Controller::getParamNormalized(vst3::ParamID id) {
  return isParam(id) ? toNormalized(id, plain_[id]) : 0.0;
}

vst3::tresult Controller::setParamNormalized(vst3::ParamID id,
                                             vst3::ParamValue value) {
  if (!isParam(id) || !(value >= 0.0 && value <= 1.0)) {
    return vst3::kInvalidArgument;
  }
  // The host's echo of a value it is being told of (see announce()): it is
  // the controller's already, perhaps rounded on the way.
  if (static_cast<int>(id) == announcing_) return vst3::kResultOk;
  // A program change sets every other value; the host hears of those that
  // changed as edits at once (restartComponent may not be called here: see
  // restartWanted_).
  if (id == kPresetId) {
    const Settings before = settings();
    choosePreset(presetIndexOf(toPlain(id, value)));
    announce(before);
    return vst3::kResultOk;
  }
  return setValue(id, value);
}

vst3::tresult Controller::setValue(vst3::ParamID id, vst3::ParamValue value) {
  if (id == kPresetId) {
    choosePreset(presetIndexOf(toPlain(id, value)));
    return vst3::kResultOk;
  }
  const double plain = toPlain(id, value);
  const bool changed = plain != plain_[id];
  plain_[id] = plain;
  // A saved value changed: the processor hears of it whether or not audio
  // runs (it decides whether to take it).
  if (changed && isSaved(id)) link_.send(kValuesMessage, settings());
  return vst3::kResultOk;
}

void Controller::announce(const Settings& before) {
  vst3::IComponentHandler* handler = handler_;
  if (handler == nullptr) return;
  // Held here: the host may change its handler from inside its calls.
  handler->addRef();
  for (ParamId id : kSavedIds) {
    if (plain_[id] == before.plain[id]) continue;
    announcing_ = id;
    handler->beginEdit(id);
    handler->performEdit(id, toNormalized(id, plain_[id]));
    handler->endEdit(id);
  }
  announcing_ = -1;
  handler->release();
}

vst3::tresult Controller::setComponentHandler(vst3::FUnknown* handler) {
  void* found = nullptr;
  if (handler != nullptr &&
      handler->queryInterface(vst3::tuid(vst3::kIComponentHandlerIid),
                              &found) != vst3::kResultOk) {
    found = nullptr;
  }
  if (handler_ != nullptr) handler_->release();
  handler_ = static_cast<vst3::IComponentHandler*>(found);
  return handler == nullptr || handler_ != nullptr ? vst3::kResultOk
                                                   : vst3::kNoInterface;
}

vst3::tresult Controller::connect(vst3::IConnectionPoint* other) {
  return link_.connect(other);
}

vst3::tresult Controller::disconnect(vst3::IConnectionPoint* other) {
  return link_.disconnect(other);
}

vst3::tresult Controller::notify(vst3::IMessage* message) {
  if (message == nullptr) return vst3::kInvalidArgument;
  Settings settings;
  if (readMessage(message, settings) != MessageKind::kStateLoaded) {
    return vst3::kResultFalse;
  }
  // The processor loaded a state: it holds, as setComponentState's would.
  // Nothing goes back.
  apply(settings);
  hasComponentState_ = true;
  return vst3::kResultOk;
}

vst3::FUnknown* Controller::createView(vst3::FIDString name) {
  if (name == nullptr || std::strcmp(name, "editor") != 0) return nullptr;
  // The editor's libraries are loaded now, not with the module, so that
  // the module loads where they are missing.
  const EditorLibraries* libraries = editorLibraries();
  if (libraries == nullptr) return nullptr;
  return static_cast<vst3::IPlugView*>(EditorView::create(
      editTarget(), *static_cast<vst3::IEditController*>(this), *libraries));
}

double Controller::value(int id) {
  return id >= 0 ? getParamNormalized(id) : 0.0;
}

void Controller::text(int id, double normalized, char* text, int size) {
  formatUtf8(id, normalized, text, size);
}

double Controller::defaultValue(int id) {
  vst3::ParameterInfo info;
  return id >= 0 && describe(id, info) ? info.defaultNormalizedValue : 0.0;
}

int Controller::stepCount(int id) {
  return id >= 0 ? quorvel::stepCount(id) : 0;
}

double Controller::snap(int id, double normalized) {
  if (id < 0 || !isParam(id)) return normalized;
  return toNormalized(id, snapPlain(id, toPlain(id, normalized)));
}

double Controller::drawnCyclesPerSecond() const {
  return plain_[kSyncId] >= 0.5
             ? kDrawnTempo / 60 /
                   divisionQuarters(static_cast<int>(plain_[kDivisionId]))
             : plain_[kRateId];
}

double Controller::gainAt(int channel, double phase) {
  const auto shape = static_cast<Shape>(static_cast<int>(plain_[kShapeId]));
  const double cyclesPerSecond = drawnCyclesPerSecond();
  double steps[kStepCount];
  for (int i = 0; i < kStepCount; ++i) {
    steps[i] = plain_[kFirstStepId + i] / 100;
  }
  const Contour contour = {
      usableSymmetry(shape, plain_[kSymmetryId] / 100, cyclesPerSecond),
      steps};
  const double edge = edgeWidth(shape, plain_[kSmoothingId] / 100,
                                cyclesPerSecond, contour.symmetry);
  // The channel's own phase, unwrapped: the cycle's, plus Offset, plus
  // Spread on the right; 0 to 2.5 cycles.
  double at =
      (phase >= 0.0 && phase <= 1.0 ? phase : 0.0) + plain_[kOffsetId] / 360;
  if (channel == 1) at += plain_[kSpreadId] / 360;
  const int cycle = static_cast<int>(std::floor(at));
  const double level = kDrawnRandomLevels[cycle % 4];
  const double next = kDrawnRandomLevels[(cycle + 1) % 4];
  return shapeGain(shape, at - cycle, plain_[kDepthId] / 100, edge, level,
                   next, contour);
}

int Controller::stepAt(double phase) {
  double at =
      (phase >= 0.0 && phase <= 1.0 ? phase : 0.0) + plain_[kOffsetId] / 360;
  at -= std::floor(at);
  return patternStep(at, usableSymmetry(Shape::kPattern,
                                        plain_[kSymmetryId] / 100,
                                        drawnCyclesPerSecond()));
}

double Controller::cyclePhase(double position) {
  const double phase = position - plain_[kOffsetId] / 360;
  return phase - std::floor(phase);
}

void Controller::beginEdit(int id) {
  if (id == kPresetId) presetGesture_ = true;
  if (handler_ != nullptr) handler_->beginEdit(id);
}

void Controller::performEdit(int id, double normalized) {
  // Taken as the host's setParamNormalized takes a value, without telling
  // the host of a preset's values: it hears of them from idle().
  if (id >= 0 && isParam(id) && normalized >= 0.0 && normalized <= 1.0) {
    setValue(id, normalized);
  }
  // The host hears of the preset as an edit of the preset parameter, and
  // learns the values it set at the next idle().
  if (id == kPresetId) restartWanted_ = true;
  if (handler_ != nullptr) handler_->performEdit(id, normalized);
}

void Controller::endEdit(int id) {
  if (id == kPresetId) presetGesture_ = false;
  if (handler_ != nullptr) handler_->endEdit(id);
}

bool Controller::presetModified() {
  return quorvel::presetModified(settings());
}

void Controller::idle() {
  if (!restartWanted_ || presetGesture_) return;
  // Cleared first: the host may call back into the controller from here.
  restartWanted_ = false;
  if (handler_ != nullptr) {
    handler_->restartComponent(vst3::kParamValuesChanged);
  }
}

bool Controller::readText(int id, const char* text, double& normalized) {
  // The UTF-8 the panel holds, as the host's UTF-16 strings hold it.
  vst3::String128 wide = {};
  copyText(text, wide);
  vst3::ParamValue value = 0;
  if (id < 0 || getParamValueByString(static_cast<vst3::ParamID>(id), wide,
                                      value) != vst3::kResultOk) {
    return false;
  }
  normalized = value;
  return true;
}

bool Controller::isProgram(vst3::int32 listId, vst3::int32 programIndex) {
  return listId == kPresetListId && programIndex >= 0 &&
         programIndex < kPresetCount;
}

vst3::int32 Controller::getUnitCount() { return 1; }

vst3::tresult Controller::getUnitInfo(vst3::int32 unitIndex,
                                      vst3::UnitInfo& info) {
  if (unitIndex != 0) return vst3::kInvalidArgument;
  info.id = vst3::kRootUnitId;
  info.parentUnitId = vst3::kNoParentUnitId;
  copyText(info::kProcessorName, info.name);
  info.programListId = kPresetListId;
  return vst3::kResultOk;
}

vst3::int32 Controller::getProgramListCount() { return 1; }

vst3::tresult Controller::getProgramListInfo(vst3::int32 listIndex,
                                             vst3::ProgramListInfo& info) {
  if (listIndex != 0) return vst3::kInvalidArgument;
  info.id = kPresetListId;
  copyText("Factory Presets", info.name);
  info.programCount = kPresetCount;
  return vst3::kResultOk;
}

vst3::tresult Controller::getProgramName(vst3::int32 listId,
                                         vst3::int32 programIndex,
                                         vst3::String128 name) {
  if (name == nullptr || !isProgram(listId, programIndex)) {
    return vst3::kInvalidArgument;
  }
  copyText(presetName(programIndex), name);
  return vst3::kResultOk;
}

vst3::tresult Controller::getProgramInfo(vst3::int32 listId,
                                         vst3::int32 programIndex, const char*,
                                         vst3::String128) {
  return isProgram(listId, programIndex) ? vst3::kResultFalse
                                         : vst3::kInvalidArgument;
}

vst3::tresult Controller::hasProgramPitchNames(vst3::int32 listId,
                                               vst3::int32 programIndex) {
  return isProgram(listId, programIndex) ? vst3::kResultFalse
                                         : vst3::kInvalidArgument;
}

vst3::tresult Controller::getProgramPitchName(vst3::int32 listId,
                                              vst3::int32 programIndex,
                                              vst3::int16, vst3::String128) {
  return isProgram(listId, programIndex) ? vst3::kResultFalse
                                         : vst3::kInvalidArgument;
}

vst3::int32 Controller::getSelectedUnit() { return vst3::kRootUnitId; }

vst3::tresult Controller::selectUnit(vst3::int32 unitId) {
  return unitId == vst3::kRootUnitId ? vst3::kResultOk : vst3::kInvalidArgument;
}

vst3::tresult Controller::getUnitByBus(vst3::int32 type, vst3::int32 dir,
                                       vst3::int32 busIndex,
                                       vst3::int32 channel,
                                       vst3::int32& unitId) {
  // The one audio bus each way, whose channels all belong to the root.
  if (type != vst3::kAudio || (dir != vst3::kInput && dir != vst3::kOutput) ||
      busIndex != 0 || channel < 0 || channel > 1) {
    return vst3::kInvalidArgument;
  }
  unitId = vst3::kRootUnitId;
  return vst3::kResultOk;
}

vst3::tresult Controller::setUnitProgramData(vst3::int32 listOrUnitId,
                                             vst3::int32 programIndex,
                                             vst3::IBStream*) {
  const bool known = isProgram(listOrUnitId, programIndex) ||
                     (listOrUnitId == vst3::kRootUnitId && programIndex >= 0 &&
                      programIndex < kPresetCount);
  return known ? vst3::kResultFalse : vst3::kInvalidArgument;
}

}  // namespace quorvel
