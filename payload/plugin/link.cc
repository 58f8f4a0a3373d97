/*
 * Carries a Settings between two connected objects as a host-made message. On the sending side,
 * Link::send packs the values and preset index into the message's attributes and hands it to the
 * peer; on the receiving side, readMessage turns such a message back into a Settings. Sending
 * needs both initialize and connect to have succeeded first, since each supplies one of the two
 * references that Link holds.
 */
#include "plugin/link.h"

#include <cstring>

#include "plugin/settings/presets.h"
#include "plugin/settings/state.h"

namespace quorvel {

MessageKind readMessage(vst3::IMessage* message, Settings& settings) {
  if (message == nullptr) return MessageKind::kUnknown;
  const char* id = message->getMessageID();
  MessageKind kind = MessageKind::kUnknown;
  if (id != nullptr && std::strcmp(id, kValuesMessage) == 0) {
    kind = MessageKind::kValues;
  } else if (id != nullptr && std::strcmp(id, kStateLoadedMessage) == 0) {
    kind = MessageKind::kStateLoaded;
  } else {
    return MessageKind::kUnknown;
  }
  vst3::IAttributeList* attributes = message->getAttributes();
  if (attributes == nullptr) return MessageKind::kUnknown;
  vst3::int64 preset = 0;
  // A missing index falls back to 0, while one that is present must lie in 0..kPresetCount - 1: -1
  // and kPresetCount both reject the whole message.
  if (attributes->getInt(kPresetAttribute, preset) != vst3::kResultOk) {
    preset = 0;
  } else if (preset < 0 || preset >= kPresetCount) {
    return MessageKind::kUnknown;
  }
  const void* data = nullptr;
  vst3::uint32 size = 0;
  // Filled in place of `settings`, so a failure halfway through the values leaves the caller's
  // copy untouched.
  Settings read;
  if (attributes->getBinary(kValuesAttribute, data, size) != vst3::kResultOk ||
      !readValues(data, size, read)) {
    return MessageKind::kUnknown;
  }
  read.preset = static_cast<int>(preset);
  settings = read;
  return kind;
}

void Link::initialize(vst3::FUnknown* context) {
  if (host_ != nullptr) host_->release();
  host_ = nullptr;
  void* found = nullptr;
  if (context != nullptr &&
      context->queryInterface(vst3::tuid(vst3::kIHostApplicationIid), &found) ==
          vst3::kResultOk) {
    // queryInterface has already added the reference that drop or the next initialize releases, so
    // no addRef belongs here.
    host_ = static_cast<vst3::IHostApplication*>(found);
  }
}

void Link::drop() {
  if (peer_ != nullptr) peer_->release();
  peer_ = nullptr;
  if (host_ != nullptr) host_->release();
  host_ = nullptr;
}

vst3::tresult Link::connect(vst3::IConnectionPoint* other) {
  if (other == nullptr) return vst3::kInvalidArgument;
  // One peer at a time: a second connect is refused, even for the same object, until the first is
  // disconnected.
  if (peer_ != nullptr) return vst3::kResultFalse;
  other->addRef();
  peer_ = other;
  return vst3::kResultOk;
}

vst3::tresult Link::disconnect(vst3::IConnectionPoint* other) {
  if (other == nullptr) return vst3::kInvalidArgument;
  // `other` is not null here, so passing this test also means peer_ is not null.
  if (other != peer_) return vst3::kResultFalse;
  peer_->release();
  peer_ = nullptr;
  return vst3::kResultOk;
}

bool Link::send(const char* id, const Settings& settings) {
  if (peer_ == nullptr || host_ == nullptr) return false;
  // The host's createInstance takes its ids as writable arrays.
  vst3::TUID cid, iid;
  std::memcpy(cid, vst3::tuid(vst3::kIMessageIid), sizeof cid);
  std::memcpy(iid, cid, sizeof iid);
  void* made = nullptr;
  if (host_->createInstance(cid, iid, &made) != vst3::kResultOk ||
      made == nullptr) {
    return false;
  }
  auto* message = static_cast<vst3::IMessage*>(made);
  message->setMessageID(id);
  vst3::IAttributeList* attributes = message->getAttributes();
  // The peer is kept while it reads, even if it disconnects meanwhile.
  vst3::IConnectionPoint* peer = peer_;
  peer->addRef();
  double values[kSavedParamCount];
  packValues(settings, values);
  // Each step runs only if the one before succeeded, so a partly filled message never reaches the
  // peer; a peer that answers anything but kResultOk also counts as not sent.
  const bool sent = attributes != nullptr &&
                    attributes->setBinary(kValuesAttribute, values,
                                          kValuesSize) == vst3::kResultOk &&
                    attributes->setInt(kPresetAttribute, settings.preset) ==
                        vst3::kResultOk &&
                    peer->notify(message) == vst3::kResultOk;
  peer->release();
  // Gives back the reference that createInstance handed over, whether or not the message was sent.
  message->release();
  return sent;
}

}  // namespace quorvel
