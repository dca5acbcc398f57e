#pragma once
// The host's one answer to a request: the request's identity, then either a value (the operation
// succeeded) or an error. Written only; its value object is named by "kind".

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Computer/Wire/ActionResults.h"
#include "Computer/Wire/BindingSaveRequest.h"
#include "Computer/Wire/ComputerErrors.h"
#include "Computer/Wire/ExecutionEnvelope.h"
#include "Computer/Wire/Observations.h"
#include "Computer/Wire/ScreenSharing.h"
#include "Computer/Wire/TargetRefs.h"
#include "platform/json/Record.h"

namespace qel {

struct HostReplyValueWire {
    // A binding that could not become a target. Read plainly: both members required, others ignored.
    struct Unavailable {
        std::string bindingId;
        ComputerErrorWire error;

        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Unavailable::bindingId>("bindingId"), field<&Unavailable::error>("error"));
        }
    };

    struct Targets {
        std::vector<TargetRefWire> refs;
        std::vector<Unavailable> unavailable;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "targets"), field<&Targets::refs>("refs"),
                         field<&Targets::unavailable>("unavailable"));
        }
    };
    struct Observation {
        ObservationWire observation;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "observation"), field<&Observation::observation>("observation"));
        }
    };
    struct ActionResult {
        ActionResultWire result;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "actionResult"), field<&ActionResult::result>("result"));
        }
    };
    struct Status {
        std::vector<HostActionRecordWire> records;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "status"), field<&Status::records>("records"));
        }
    };
    struct AccessCandidate {
        SaveComputerBindingRequestWire::Content content;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "accessCandidate"), field<&AccessCandidate::content>("content"));
        }
    };
    struct AccessOpened {
        bool activated = false;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "accessOpened"), field<&AccessOpened::activated>("activated"));
        }
    };
    // The share reply writes the whole value object, "kind" included.
    struct ScreenShare {
        ScreenShareReplyWire reply;
        static constexpr auto members() {
            using namespace json::decl;
            return table(inlined<&ScreenShare::reply>());
        }
    };
    struct ScreenContext {
        std::vector<ComputerVisualSourceWire> sources;
        std::vector<ScreenCursorWire> sharedSources;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "screenContext"), field<&ScreenContext::sources>("sources"),
                         field<&ScreenContext::sharedSources>("sharedSources"));
        }
    };
    struct Released {
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "released"));
        }
    };

    std::variant<Targets, Observation, ActionResult, Status, AccessCandidate, AccessOpened, ScreenShare, ScreenContext,
                 Released>
        value;

    static constexpr json::UnionInfo unionInfo() { return {"HostReplyValueWire", "kind"}; }
};
// Written only: its encoder and equality are built once; it has no decoder.
extern template void json::Codec<HostReplyValueWire>::encode(const HostReplyValueWire&, json::Writer&);
extern template bool json::Codec<HostReplyValueWire>::equal(const HostReplyValueWire&, const HostReplyValueWire&);

struct HostReplyWire {
    // "ok" tells which of the two stands in the reply.
    struct Outcome {
        struct Ok {
            HostReplyValueWire value;
            static constexpr auto members() {
                using namespace json::decl;
                return table(literal("ok", true), field<&Ok::value>("value"));
            }
        };
        struct Failed {
            ComputerErrorWire error;
            static constexpr auto members() {
                using namespace json::decl;
                return table(literal("ok", false), field<&Failed::error>("error"));
            }
        };
        std::variant<Ok, Failed> value;
        static constexpr json::UnionInfo unionInfo() { return {"Outcome", "ok"}; }
    };

    HostIdentityWire identity;
    Outcome outcome;

    // The request's identity with the value.
    static HostReplyWire ok(const HostRequestWire& request, HostReplyValueWire value);
    // The request's identity with the error; the message keeps its first 2000 scalars.
    static HostReplyWire failed(const HostRequestWire& request, ComputerErrorCode code, std::string_view message,
                                std::optional<ComputerRefusalReason> reason = std::nullopt);

    static constexpr auto members() {
        using namespace json::decl;
        return table(inlined<&HostReplyWire::identity>(), inlined<&HostReplyWire::outcome>());
    }
};
// Written only: its encoder and equality are built once; it has no decoder.
extern template void json::Codec<HostReplyWire>::encode(const HostReplyWire&, json::Writer&);
extern template bool json::Codec<HostReplyWire>::equal(const HostReplyWire&, const HostReplyWire&);

}  // namespace qel
