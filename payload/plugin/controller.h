#ifndef QUORVEL_PLUGIN_CONTROLLER_H_
#define QUORVEL_PLUGIN_CONTROLLER_H_

#include <atomic>

#include "plugin/editor/edit_target.h"
#include "plugin/link.h"
#include "plugin/settings/parameters.h"
#include "plugin/vst3/connection.h"
#include "plugin/vst3/editing.h"
#include "plugin/vst3/units.h"

namespace quorvel {

// The edit side of Quorvel: its parameters, their texts and their state,
// the factory presets (listed to the host as the program list of its one
// unit, and chosen through the preset parameter), and its own editor
// (createView("editor")), which edits it as an EditTarget. Connected to the
// processor, it tells it of every change of a saved value or the preset,
// and takes the states the processor loads.
//
// It never calls the host's restartComponent from inside a call of the
// host's (a host may hold a lock there that restartComponent takes too):
// when the host chooses a preset, it tells the host of the values that
// changed as edits (performEdit) at once; when the panel chooses one, it
// asks the host to read every value again from idle(), which the editor
// view calls from its timer on the host's run loop.
class Controller : public vst3::IEditController,
                   public vst3::IConnectionPoint,
                   public vst3::IUnitInfo,
                   private EditTarget {
 public:
  // Made with one reference, which the caller owns.
  static Controller* create();

  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // FUnknown
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  std::uint32_t addRef() override;
  std::uint32_t release() override;

  // IPluginBase
  vst3::tresult initialize(vst3::FUnknown* context) override;
  vst3::tresult terminate() override;

  // IEditController
  vst3::tresult setComponentState(vst3::IBStream* state) override;
  vst3::tresult setState(vst3::IBStream* state) override;
  vst3::tresult getState(vst3::IBStream* state) override;
  std::int32_t getParameterCount() override;
  vst3::tresult getParameterInfo(std::int32_t paramIndex,
                                 vst3::ParameterInfo& info) override;
  vst3::tresult getParamStringByValue(vst3::ParamID id,
                                      vst3::ParamValue normalized,
                                      vst3::String128 string) override;
  vst3::tresult getParamValueByString(vst3::ParamID id, vst3::char16* string,
                                      vst3::ParamValue& normalized) override;
  vst3::ParamValue normalizedParamToPlain(vst3::ParamID id,
                                          vst3::ParamValue normalized) override;
  vst3::ParamValue plainParamToNormalized(vst3::ParamID id,
                                          vst3::ParamValue plain) override;
  vst3::ParamValue getParamNormalized(vst3::ParamID id) override;
  vst3::tresult setParamNormalized(vst3::ParamID id,
                                   vst3::ParamValue value) override;
  vst3::tresult setComponentHandler(vst3::FUnknown* handler) override;
  vst3::FUnknown* createView(vst3::FIDString name) override;

  // IConnectionPoint
  vst3::tresult connect(vst3::IConnectionPoint* other) override;
  vst3::tresult disconnect(vst3::IConnectionPoint* other) override;
  vst3::tresult notify(vst3::IMessage* message) override;

  // IUnitInfo: one unit, the root, with the factory presets as its program
  // list. Indices or ids out of range are refused (kInvalidArgument) and
  // nothing is written; what the plug-in has none of (program attributes,
  // pitch names, program data) answers kResultFalse.
  vst3::int32 getUnitCount() override;
  vst3::tresult getUnitInfo(vst3::int32 unitIndex,
                            vst3::UnitInfo& info) override;
  vst3::int32 getProgramListCount() override;
  vst3::tresult getProgramListInfo(vst3::int32 listIndex,
                                   vst3::ProgramListInfo& info) override;
  vst3::tresult getProgramName(vst3::int32 listId, vst3::int32 programIndex,
                               vst3::String128 name) override;
  vst3::tresult getProgramInfo(vst3::int32 listId, vst3::int32 programIndex,
                               const char* attributeId,
                               vst3::String128 attributeValue) override;
  vst3::tresult hasProgramPitchNames(vst3::int32 listId,
                                     vst3::int32 programIndex) override;
  vst3::tresult getProgramPitchName(vst3::int32 listId,
                                    vst3::int32 programIndex,
                                    vst3::int16 midiPitch,
                                    vst3::String128 name) override;
  vst3::int32 getSelectedUnit() override;
  vst3::tresult selectUnit(vst3::int32 unitId) override;
  vst3::tresult getUnitByBus(vst3::int32 type, vst3::int32 dir,
                             vst3::int32 busIndex, vst3::int32 channel,
                             vst3::int32& unitId) override;
  vst3::tresult setUnitProgramData(vst3::int32 listOrUnitId,
                                   vst3::int32 programIndex,
                                   vst3::IBStream* data) override;

  // The part of it the editor edits.
  EditTarget& editTarget() { return *this; }

 private:
  Controller();
  ~Controller();

  // Cycles a second the panel draws the wave at: Rate, or synced, the
  // division at kDrawnTempo.
  double drawnCyclesPerSecond() const;

  // EditTarget: the editor's view of the parameters. Its edits take effect
  // here and go on to the host's component handler (if it gave one).
  double value(int id) override;
  void text(int id, double normalized, char* text, int size) override;
  double defaultValue(int id) override;
  int stepCount(int id) override;
  double snap(int id, double normalized) override;
  double gainAt(int channel, double phase) override;
  double cyclePhase(double position) override;
  int stepAt(double phase) override;
  void beginEdit(int id) override;
  void performEdit(int id, double normalized) override;
  void endEdit(int id) override;
  bool presetModified() override;
  void idle() override;
  bool readText(int id, const char* text, double& normalized) override;
  int editorSize() override { return editorSize_; }
  void setEditorSize(int percent) override { editorSize_ = percent; }

  // Takes a value in range of a parameter, as setParamNormalized does, but
  // tells the host nothing.
  vst3::tresult setValue(vst3::ParamID id, vst3::ParamValue value);
  // Tells the host of every saved value that differs from `before` (the
  // values before a preset the host chose), each as an edit of its own
  // (beginEdit, performEdit, endEdit), so that its own controls and cache
  // show them at once; hosts take performEdit from inside their calls, as
  // they do not take restartComponent.
  void announce(const Settings& before);
  void apply(const Settings& settings);
  Settings settings() const;
  // Sets every saved value to preset `index`'s and chooses it; the
  // processor hears of it if anything changed.
  void choosePreset(int index);
  // Whether `listId` and `programIndex` name one of the presets.
  static bool isProgram(vst3::int32 listId, vst3::int32 programIndex);

  std::atomic<std::uint32_t> references_{1};
  // Indexed by ParamId; the preset's is the chosen preset's index.
  double plain_[kIdLimit];
  // The host's, held from setComponentHandler to terminate.
  vst3::IComponentHandler* handler_ = nullptr;
  // The processor's end of the connection.
  Link link_;
  // The processor's state reached this controller (setComponentState, or
  // the processor's message) since it was initialized: it holds over the
  // controller's own saved state.
  bool hasComponentState_ = false;
  // The panel's gesture on the preset is open, and the panel chose a preset
  // that the host has not been asked to read the values of.
  bool presetGesture_ = false;
  bool restartWanted_ = false;
  // The saved parameter announce() is telling the host of (-1: none); the
  // host's echo of it to setParamNormalized is taken as done.
  int announcing_ = -1;
  // The editor's size in percent, saved after the settings in the
  // controller's own state (see getState).
  int editorSize_ = 100;
};

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_CONTROLLER_H_
