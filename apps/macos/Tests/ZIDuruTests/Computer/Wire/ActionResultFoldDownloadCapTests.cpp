// The cap of downloads in a result counts only the downloads the result keeps: one that cannot be
// mended (no name, a relative path) is dropped without taking the place of a later valid one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Computer/Wire/ActionResultFold.h"

namespace qel {
namespace {

TEST(ActionResultFoldDownloads, InvalidDownloadsDoNotCountAgainstTheCap) {
    ActionResultFold fold("0f8fad5b-d9cb-469f-a165-70867728950e", {});
    const auto valid = [](std::string name) { return *ComputerDownloadWire::make(name, "/tmp/" + name, 1); };
    const ComputerDownloadWire unnamed{"", "/tmp/x", 1, std::nullopt};
    const ComputerDownloadWire relative{"r", "tmp/r", 1, std::nullopt};
    fold.downloaded({valid("a"), unnamed, valid("b"), relative, valid("c")});
    fold.downloaded({unnamed, valid("d"), relative, valid("e"), valid("f")});

    std::vector<std::string> names;
    for (const auto& d : fold.result().downloads.value_or(std::vector<ComputerDownloadWire>{})) names.push_back(d.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(fold.downloads().size(), 5u);
}

}  // namespace
}  // namespace qel
