/*
 * Checks allowed origins and reads the members both kinds of binding share, whichever one is held.
 */
#include "Computer/Wire/TargetBindings.h"

namespace qel {

std::optional<json::Failure> TargetBindingRules::checkOrigins(const std::vector<std::string>& origins) {
    for (const auto& item : origins) {
        if (!ComputerWireKind::matches(item, origin)) return json::messageFailure("allowedOrigins has " + item + ".");
    }
    return std::nullopt;
}

const std::string& TargetBindingWire::bindingId() const {
    // The explicit return type is needed: without it the lambda would return a copy and the
    // caller's reference would dangle.
    return std::visit([](const auto& b) -> const std::string& { return b.bindingId; }, value);
}

std::int64_t TargetBindingWire::revision() const {
    return std::visit([](const auto& b) { return b.revision; }, value);
}

const std::string& TargetBindingWire::label() const {
    return std::visit([](const auto& b) -> const std::string& { return b.label; }, value);
}

ComputerTargetKind TargetBindingWire::kind() const {
    // Everything other than Browser counts as native, so a third alternative would need its own
    // case.
    return std::holds_alternative<Browser>(value) ? ComputerTargetKind::browser : ComputerTargetKind::native;
}

// The codecs of the records declared in the header, built here once.
template struct json::Codec<TargetBindingWire>;

}  // namespace qel
