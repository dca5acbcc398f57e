#pragma once
// Shared makings of the text-capture tests: named UUIDs from a sequence, one-line paragraphs, items and
// progress messages.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CaptureText/CaptureTextRun.h"

namespace qel::capture_text_testing {

// 00000000-0000-0000-0000-00000000NNNN, so a test can name the ids it expects.
inline uuid::Uuid idOf(unsigned n) {
    uuid::Uuid id;
    id.bytes[14] = static_cast<std::uint8_t>(n >> 8);
    id.bytes[15] = static_cast<std::uint8_t>(n);
    return id;
}

// Ids first, first + 1, ... in order of asking.
inline UuidSource sequence(unsigned first = 1) {
    auto next = std::make_shared<unsigned>(first);
    return [next] { return idOf((*next)++); };
}

inline CaptureTextParagraph paragraph(const std::string& text, Rect box) { return CaptureTextParagraph({{text, box}}); }

// Five stacked one-line paragraphs, "one" to "five", 100 x 10 at y = 0, 20, 40, ...
inline std::vector<CaptureTextParagraph> fiveParagraphs() {
    const char* texts[] = {"one", "two", "three", "four", "five"};
    std::vector<CaptureTextParagraph> out;
    for (int i = 0; i < 5; ++i) out.push_back(paragraph(texts[i], Rect(0, 20.0 * i, 100, 10)));
    return out;
}

inline CaptureTextItem item(CaptureTextItem::Tool tool, std::optional<std::string> paragraph, std::string text = "t") {
    CaptureTextItem out;
    out.tool = tool;
    out.paragraph = std::move(paragraph);
    out.text = std::move(text);
    return out;
}

inline CaptureTextItem atCoords(CaptureTextItem::Tool tool, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    CaptureTextItem out;
    out.tool = tool;
    out.coords = CaptureTextItem::Coords{x1, y1, x2, y2};
    out.text = "mark";
    return out;
}

inline CaptureTextProgressParams::Review review(std::int64_t version, std::int64_t count,
                                                std::optional<CaptureTextProgressParams::Review::Pending> pending = std::nullopt) {
    CaptureTextProgressParams::Review r;
    r.version = version;
    r.count = count;
    r.pending = pending;
    return r;
}

inline CaptureTextProgressParams progress(const std::string& runId, CaptureTextProgressParams::State state,
                                          CommandOutputAction output, std::optional<std::vector<CaptureTextItem>> items = std::nullopt,
                                          std::string lead = "") {
    CaptureTextProgressParams p;
    p.runId = runId;
    p.state = state;
    p.output = output;
    p.text = "answer";
    if (items) p.result = CaptureTextResult{std::move(lead), std::move(*items)};
    return p;
}

// An annotation standing for a drawn mark.
inline Annotation mark(uuid::Uuid id, AnnotationShape::Value shape = AnnotationShape::Rectangle{Rect(0, 0, 10, 10)}) {
    return Annotation{id, AnnotationShape{std::move(shape)}, AnnotationStyle{}};
}

}  // namespace qel::capture_text_testing
