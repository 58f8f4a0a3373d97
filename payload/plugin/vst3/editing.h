/*
 * Gives the host its view of the plug-in's parameters, and the plug-in its way to report edits
 * back. The host walks the parameters by index through ParameterInfo, then names each by its id.
 * Values cross as normalized numbers from 0 to 1, which the controller turns into plain values and
 * text. Edits that start in the plug-in go the other way, through the handler given to
 * setComponentHandler.
 */
#ifndef QUORVEL_PLUGIN_VST3_EDITING_H_
#define QUORVEL_PLUGIN_VST3_EDITING_H_

// The edit side: parameters, the edit controller, and the host's component
// handler that takes edits.

#include "plugin/vst3/base.h"

namespace vst3 {

constexpr Uid kIEditControllerIid =
    makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
constexpr Uid kIComponentHandlerIid =
    makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

// ParameterInfo flags.
constexpr std::int32_t kCanAutomate = 1 << 0;
constexpr std::int32_t kIsReadOnly = 1 << 1;
constexpr std::int32_t kIsList = 1 << 3;
constexpr std::int32_t kIsProgramChange = 1 << 15;
constexpr std::int32_t kIsBypass = 1 << 16;

// A stepCount of 0 means a continuous parameter, and n means n + 1 entries: with stepCount 4,
// entry 3 is normalized 3 / 4 = 0.75.
struct ParameterInfo {
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  std::int32_t stepCount;
  ParamValue defaultNormalizedValue;
  std::int32_t unitId;
  std::int32_t flags;
};
// The id and three 256-byte strings end at 772 and stepCount at 776, a multiple of 8, so the
// double needs no padding: 776 + 8 + 4 + 4 = 792.
static_assert(sizeof(ParameterInfo) == 792);

class IEditController : public IPluginBase {
 public:
  virtual tresult setComponentState(IBStream* state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
  virtual std::int32_t getParameterCount() = 0;
  virtual tresult getParameterInfo(std::int32_t paramIndex,
                                   ParameterInfo& info) = 0;
  virtual tresult getParamStringByValue(ParamID id, ParamValue normalized,
                                        String128 string) = 0;
  virtual tresult getParamValueByString(ParamID id, char16* string,
                                        ParamValue& normalized) = 0;
  virtual ParamValue normalizedParamToPlain(ParamID id,
                                            ParamValue normalized) = 0;
  virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plain) = 0;
  virtual ParamValue getParamNormalized(ParamID id) = 0;
  virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
  // The handler comes as a plain FUnknown, so its edit methods are reached through queryInterface
  // with kIComponentHandlerIid.
  virtual tresult setComponentHandler(FUnknown* handler) = 0;
  virtual FUnknown* createView(FIDString name) = 0;
};

// restartComponent's flags: the host reads every parameter's value again.
constexpr std::int32_t kParamValuesChanged = 1 << 2;

class IComponentHandler : public FUnknown {
 public:
  // One gesture is beginEdit, then performEdit for each new value, then endEdit, all with the same
  // id, so that the host can record it as one change.
  virtual tresult beginEdit(ParamID id) = 0;
  virtual tresult performEdit(ParamID id, ParamValue normalized) = 0;
  virtual tresult endEdit(ParamID id) = 0;
  virtual tresult restartComponent(std::int32_t flags) = 0;
};

}  // namespace vst3

#endif  // QUORVEL_PLUGIN_VST3_EDITING_H_
