#ifndef QUORVEL_PLUGIN_LINK_H_
#define QUORVEL_PLUGIN_LINK_H_

#include "plugin/settings/parameters.h"
#include "plugin/vst3/connection.h"

namespace quorvel {

// What the processor and the controller tell each other. Both carry every
// saved parameter's plain value, as the binary attribute kValuesAttribute
// (kSavedParamCount doubles in the order of kSavedIds, as packValues writes
// them), and the chosen preset's index as the integer attribute
// kPresetAttribute.
//
// kValuesMessage: the controller's values changed by an edit (its panel, the
// host's controls, a preset). The processor takes them only while no audio
// runs; while it runs, the host's parameter queues bring the same edits.
//
// kStateLoadedMessage: a state was loaded on the sender's side. The other
// side takes it whenever it comes, and says nothing back.
inline constexpr char kValuesMessage[] = "QuorvelValues";
inline constexpr char kStateLoadedMessage[] = "QuorvelStateLoaded";
inline constexpr char kValuesAttribute[] = "values";
inline constexpr char kPresetAttribute[] = "preset";

enum class MessageKind { kUnknown, kValues, kStateLoaded };

// Reads `message`: one of ours with values in range fills `settings` and
// says which it is; anything else (null, another id, missing values, values
// of another size or out of range, a preset index that names no preset) is
// kUnknown and leaves `settings` alone. A message without a preset index
// chooses "Default".
MessageKind readMessage(vst3::IMessage* message, Settings& settings);

// One end of the connection between the processor and the controller: the
// host's application object, which makes messages, held from `initialize`
// to `terminate`, and the other end, held from `connect` to `disconnect` or
// `terminate`. Used from the host's main thread only, never from `process`.
class Link {
 public:
  Link() = default;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  ~Link() { drop(); }

  // Keeps the context's IHostApplication, if it has one.
  void initialize(vst3::FUnknown* context);
  // Releases the peer and the host's application.
  void drop();

  // IConnectionPoint's connect and disconnect, for the object that owns it.
  vst3::tresult connect(vst3::IConnectionPoint* other);
  vst3::tresult disconnect(vst3::IConnectionPoint* other);

  // Sends `settings` to the peer as message `id`; false when there is no
  // peer, no host application, or the host makes no message.
  bool send(const char* id, const Settings& settings);

 private:
  vst3::IHostApplication* host_ = nullptr;
  vst3::IConnectionPoint* peer_ = nullptr;
};

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_LINK_H_
