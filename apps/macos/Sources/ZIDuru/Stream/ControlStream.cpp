/*
 * Writes the outgoing control frames as text and works out how long to wait before reconnecting.
 * Each frame is a small record whose type member has a fixed default; the public functions fill in
 * the rest and pass it to the one shared writer. Nothing is sent or remembered here, so the caller
 * must keep the failure count.
 */
#include "Stream/ControlStream.h"

#include <cstdint>

namespace qel {

namespace {

// Sent with its defaults untouched, so changing a default changes the subscription itself.
struct SubscribeFrame {
    std::string type = "subscribe";
    std::int64_t epoch = 0;
    std::int64_t seq = 0;
    std::vector<std::string> taskIds;
    bool status = true;
    bool taskActivity = true;
    static constexpr auto members() {
        using namespace json::decl;
        using R = SubscribeFrame;
        return table(field<&R::type>("type"), field<&R::epoch>("epoch"), field<&R::seq>("seq"),
                     field<&R::taskIds>("taskIds"), field<&R::status>("status"),
                     field<&R::taskActivity>("taskActivity"));
    }
};

struct RegisterFrame {
    std::string type = "capability.register";
    std::vector<DesktopCapability> capabilities;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&RegisterFrame::type>("type"), field<&RegisterFrame::capabilities>("capabilities"));
    }
};

struct ResultFrame {
    std::string type = "capability.result";
    CapabilityResult result;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ResultFrame::type>("type"), field<&ResultFrame::result>("result"));
    }
};

struct PingFrame {
    std::string type = "ping";
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&PingFrame::type>("type"));
    }
};

// Sorted keys make the order in the member tables irrelevant to the output: type is listed first
// in the subscribe record but is written last.
constexpr json::WriterOptions kFrameText{json::KeyOrder::sorted, json::Slash::bare};

template <class F>
std::string write(const F& frame) {
    json::Writer w(kFrameText);
    json::Codec<F>::encode(frame, w);
    return w.take();
}

}  // namespace

namespace ControlStream {

std::string subscribe() { return write(SubscribeFrame{}); }

std::string register_(const std::vector<DesktopCapability>& capabilities) {
    RegisterFrame f;
    f.capabilities = capabilities;
    return write(f);
}

std::string result(const CapabilityResult& result) {
    ResultFrame f;
    f.result = result;
    return write(f);
}

std::string ping() { return write(PingFrame{}); }

std::chrono::milliseconds reconnectDelay(long long failures) {
    if (failures <= 0) return std::chrono::milliseconds(250);
    if (failures >= 5) return std::chrono::milliseconds(5000);
    // Only 1 to 4 reach the shift, giving 500, 1000, 2000 and 4000 ms. A fifth failure would give
    // 8000, hence the cap above, which also keeps the shift count in range.
    return std::chrono::milliseconds(250LL << failures);
}

}  // namespace ControlStream

}  // namespace qel
