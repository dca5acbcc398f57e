#include "Computer/Wire/HostOperations.h"

namespace qel {

std::string_view HostOperationWire::kind() const {
    return std::visit([](const auto& operation) { return *json::textTagOf<std::decay_t<decltype(operation)>>("kind"); },
                      value);
}

// The codecs of the records declared in the header, built here once.
template struct json::Codec<HostOperationWire>;

}  // namespace qel
