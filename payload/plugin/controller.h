#ifndef QUORVEL_PLUGIN_CONTROLLER_H_
#define QUORVEL_PLUGIN_CONTROLLER_H_

#include <atomic>

#include "plugin/editor/edit_target.h"
#include "plugin/link.h"
#include "plugin/parameters.h"
#include "plugin/vst3/connection.h"
#include "plugin/vst3/editing.h"

namespace quorvel {

// The edit side of Quorvel: its parameters, their texts and their state,
// and its own editor (createView("editor")), which edits it as an
// EditTarget. Connected to the processor, it tells it of every change of a
// saved value, and takes the states the processor loads.
class Controller : public vst3::IEditController,
                   public vst3::IConnectionPoint,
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

 private:
  Controller();
  ~Controller();

  // EditTarget: the editor's view of the parameters. Its edits take effect
  // here and go on to the host's component handler (if it gave one).
  double value(int id) override;
  void text(int id, double normalized, char* text, int size) override;
  double defaultValue(int id) override;
  int stepCount(int id) override;
  double snap(int id, double normalized) override;
  double gainAt(int channel, double phase) override;
  double cyclePhase(double position) override;
  void beginEdit(int id) override;
  void performEdit(int id, double normalized) override;
  void endEdit(int id) override;

  void apply(const Settings& settings);
  Settings settings() const;

  std::atomic<std::uint32_t> references_{1};
  double plain_[kIdLimit];  // indexed by ParamId
  // The host's, held from setComponentHandler to terminate.
  vst3::IComponentHandler* handler_ = nullptr;
  // The processor's end of the connection.
  Link link_;
  // The processor's state reached this controller (setComponentState, or
  // the processor's message) since it was initialized: it holds over the
  // controller's own saved state.
  bool hasComponentState_ = false;
};

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_CONTROLLER_H_
