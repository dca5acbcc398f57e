#pragma once
// Widget trees for the renderer's tests, read from their JSON form so they look like snapshot content.

#include <string>

#include "Records/WidgetNode.h"
#include "platform/json/Record.h"

namespace qel::test {

inline WidgetNode tree(const std::string& json) { return json::decode<WidgetNode>(json); }

}  // namespace qel::test
