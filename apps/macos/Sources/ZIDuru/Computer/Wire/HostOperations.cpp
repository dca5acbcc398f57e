#include "Computer/Wire/HostOperations.h"

namespace qel {

std::string_view HostOperationWire::kind() const {
    return std::visit([](const auto& operation) { return *json::textTagOf<std::decay_t<decltype(operation)>>("kind"); },
                      value);
}

}  // namespace qel
