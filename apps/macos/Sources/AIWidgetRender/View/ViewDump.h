#pragma once
// A stable text form of a view description, one view or modifier a line, children indented by two
// spaces: what golden tests compare. Numbers print in their shortest round-trip form.

#include <string>

#include "View/ViewDescription.h"

namespace qel::widgets::ui {

std::string dump(const View& view);
std::string dump(const Widget& widget);

}  // namespace qel::widgets::ui
