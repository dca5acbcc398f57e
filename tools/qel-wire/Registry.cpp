/*
 * Stores each decoder under its exact type name and hands it out by lookup; adding a name twice
 * throws std::logic_error.
 */
#include "Registry.h"

#include <stdexcept>

namespace qelwire {

void Registry::add(std::string name, Decoder decoder) {
    if (!decoders_.emplace(name, std::move(decoder)).second) throw std::logic_error("registered twice: " + name);
}

const Decoder* Registry::find(std::string_view name) const {
    auto it = decoders_.find(name);
    return it == decoders_.end() ? nullptr : &it->second;
}

}  // namespace qelwire
