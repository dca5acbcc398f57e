#pragma once
// One computer-use step of every kind, as the service writes it, in the order of the step kinds: the
// shared sample that the wire tests and the decode benchmark build their act requests from.

#include <string>
#include <vector>

namespace qel::registry {

const std::vector<std::string>& stepSamples();

}  // namespace qel::registry
