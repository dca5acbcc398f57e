/*
 * Checks that annotations, documents and style changes survive being written to JSON and read
 * back. It also covers what a reader fills in when parts are missing, and how an absent setting
 * differs from one explicitly cleared.
 */
#include <gtest/gtest.h>

#include "Capture/AnnotationDocument.h"
#include "platform/json/Record.h"

namespace qel {
namespace {

// Reading the same text twice gives two different identifiers, so input without one must be
// decoded once and then kept or written back.
TEST(AnnotationJson, AMissingIdentifierIsFreshOnEveryRead) {
    const std::string input = R"({"shape":{"kind":"step","center":[1,2]}})";
    const Annotation a = json::decode<Annotation>(input);
    const Annotation b = json::decode<Annotation>(input);
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.style, AnnotationStyle{});
    // Once written, the identifier stays.
    EXPECT_EQ(json::decode<Annotation>(json::encode(a)).id, a.id);
}

TEST(AnnotationJson, DocumentsComeBackEqual) {
    AnnotationStyle style = AnnotationStyle::built({}, AnnotationTextPlate::frosted);
    style.customColor = AnnotationRGBA(0.25, 0.5, 0.75, 0.5);
    style.fontFamily = "Menlo";
    style.cornerRadius = 3.5;
    // The text frame has a negative width, which must come back as stored and not normalised.
    const AnnotationDocument doc(
        {Annotation{uuid::Uuid::random(), {AnnotationShape::Text{"caf\xC3\xA9", Rect(1.5, 2, -30, 40)}}, style},
         Annotation{uuid::Uuid::random(), {AnnotationShape::Line{{0, 0}, {3, 4}, Point{1, -1}}}, {}},
         Annotation{uuid::Uuid::random(), {AnnotationShape::MosaicBrush{{{1, 1}, {2, 2}}}}, {}}},
        0.3, AnnotationStepFormat::letters, 9);
    EXPECT_EQ(json::decode<AnnotationDocument>(json::encode(doc)), doc);
}

// An untouched field is left out, a field set to an empty optional is written as null, and a field
// with a value is written as that value. Merging the first two would turn "leave alone" into
// "clear".
TEST(AnnotationJson, AStyleChangeKeepsItsThreeStates) {
    AnnotationStyleChange change;
    change.customColor = std::optional<AnnotationRGBA>();
    change.cornerRadius = std::optional<double>(2);
    const std::string text = json::encode(change);
    EXPECT_EQ(text, R"({"customColor":null,"cornerRadius":2})");
    EXPECT_EQ(json::decode<AnnotationStyleChange>(text), change);
}

}  // namespace
}  // namespace qel
