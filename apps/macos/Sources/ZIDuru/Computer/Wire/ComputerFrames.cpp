#include "Computer/Wire/ComputerFrames.h"

#include <algorithm>

#include "Computer/Wire/WireClip.h"

namespace qel {

ComputerHelloWire::ComputerHelloWire(std::string hostId_, std::int64_t hostGeneration_, bool lockHeld_,
                                     std::vector<CapabilityProfileWire> profiles_, std::vector<std::string> unsettled_)
    : hostId(std::move(hostId_)),
      hostGeneration(std::max<std::int64_t>(hostGeneration_, 1)),
      lockHeld(lockHeld_),
      profiles(std::move(profiles_)),
      unsettled(std::move(unsettled_)) {
    keepFirst(profiles, ComputerWireLimits::maxProfiles);
    keepFirst(unsettled, ComputerWireLimits::maxStatusIds);
}

namespace ComputerFrames {

namespace {

// The one shape of the host's frames: "type" and exactly one of the three records. Written by hand so
// that a frame refers to its record, which may carry megabytes, instead of holding a copy.
struct Frame {
    std::string type;
    const ComputerHelloWire* host = nullptr;
    const HostReplyWire* reply = nullptr;
    const ComputerProgressWire* progress = nullptr;

    void encodeJson(json::Writer& w) const {
        w.beginObject();
        w.key("type");
        w.string(type);
        if (host) {
            w.key("host");
            json::encodeValue(*host, w);
        }
        if (reply) {
            w.key("reply");
            json::encodeValue(*reply, w);
        }
        if (progress) {
            w.key("progress");
            json::encodeValue(*progress, w);
        }
        w.endObject();
    }
};

}  // namespace

std::string hello(const ComputerHelloWire& host) {
    return ComputerWireCoding::encode(Frame{"computer.hello", &host, nullptr, nullptr});
}

std::string reply(const HostReplyWire& reply) {
    return ComputerWireCoding::encode(Frame{"computer.reply", nullptr, &reply, nullptr});
}

std::string progress(const ComputerProgressWire& progress) {
    return ComputerWireCoding::encode(Frame{"computer.progress", nullptr, nullptr, &progress});
}

}  // namespace ComputerFrames

// The codecs of the records declared in the header, built here once.
template struct json::Codec<ComputerCancelWire>;
template struct json::Codec<ComputerServiceFrames::Request>;
template struct json::Codec<ComputerServiceFrames::Cancel>;
template void json::Codec<ComputerHelloWire>::encode(const ComputerHelloWire&, json::Writer&);
template bool json::Codec<ComputerHelloWire>::equal(const ComputerHelloWire&, const ComputerHelloWire&);

}  // namespace qel
