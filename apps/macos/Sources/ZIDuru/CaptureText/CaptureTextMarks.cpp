/*
 * Turns the result items of a run into annotations and places them in a copy of the document. Both
 * applying and preview go through drawing, which handles an item bound to a known paragraph in
 * annotations and any other item in visualAnnotations. Each item is drawn over the document as the
 * items before it left it. The run itself is never changed here: the produced ids go back to the
 * caller, and CaptureTextRun::landed is what records them, so the same run drawn twice without
 * that call yields the same items again.
 */
#include "CaptureText/CaptureTextMarks.h"

#include <algorithm>
#include <cmath>

#include "Capture/AnnotationGeometry.h"
#include "platform/numeric/Numeric.h"
#include "platform/text/Characters.h"
#include "platform/text/Regex.h"
#include "platform/text/Text.h"

namespace qel::CaptureTextMarks {

namespace {

using Tool = CaptureTextItem::Tool;

// A null rectangle counts as 0, so an intersection of boxes that don't meet adds no coverage in
// isReplaced.
double area(const Rect& r) { return r.isNull() ? 0 : r.width() * r.height(); }

Annotation made(const UuidSource& uuids, AnnotationShape::Value shape, const AnnotationStyle& style) {
    return Annotation{uuids(), AnnotationShape{std::move(shape)}, style};
}

AnnotationStyle withStroke(AnnotationStyle style, double value) {
    style.stroke = AnnotationStroke(value);
    return style;
}

// One line of a paragraph cut by a phrase: the line holds characters a up to b, and the phrase
// covers lo up to hi of them. All four are offsets into the whole paragraph text, not into the
// line, so callers subtract a before they scale.
struct LineSpan {
    const CaptureTextParagraph::Line* line;
    std::size_t a, b, lo, hi;
};

// The lines a phrase touches, with the covered characters of each; the whole text without a phrase.
std::vector<LineSpan> touched(const std::optional<std::string>& phrase, const CaptureTextParagraph& paragraph,
                              text::CharacterRange& s) {
    // s starts as the whole text and narrows only when span finds the phrase, so a phrase that
    // isn't found covers the same lines as no phrase at all. It is handed back because mosaics
    // compares it with the ends of each line.
    s = {0, text::graphemeCount(paragraph.text)};
    if (phrase) {
        if (auto found = span(*phrase, paragraph.text)) s = *found;
    }
    std::vector<LineSpan> out;
    for (const auto& line : paragraph.lines) {
        const std::size_t a = line.rangeStart;
        const std::size_t b = line.rangeEnd;
        // Lines without characters are dropped here, which keeps the callers' division by b - a
        // away from zero.
        if (a >= b) continue;
        const std::size_t lo = std::max(s.lower, a);
        const std::size_t hi = std::min(s.upper, b);
        if (lo >= hi) continue;
        out.push_back({&line, a, b, lo, hi});
    }
    return out;
}

// Values off the grid are pulled to its edge, so 1200 maps like 1000 and no mapped point leaves
// the bounds.
double gridValue(std::int64_t g) { return static_cast<double>(std::clamp<std::int64_t>(g, 0, 1000)); }

// Maps grid values to document points inside b. With b starting at x 100 and 800 wide, grid x 250
// gives 100 + 800 * 250 / 1000 = 300. mapRect needs b to be at least 3 on each side, which
// visualAnnotations checks before it maps anything.
struct Grid {
    Rect b;
    Point map(std::int64_t x, std::int64_t y) const {
        return {b.minX() + b.width() * gridValue(x) / 1000, b.minY() + b.height() * gridValue(y) / 1000};
    }
    Rect mapRect(const CaptureTextItem::Coords& c) const {
        // The two corners may come in any order; minimum and absolute difference make an upright
        // rectangle of them.
        const Point p1 = map(c.x1, c.y1);
        const Point p2 = map(c.x2, c.y2);
        double x = std::min(p1.x, p2.x);
        double w = std::abs(p1.x - p2.x);
        double y = std::min(p1.y, p2.y);
        double h = std::abs(p1.y - p2.y);
        // A side shorter than 3 grows to 3 around its middle and is then pushed back inside b. A
        // width of 1 at x 50 becomes 50 + 0.5 - 1.5 = 49 with width 3, so the middle stays at
        // 50.5.
        if (w < 3) {
            x = std::min(b.maxX() - 3, std::max(b.minX(), x + w / 2 - 1.5));
            w = 3;
        }
        if (h < 3) {
            y = std::min(b.maxY() - 3, std::max(b.minY(), y + h / 2 - 1.5));
            h = 3;
        }
        return Rect(x, y, w, h);
    }
    Point clampedStepCenter(Point p, double r) const {
        // The centre stays at least r from each edge so the whole badge fits. When b is too small
        // for that, the clamp limits would cross, so the middle of b is used instead.
        if (b.width() > 2 * r && b.height() > 2 * r) {
            return {std::clamp(p.x, b.minX() + r, b.maxX() - r), std::clamp(p.y, b.minY() + r, b.maxY() - r)};
        }
        return {b.midX(), b.midY()};
    }
};

Drawing drawing(const std::vector<std::size_t>& indices, const CaptureTextRun& run, const AnnotationDocument& document,
                const Context& context) {
    Drawing out{document, {}};
    for (std::size_t i : indices) {
        const CaptureTextItem& item = run.items.at(i);
        // A paragraph id the run doesn't know gives null here, and the item then draws only if it
        // carries a point or coordinates.
        const CaptureTextParagraph* paragraph = item.paragraph ? run.paragraph(*item.paragraph) : nullptr;
        std::vector<Annotation> drawn = paragraph != nullptr ? annotations(item, *paragraph, out.document, context)
                                                             : visualAnnotations(item, context);
        // After reapply the former ids are put back on the new annotations in order. If the item
        // now draws a different number of them, the ids can't be paired and the fresh ones stay.
        if (auto it = run.redrawn.find(i); it != run.redrawn.end() && it->second.size() == drawn.size()) {
            for (std::size_t k = 0; k < drawn.size(); ++k) drawn[k].id = it->second[k];
        }
        // An item that drew nothing is still reported, with an empty id list. Once landed records
        // it, the item counts as applied and isn't tried again.
        CaptureTextRun::Produced produced{i, {}};
        for (auto& a : drawn) {
            produced.ids.push_back(a.id);
            out.document.add(std::move(a));
        }
        out.produced.push_back(std::move(produced));
    }
    return out;
}

}  // namespace

Drawing applying(const CaptureTextRun& run, const AnnotationDocument& document, const Context& context) {
    AnnotationDocument cleared = document;
    // Superseded marks go first, so isReplaced doesn't mistake an old translation of this run for
    // one that still covers the paragraph.
    for (const auto& id : run.superseded) cleared.remove(id);
    return drawing(run.unapplied(), run, cleared, context);
}

std::optional<CaptureTextPreview> preview(const CaptureTextRun& run, const AnnotationDocument& document, const Context& context) {
    Drawing d = drawing(run.previewed(), run, document, context);
    CaptureTextPreview out{std::move(d.document), {}, {}, false};
    for (const auto& p : d.produced) {
        out.ids.insert(out.ids.end(), p.ids.begin(), p.ids.end());
        // Ids of replacements are listed a second time on their own, so the reader of the preview
        // can tell them from other marks. The index is valid because drawing has already read the
        // same item with a checked access.
        if (run.items[p.item].tool == Tool::replace) out.replacements.insert(p.ids.begin(), p.ids.end());
    }
    // Checked on ids and not on produced, because items that drew nothing also leave an entry
    // there.
    if (out.ids.empty()) return std::nullopt;
    out.pending = run.remaking() || CaptureTextRun::running(run.phase);
    return out;
}

std::vector<Annotation> annotations(const CaptureTextItem& item, const CaptureTextParagraph& paragraph,
                                    const AnnotationDocument& document, const Context& context) {
    // Chooses the drawing for an item tied to a paragraph. Boxes, ellipses, arrows and spotlights
    // take nothing from the paragraph and still need coordinates, while a mosaic here follows the
    // text lines and ignores its coordinates.
    switch (item.tool) {
        case Tool::replace: {
            const std::string trimmed = text::trimmingWhitespaceAndNewlines(item.text);
            if (trimmed.empty()) return {};
            const CaptureTextColors colors = context.colors ? context.colors(paragraph) : CaptureTextColors::fallback();
            return {translation(trimmed, paragraph, colors, context.measure, context.uuids)};
        }
        case Tool::step: return {step(paragraph, context.stepStyle, context.bounds, context.uuids)};
        case Tool::highlight:
            // Once a translation covers the paragraph, the phrase's place in the recognized text
            // no longer matches what is seen, so the phrase is dropped and all lines are marked.
            // The mosaic case does the same.
            return highlights(isReplaced(paragraph, document) ? std::nullopt : item.phrase, paragraph, context.highlightStyle,
                              context.uuids);
        case Tool::mosaic:
            return mosaics(isReplaced(paragraph, document) ? std::nullopt : item.phrase, paragraph, context.stepStyle, context.uuids);
        case Tool::box:
        case Tool::ellipse:
        case Tool::arrow:
        case Tool::spotlight: return visualAnnotations(item, context);
    }
    return {};
}

Annotation translation(const std::string& text, const CaptureTextParagraph& paragraph, const CaptureTextColors& colors,
                       const std::function<Size(const std::string&, double, double)>& measure, const UuidSource& uuids) {
    // The plate reaches past the paragraph's box on all sides, so the edges of the old glyphs
    // don't show around it.
    const Rect cover = paragraph.box.insetBy(-kCoverMargin, -kCoverMargin);
    // The first size is 85% of the line height, rounded to half points: a line height of 21 gives
    // 35.7, rounded to 36, halved to 18. A size that isn't finite falls back to the minimum, since
    // clamping can't repair it.
    double size = numeric::roundHalfAwayFromZero(paragraph.lineHeight() * 0.85 * 2) / 2;
    size = std::isfinite(size) ? std::clamp(size, kMinimumFontSize, 43.0) : kMinimumFontSize;
    double padX = 0;
    double padY = 0;
    double width = 0;
    double height = 0;
    // Shrinks the font by half a point until the wrapped text fits the plate's height. Padding
    // depends on the size, so it is worked out again on each pass. For a 200 by 20 box the cover
    // is 204 by 24; at size 17 the padding is 6 and 3, leaving a width of 192 and a height of 18
    // for the text.
    while (true) {
        padX = numeric::roundHalfAwayFromZero(0.35 * size);
        padY = numeric::roundHalfAwayFromZero(0.15 * size);
        width = cover.width() - 2 * padX;
        // A narrow paragraph still gets room for two font sizes, even if the text then runs past
        // the cover. The negated test also catches a width that isn't a number.
        if (!(width > 2 * size)) width = 2 * size;
        const double available = cover.height() - 2 * padY;
        const double needed = std::ceil(measure ? measure(text, size, width).height : 0);
        if (needed <= available) {
            height = available;
            break;
        }
        // At the minimum size the text is no longer made to fit: the box takes the height the text
        // needs and may reach below the paragraph. This exit also ends the loop when the measured
        // height isn't a number.
        if (size <= kMinimumFontSize) {
            height = std::isfinite(needed) ? needed : available;
            break;
        }
        size = std::max(kMinimumFontSize, size - 0.5);
    }
    AnnotationStyle style;
    style.color = colors.background.luminance() <= 0.5 ? AnnotationColor::black : AnnotationColor::white;
    // Sizes 13 to 43 correspond to stroke values 0 to 1, so 28 gives 0.5. Smaller sizes have no
    // place on that scale, and fontSize below carries the exact size.
    style.stroke = AnnotationStroke((size - 13) / 30);
    style.textBackground = true;
    style.redaction = AnnotationRedaction::pixelate;
    style.plate = colors.background;
    style.ink = colors.ink;
    style.fontSize = size;
    // isReplaced recognizes a translation by this flag; without it, later highlights and mosaics
    // would still look for their phrase under the plate.
    style.fixedWidth = true;
    style.customColor.reset();
    style.fillMode = AnnotationFillMode::outline;
    style.cornerStyle = AnnotationCornerStyle::sharp;
    style.arrowStyle = AnnotationArrowStyle::tapered;
    style.isDashed = false;
    style.textPlate = AnnotationTextPlate::solid;
    style.mosaicMode = AnnotationMosaicMode::region;
    style.spotlightShape = AnnotationSpotlightShape::sharp;
    style.fontFamily.reset();
    style.cornerRadius.reset();
    return made(uuids, AnnotationShape::Text{text, Rect(cover.minX() + padX, cover.minY() + padY, width, height)}, style);
}

Annotation step(const CaptureTextParagraph& paragraph, const AnnotationStyle& style, const Rect& within, const UuidSource& uuids) {
    // The badge is set against the first line, so a tall paragraph doesn't get a huge badge or one
    // halfway down its side.
    const Rect anchor = paragraph.lines.empty() ? paragraph.box : paragraph.lines.front().box;
    const double d = 1.1 * anchor.height();
    // Scales the badge with the line up to a limit: a height of 20 gives d = 22 and a value of 3 /
    // 30 = 0.1, and from d = 30 on it stays at 11 / 30.
    const double v = d <= 19 ? 0 : std::clamp((std::min(30.0, d) - 19) / 30, 0.0, 1.0);
    const AnnotationStroke stroke(v);
    const double r = stroke.stepDiameter() / 2;
    // Places to try, in order of preference: left of the line, right of it, then past its minY
    // edge at the left end. Each keeps kStepGap between the badge and the line.
    const Point candidates[] = {{anchor.minX() - kStepGap - r, anchor.midY()},
                                {anchor.maxX() + kStepGap + r, anchor.midY()},
                                {anchor.minX() + r, anchor.minY() - kStepGap - r}};
    const Rect b = within.standardized();
    Point center{b.midX(), b.midY()};
    if (b.width() > 2 * r && b.height() > 2 * r) {
        const Rect inner = b.insetBy(r, r);
        // Testing the centre against bounds shrunk by r tests the whole badge. If no candidate
        // fits, the badge is clamped into the bounds and may cover some of the text.
        const auto it = std::find_if(std::begin(candidates), std::end(candidates), [&](Point p) { return inner.contains(p); });
        center = it != std::end(candidates)
                     ? *it
                     : Point{std::clamp(anchor.minX() + r, inner.minX(), inner.maxX()), std::clamp(anchor.midY(), inner.minY(), inner.maxY())};
    }
    AnnotationStyle s = style;
    s.stroke = stroke;
    return made(uuids, AnnotationShape::Step{center, std::nullopt}, s);
}

std::vector<Annotation> highlights(const std::optional<std::string>& phrase, const CaptureTextParagraph& paragraph,
                                   const AnnotationStyle& style, const UuidSource& uuids) {
    text::CharacterRange s;
    std::vector<Annotation> out;
    for (const LineSpan& l : touched(phrase, paragraph, s)) {
        const Rect& box = l.line->box;
        // Character widths aren't known, so each gets an equal share of the line. With a box at x
        // 10, 100 wide, holding 20 characters, each takes 5, and a phrase over the 6th to 10th
        // character runs from x 35 to 60.
        const double per = box.width() / static_cast<double>(l.b - l.a);
        const double x0 = box.minX() + static_cast<double>(l.lo - l.a) * per;
        const double x1 = box.minX() + static_cast<double>(l.hi - l.a) * per;
        const double y = box.midY();
        // The stroke runs along the middle of the line and its value follows the line's height: 8
        // gives 0, 20 gives 0.3 and 48 gives 1.
        out.push_back(made(uuids, AnnotationShape::Highlighter{{{x0, y}, {x1, y}}}, withStroke(style, (box.height() - 8) / 40)));
    }
    return out;
}

std::vector<Annotation> mosaics(const std::optional<std::string>& phrase, const CaptureTextParagraph& paragraph,
                                const AnnotationStyle& style, const UuidSource& uuids) {
    text::CharacterRange s;
    std::vector<Annotation> out;
    for (const LineSpan& l : touched(phrase, paragraph, s)) {
        const Rect& box = l.line->box;
        const double per = box.width() / static_cast<double>(l.b - l.a);
        // Where the phrase runs on past a line's end, the box edge is used as it stands, and only
        // a phrase starting or stopping inside the line uses the estimated position.
        const double x0 = s.lower > l.a ? box.minX() + static_cast<double>(l.lo - l.a) * per : box.minX();
        const double x1 = s.upper < l.b ? box.minX() + static_cast<double>(l.hi - l.a) * per : box.maxX();
        // At least 1 wide, then grown by 3 on all sides, because the estimated character positions
        // could otherwise leave parts of the phrase uncovered.
        const Rect rect = Rect(x0, box.minY(), std::max(1.0, x1 - x0), box.height()).insetBy(-3, -3).integral();
        out.push_back(made(uuids, AnnotationShape::Mosaic{rect}, style));
    }
    return out;
}

bool isReplaced(const CaptureTextParagraph& paragraph, const AnnotationDocument& document) {
    const double half = area(paragraph.box) / 2;
    return std::any_of(document.annotations().begin(), document.annotations().end(), [&](const Annotation& a) {
        // Only fixed-width text counts, the kind translation makes; other text laid over the
        // paragraph leaves its phrases usable.
        if (a.shape.as<AnnotationShape::Text>() == nullptr || !a.style.fixedWidth) return false;
        return area(bounds(a).intersection(paragraph.box)) >= half;
    });
}

std::optional<std::string> collapsed(const std::string& phrase) {
    std::vector<std::string> words;
    std::u32string current;
    for (char32_t c : text::toScalars(phrase)) {
        // White space closes a word only if one has begun, so runs of blanks, tabs or line breaks
        // give no empty words.
        if (text::isWhitespaceOrNewline(c)) {
            if (!current.empty()) words.push_back(text::fromScalars(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) words.push_back(text::fromScalars(current));
    // A single word has no inner white space to bridge, so the pattern would add nothing to the
    // plain searches.
    if (words.size() < 2) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += "\\s+";
        out += text::escapedForRegex(words[i]);
    }
    return out;
}

std::optional<text::CharacterRange> span(const std::string& phrase, const std::string& textValue) {
    const std::string needle = text::trimmingWhitespaceAndNewlines(phrase);
    if (needle.empty()) return std::nullopt;
    const std::u16string hay = text::toUtf16(textValue);
    const std::u16string wanted = text::toUtf16(needle);
    // The strictest search comes first, so an exact match wins over an earlier loose one: in
    // "total Total" the phrase "Total" gives characters 6 up to 11. Of several equal matches the
    // first is used.
    std::optional<text::Utf16Range> found = text::findLiteral(hay, wanted);
    if (!found) found = text::findIgnoringCaseAndDiacritics(hay, wanted);
    if (!found) {
        // Catches a phrase the recognition broke over two lines, such as "net total" where the
        // text has a line break between the words.
        if (auto pattern = collapsed(needle)) {
            if (auto regex = text::Regex::compile(*pattern, text::RegexOptions::caseInsensitive)) {
                // A search that gave up places no mark.
                const auto all = regex->findAll(hay);
                if (!all.failed() && !all.value().empty()) found = all.value().front();
            }
        }
    }
    if (!found) return std::nullopt;
    // Searches run on UTF-16 units, while the paragraph's lines count characters, so the range has
    // to be converted before touched compares them.
    return text::characterRange(hay, *found);
}

std::vector<Annotation> visualAnnotations(const CaptureTextItem& item, const Context& context) {
    const Grid grid{context.bounds.standardized()};
    // The sides must hold the smallest mark of 3. Written as negated tests, this also turns away
    // sizes that aren't numbers.
    if (!(grid.b.width() >= 3) || !(grid.b.height() >= 3)) return {};
    // The stroke is capped so that marks placed on the grid stay moderate whatever the step style
    // says; a thinner stroke is kept.
    const AnnotationStyle style = withStroke(context.stepStyle, std::min(0.3, context.stepStyle.stroke.value()));
    const double r = std::min(14.0, style.stroke.stepDiameter() / 2);
    switch (item.tool) {
        case Tool::replace:
        case Tool::highlight: return {};
        case Tool::step: {
            if (item.coords) {
                const Point center = grid.clampedStepCenter(grid.map(item.coords->x1, item.coords->y1), r);
                const Point tip = grid.map(item.coords->x2, item.coords->y2);
                // The first coordinate pair is the badge and the second its tip. A tip within r +
                // 2 of the centre would be hidden by the badge or barely show, so it is left out:
                // with r = 10, one 11 away is dropped and one 13 away kept.
                const bool keepsTip = AnnotationMath::distance(center, tip) > r + 2;
                return {made(context.uuids, AnnotationShape::Step{center, keepsTip ? std::optional(tip) : std::nullopt}, style)};
            }
            if (item.point) {
                const Point center = grid.clampedStepCenter(grid.map(item.point->x, item.point->y), r);
                return {made(context.uuids, AnnotationShape::Step{center, std::nullopt}, style)};
            }
            return {};
        }
        case Tool::box:
            if (!item.coords) return {};
            return {made(context.uuids, AnnotationShape::Rectangle{grid.mapRect(*item.coords)}, style)};
        case Tool::ellipse:
            if (!item.coords) return {};
            return {made(context.uuids, AnnotationShape::Ellipse{grid.mapRect(*item.coords)}, style)};
        case Tool::spotlight:
            if (!item.coords) return {};
            return {made(context.uuids, AnnotationShape::Spotlight{grid.mapRect(*item.coords)}, style)};
        case Tool::arrow: {
            if (!item.coords) return {};
            Point from = grid.map(item.coords->x1, item.coords->y1);
            const Point to = grid.map(item.coords->x2, item.coords->y2);
            const double d = AnnotationMath::distance(from, to);
            // An arrow needs a length of 3 to have a direction one can see. The tip stays and the
            // tail moves back along the same line: tip (10, 10) and tail (11, 10) give a tail at
            // (13, 10). With both points equal, the tail goes 3 to the left, or to the right if
            // that would leave the bounds.
            if (d < 3) {
                if (d > 0) {
                    from = {to.x + (from.x - to.x) * 3 / d, to.y + (from.y - to.y) * 3 / d};
                } else {
                    from = to.x - 3 >= grid.b.minX() ? Point{to.x - 3, to.y} : Point{to.x + 3, to.y};
                }
            }
            return {made(context.uuids, AnnotationShape::Arrow{from, to, std::nullopt}, style)};
        }
        case Tool::mosaic: {
            if (!item.coords) return {};
            // Made integral after the minimum size was applied, so the sides are checked once
            // more.
            Rect rect = grid.mapRect(*item.coords).integral();
            if (rect.width() < 3) rect.size.width = 3;
            if (rect.height() < 3) rect.size.height = 3;
            return {made(context.uuids, AnnotationShape::Mosaic{rect}, style)};
        }
    }
    return {};
}

}  // namespace qel::CaptureTextMarks
