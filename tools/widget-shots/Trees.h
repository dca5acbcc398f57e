#pragma once
// The content trees the pictures show: between them every node kind, with and without the optional
// members that change how a node is drawn, read through the tree decoder as the widgets folder's
// snapshots are.

#include <string>
#include <vector>

#include "Records/WidgetNode.h"

namespace qel::shots {

struct NamedTree {
    std::string name;
    WidgetNode tree;
};

std::vector<NamedTree> contentTrees();

}  // namespace qel::shots
