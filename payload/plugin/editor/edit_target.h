#ifndef QUORVEL_PLUGIN_EDITOR_EDIT_TARGET_H_
#define QUORVEL_PLUGIN_EDITOR_EDIT_TARGET_H_

namespace quorvel {

// The plug-in's parameters as the panel reaches them: their values and
// texts, and the edits the panel makes, which go on to the host as
// gestures (beginEdit, performEdit for each change, endEdit). Values are
// normalized, 0 to 1; a switch or list of `steps` steps has its entry i at
// i / steps.
class EditTarget {
 public:
  // The value parameter `id` has now.
  virtual double value(int id) = 0;
  // The parameter's text for `normalized` ("4.00 Hz", "90°"), as UTF-8,
  // into `text` of `size` bytes, cut between characters if it must be;
  // empty for an unknown id.
  virtual void text(int id, double normalized, char* text, int size) = 0;
  virtual double defaultValue(int id) = 0;
  // Steps of a switch or list; 0 for a continuous parameter.
  virtual int stepCount(int id) = 0;
  // The value nearest `normalized` that the parameter's text shows exactly
  // (a continuous value at the precision of its text, a list's entry), so
  // that the text reads the same wherever it is held, a host's 32-bit
  // float included. The panel edits only such values.
  virtual double snap(int id, double normalized) = 0;

  // The gain the sound has at `phase` (0 to 1) of the cycle for the
  // current settings, channel 0 left, 1 right: 1 is full, 0 silence. Phase
  // 0 is the cycle's start, on the beat when synced; each channel's own
  // phase runs ahead of it by Offset, and the right's by Spread too.
  virtual double gainAt(int channel, double phase) = 0;
  // The phase of the cycle, as gainAt takes it, where the sound is when
  // the read-only Cycle position (the left channel's phase, Offset
  // included) reads `position` (normalized).
  virtual double cyclePhase(double position) = 0;
  // The Pattern's step (0 to 15, Step 1 to Step 16) the left channel plays
  // at `phase` of the cycle, as gainAt takes it, with the current Symmetry
  // and Offset, whatever the Shape is.
  virtual int stepAt(double phase) = 0;

  virtual void beginEdit(int id) = 0;
  virtual void performEdit(int id, double normalized) = 0;
  virtual void endEdit(int id) = 0;

  // Reads `text` (UTF-8, as typed on the panel) as the host's typed values
  // are read (IEditController::getParamValueByString): into `normalized`,
  // clamped to the range as the host's are; false, leaving it alone, for a
  // text that does not read.
  virtual bool readText(int id, const char* text, double& normalized) = 0;

  // The panel's size in percent (100, 125, 150 or 200, on top of the host's
  // content scale), kept with the controller's own state; and the size the
  // panel has now taken.
  virtual int editorSize() = 0;
  virtual void setEditorSize(int percent) = 0;

  // Whether any saved parameter differs from the chosen preset's value (the
  // preset parameter's value), as the parameter's text shows it.
  virtual bool presetModified() = 0;
  // Called by the view at each refresh of the host's run loop, outside any
  // other call of the host's: the target may call the host back from here
  // (after the panel chose a preset, the host is asked to read every value
  // again). The panel chooses a preset as an ordinary edit of the preset
  // parameter: beginEdit, performEdit, endEdit.
  virtual void idle() = 0;

 protected:
  ~EditTarget() = default;
};

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_EDITOR_EDIT_TARGET_H_
