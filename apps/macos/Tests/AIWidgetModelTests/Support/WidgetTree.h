/*
 * Gives tests a real widgets directory on disk and the JSON to fill it. The builders nest: a view
 * text, such as the one from nestedTree, goes into entryJson, its result into snapshotJson, and
 * that output can be passed to write(). They only join strings, so arguments must already be valid
 * JSON pieces.
 */
#pragma once
// A widgets folder laid out in a temporary directory, and small builders of snapshot texts.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Folder/WidgetFiles.h"

namespace qel::test {

class WidgetFolder {
public:
    WidgetFolder() {
        static int counter = 0;
        // The process id keeps parallel test runs apart, the counter keeps folders within one run
        // apart.
        root_ = std::filesystem::temp_directory_path() /
                ("qel-widgets-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(root_);
    }
    ~WidgetFolder() {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, which matters inside a
        // destructor.
        std::filesystem::remove_all(root_, ignored);
    }
    // A copy would delete the directory while the other object still uses it.
    WidgetFolder(const WidgetFolder&) = delete;
    WidgetFolder& operator=(const WidgetFolder&) = delete;

    std::string write(const std::string& relative, const std::string& contents) const {
        const auto p = root_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << contents;
        return p.string();
    }
    std::string path(const std::string& relative) const { return (root_ / relative).string(); }
    std::string root() const { return root_.string(); }
    WidgetFiles files() const { return WidgetFiles::at(root()); }

private:
    std::filesystem::path root_;
};

// A tree `depth` levels deep: vstacks around one text.
inline std::string nestedTree(int depth) {
    std::string tree = R"({"type":"text","text":"leaf"})";
    // Starts at 1 because the leaf is a level itself: depth 3 gives two vstacks around the text.
    for (int i = 1; i < depth; ++i) tree = R"({"type":"vstack","children":[)" + tree + "]}";
    return tree;
}

inline std::string entryJson(const std::string& date, const std::string& view = R"({"type":"text","text":"a"})") {
    return R"({"date":")" + date + R"(","view":)" + view + "}";
}

// Several entries must arrive already joined by commas; an empty string gives an empty timeline.
inline std::string snapshotJson(const std::string& entries) {
    return R"({"generatedAt":"2025-01-01T00:00:00Z","timeline":{"entries":[)" + entries + "]}}";
}

}  // namespace qel::test
