/*
 * Describes the plug-in's units as a tree and the program lists they use. A unit names its list by
 * programListId, and the host then reads that list's size and the name of each program. Units and
 * lists are found by index but referred to by id afterwards, and the two numbers need not agree.
 */
#ifndef QUORVEL_PLUGIN_VST3_UNITS_H_
#define QUORVEL_PLUGIN_VST3_UNITS_H_

// Units and program lists: how an edit controller tells the host of its
// parts and of the programs (presets) each may choose.

#include <cstddef>

#include "plugin/vst3/base.h"

namespace vst3 {

using int16 = std::int16_t;
using int32 = std::int32_t;

constexpr Uid kIUnitInfoIid =
    makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);

// The unit every plug-in has, which has no parent, and the id of no
// program list.
constexpr int32 kRootUnitId = 0;
constexpr int32 kNoParentUnitId = -1;
// Being -1, it leaves 0 free as the id of a real list.
constexpr int32 kNoProgramListId = -1;

struct UnitInfo {
  int32 id;
  int32 parentUnitId;
  String128 name;
  int32 programListId;
};
static_assert(sizeof(UnitInfo) == 268);
static_assert(offsetof(UnitInfo, name) == 8);
// Two 4-byte ids put name at 8, and its 256 bytes end at 264.
static_assert(offsetof(UnitInfo, programListId) == 264);

struct ProgramListInfo {
  int32 id;
  String128 name;
  int32 programCount;
};
static_assert(sizeof(ProgramListInfo) == 264);
static_assert(offsetof(ProgramListInfo, name) == 4);
static_assert(offsetof(ProgramListInfo, programCount) == 260);

class IUnitInfo : public FUnknown {
 public:
  virtual int32 getUnitCount() = 0;
  virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
  virtual int32 getProgramListCount() = 0;
  // Takes a position, while getProgramName takes the id found in ProgramListInfo: a single list
  // with id kPresetListId is index 0 here and id 1 there.
  virtual tresult getProgramListInfo(int32 listIndex,
                                     ProgramListInfo& info) = 0;
  virtual tresult getProgramName(int32 listId, int32 programIndex,
                                 String128 name) = 0;
  virtual tresult getProgramInfo(int32 listId, int32 programIndex,
                                 const char* attributeId,
                                 String128 attributeValue) = 0;
  // Yes is kResultTrue, which is 0, so the result must not be tested as a bool.
  virtual tresult hasProgramPitchNames(int32 listId, int32 programIndex) = 0;
  virtual tresult getProgramPitchName(int32 listId, int32 programIndex,
                                      int16 midiPitch, String128 name) = 0;
  virtual int32 getSelectedUnit() = 0;
  virtual tresult selectUnit(int32 unitId) = 0;
  // Here type and dir carry MediaType and BusDirection values, and the answer comes back in
  // unitId.
  virtual tresult getUnitByBus(int32 type, int32 dir, int32 busIndex,
                               int32 channel, int32& unitId) = 0;
  virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex,
                                     IBStream* data) = 0;
};

}  // namespace vst3

#endif  // QUORVEL_PLUGIN_VST3_UNITS_H_
