#pragma once
// The assistant's result items of a text-capture run turned into annotations on the capture's markup:
// translation overlays (a plate in the paragraph's own background colour with the new text in its ink),
// step badges beside a paragraph, one highlighter stroke or mosaic per line a phrase touches, and the
// visual marks placed on the 0 to 1000 grid over `bounds` (steps, boxes, ellipses, arrows, spotlights,
// mosaics). Pure: every function returns new values; fresh ids come from the context's `uuids`, except
// that an item drawn again keeps the ids it had when their number matches.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Capture/AnnotationDocument.h"
#include "CaptureText/CaptureTextColors.h"
#include "CaptureText/CaptureTextRun.h"
#include "platform/text/Search.h"

namespace qel {

struct CaptureTextPreview {
    AnnotationDocument document;
    std::vector<uuid::Uuid> ids;
    std::set<uuid::Uuid> replacements;
    bool pending = false;
    friend bool operator==(const CaptureTextPreview&, const CaptureTextPreview&) = default;
};

namespace CaptureTextMarks {

inline constexpr double kMinimumFontSize = 7;
inline constexpr double kCoverMargin = 2;
inline constexpr double kStepGap = 4;

struct Context {
    AnnotationStyle stepStyle;
    AnnotationStyle highlightStyle;
    Rect bounds;  // where the grid maps and badges stay: the run's selection, in document points
    std::function<CaptureTextColors(const CaptureTextParagraph&)> colors;
    // The size of a text laid out at a font size and wrapped at a width; only the height is read.
    std::function<Size(const std::string& text, double fontSize, double width)> measure;
    UuidSource uuids = randomUuids();
};

struct Drawing {
    AnnotationDocument document;
    std::vector<CaptureTextRun::Produced> produced;
};

// The superseded annotations removed, then the run's unapplied items drawn.
Drawing applying(const CaptureTextRun& run, const AnnotationDocument& document, const Context& context);
// The previewed items of a run awaiting acceptance drawn over the document; none when nothing is drawn.
std::optional<CaptureTextPreview> preview(const CaptureTextRun& run, const AnnotationDocument& document, const Context& context);

std::vector<Annotation> annotations(const CaptureTextItem& item, const CaptureTextParagraph& paragraph,
                                    const AnnotationDocument& document, const Context& context);
Annotation translation(const std::string& text, const CaptureTextParagraph& paragraph, const CaptureTextColors& colors,
                       const std::function<Size(const std::string&, double, double)>& measure, const UuidSource& uuids);
Annotation step(const CaptureTextParagraph& paragraph, const AnnotationStyle& style, const Rect& within, const UuidSource& uuids);
std::vector<Annotation> highlights(const std::optional<std::string>& phrase, const CaptureTextParagraph& paragraph,
                                   const AnnotationStyle& style, const UuidSource& uuids);
std::vector<Annotation> mosaics(const std::optional<std::string>& phrase, const CaptureTextParagraph& paragraph,
                                const AnnotationStyle& style, const UuidSource& uuids);
// A fixed-width text annotation covers at least half the paragraph's box.
bool isReplaced(const CaptureTextParagraph& paragraph, const AnnotationDocument& document);
// The phrase (trimmed) in the text: literally, then ignoring case and diacritics, then word by word
// across any white space; character offsets.
std::optional<text::CharacterRange> span(const std::string& phrase, const std::string& text);
// The words of the phrase escaped and joined by "\s+"; none for fewer than two words.
std::optional<std::string> collapsed(const std::string& phrase);

// An item's mark at its point or coordinates on the grid; empty or one annotation.
std::vector<Annotation> visualAnnotations(const CaptureTextItem& item, const Context& context);

}  // namespace CaptureTextMarks

}  // namespace qel
