/*
 * Builds the assistant's screen description in two stages. recognized first drops the text boxes
 * that touch a hidden area, then groups the rest into lines with readingOrder; markdown later
 * renders those lines with the app, window and element facts, and capped enforces the length
 * limit. Hidden areas come from redactedAreas and are compared as fractions of the selection, so
 * boxes and areas must be converted with the same selection size. Filtering has to come before the
 * lines are built, since a finished line no longer carries any position.
 */
#include "Capture/ScreenContext.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "Capture/AnnotationGeometry.h"
#include "platform/text/Characters.h"
#include "platform/text/Text.h"
#include "platform/text/WhiteSpace.h"

namespace qel {

namespace {

// Text that is only white space becomes none, so markdown leaves out the whole fact instead of
// printing an empty label.
std::optional<std::string> collapsed(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    std::string out = text::collapsingWhiteSpace(*value);
    if (out.empty()) return std::nullopt;
    return out;
}

// Ascending with NaN after every number, so the order stays a strict weak one.
bool lessNaNLast(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

// An overlap without width or height, as between rectangles that merely share an edge, does not
// count as covering.
bool positiveArea(const Rect& r) { return !r.isNull() && r.width() > 0 && r.height() > 0; }

}  // namespace

std::optional<UnitRect> UnitRect::fromPoints(const Rect& points, Size selection) {
    const double w = selection.width;
    const double h = selection.height;
    // The negated comparisons also reject NaN, which "w <= 0" would let through. For a 200 by 100
    // selection, a rectangle at 50,20 sized 100 by 40 becomes 0.25,0.2 sized 0.5 by 0.4.
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
    const Rect s = points.standardized();
    if (s.isNull()) return UnitRect{s};
    return UnitRect{Rect(s.origin.x / w, s.origin.y / h, s.size.width / w, s.size.height / h)};
}

std::optional<std::string> ScreenContext::markdown() const {
    std::vector<std::string> facts;
    if (auto a = collapsed(app)) facts.push_back("- App: " + *a);
    if (auto w = collapsed(window)) facts.push_back("- Window: " + *w);
    if (element) {
        // Title, value and help are written only under a role; an element whose role is blank adds
        // nothing.
        if (auto role = collapsed(element->role)) {
            std::string fact = "- Picked element: " + *role;
            if (auto title = collapsed(element->title)) fact += " \"" + *title + "\"";
            facts.push_back(std::move(fact));
            if (auto v = collapsed(element->value)) facts.push_back("  - Value: " + *v);
            if (auto h = collapsed(element->help)) facts.push_back("  - Help: " + *h);
        }
    }
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        // Trimming only decides whether a line is blank; a kept line retains its own spaces and
        // tabs.
        if (!text::trimmingSpacesAndTabs(line).empty()) kept.push_back(line);
    }
    if (facts.empty() && kept.empty()) return std::nullopt;
    std::string head = "# Screen context\n";
    if (!facts.empty()) {
        head += "\n";
        for (std::size_t i = 0; i < facts.size(); ++i) {
            if (i > 0) head += "\n";
            head += facts[i];
        }
        head += "\n";
    }
    if (!kept.empty()) return capped(head + "\n## Recognized text\n\n", kept);
    return text::clipGraphemes(head, kMaxCharacters);
}

std::string ScreenContext::capped(std::string_view head, const std::vector<std::string>& lines) {
    std::string full(head);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) full += "\n";
        full += lines[i];
    }
    full += "\n";
    if (text::graphemeCount(full) <= kMaxCharacters) return full;

    const std::size_t marker = text::graphemeCount(kTruncatedMarker);
    // The marker takes 13 characters, which leaves 11987 for the head and lines.
    const std::size_t budget = kMaxCharacters - marker;
    const std::size_t headLength = text::graphemeCount(head);
    // A head that leaves no room for a line is kept as far as the cap allows, with no lines and no marker.
    if (headLength >= budget) return text::clipGraphemes(head, kMaxCharacters);

    std::string out(head);
    std::size_t length = headLength;
    // True until some text follows the head. Empty leading lines keep it true, so the first line
    // with text needs no separator and may still be cut.
    bool onlyHead = true;
    for (const std::string& line : lines) {
        const std::string_view separator = onlyHead ? "" : "\n";
        const std::size_t lineLength = text::graphemeCount(line);
        // The separator is empty or one line feed, so its byte size equals its character count.
        // With a head of 100 characters and a first line of 20000, 11887 of the line are kept and
        // the marker brings the total to 12000. Later lines are not cut: the first that does not
        // fit ends the output, even if a shorter one follows.
        if (length + separator.size() + lineLength > budget) {
            if (onlyHead) out += text::clipGraphemes(line, budget - length);
            break;
        }
        out += separator;
        out += line;
        length += separator.size() + lineLength;
        if (!separator.empty() || !line.empty()) onlyHead = false;
    }
    return out + std::string(kTruncatedMarker);
}

std::vector<std::string> ScreenContext::readingOrder(const std::vector<TextBox>& boxes) {
    // Pointers into the caller's boxes, valid because the vector is not changed during the call.
    std::vector<const TextBox*> sorted;
    for (const TextBox& b : boxes) {
        if (!b.text.empty()) sorted.push_back(&b);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TextBox* a, const TextBox* b) { return lessNaNLast(a->box.midY(), b->box.midY()); });
    std::vector<std::vector<const TextBox*>> rows;
    for (const TextBox* b : sorted) {
        if (!rows.empty()) {
            // Each box is compared with the first of its row, not the previous one, so a slanted
            // run cannot drift into one endless row. With heights of 20 and a first middle at 100,
            // a box at 108 joins, but one at 112 starts a new row although it is only 4 from its
            // neighbour. A NaN middle fails the comparison and gets its own row.
            const TextBox* first = rows.back().front();
            const double distance = std::fabs(b->box.midY() - first->box.midY());
            if (distance <= std::max(b->box.height(), first->box.height()) / 2) {
                rows.back().push_back(b);
                continue;
            }
        }
        rows.push_back({b});
    }
    std::vector<std::string> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        std::stable_sort(row.begin(), row.end(),
                         [](const TextBox* a, const TextBox* b) { return lessNaNLast(a->box.minX(), b->box.minX()); });
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) line += "\t";
            line += row[i]->text;
        }
        out.push_back(std::move(line));
    }
    return out;
}

std::vector<UnitRect> ScreenContext::redactedAreas(const AnnotationDocument& document, Size selection) {
    std::vector<UnitRect> out;
    const double w = selection.width;
    const double h = selection.height;
    if (!(w > 0) || !(h > 0)) return out;
    const Rect canvas(0, 0, w, h);
    for (const Annotation& a : document.annotations()) {
        Rect area;
        if (auto* m = a.shape.as<AnnotationShape::Mosaic>()) {
            area = m->rect;
        } else if (auto* brush = a.shape.as<AnnotationShape::MosaicBrush>()) {
            if (brush->points.empty()) continue;
            // The points mark the middle of the stroke, so their bounding box grows by half the
            // stroke width on each side. The whole box counts as hidden, including corners a
            // diagonal stroke does not paint.
            const double half = a.style.stroke.highlighterWidth() / 2;
            area = AnnotationMath::rectEnclosing(brush->points).insetBy(-half, -half);
        } else {
            continue;
        }
        const Rect clipped = area.standardized().intersection(canvas);
        if (!positiveArea(clipped)) continue;
        if (auto unit = UnitRect::fromPoints(clipped, selection)) out.push_back(*unit);
    }
    return out;
}

std::vector<ScreenContext::TextBox> ScreenContext::unredacted(const std::vector<TextBox>& boxes, Size selection,
                                                              const std::vector<UnitRect>& hidden) {
    // With nothing hidden no conversion is needed, so the boxes pass even when the selection size
    // is unusable.
    if (hidden.empty()) return boxes;
    std::vector<TextBox> kept;
    for (const TextBox& b : boxes) {
        const auto unit = UnitRect::fromPoints(b.box, selection);
        if (!unit) continue;  // cannot tell where it lies: never let it through
        const bool covered = std::any_of(hidden.begin(), hidden.end(), [&](const UnitRect& area) {
            // One overlap drops the whole box, since there is no way to tell which of its
            // characters lie under the area.
            return positiveArea(unit->rect.intersection(area.rect));
        });
        if (!covered) kept.push_back(b);
    }
    return kept;
}

ScreenContext ScreenContext::recognized(std::optional<std::string> app, std::optional<std::string> window,
                                        std::optional<Element> element, const std::vector<TextBox>& boxes,
                                        Size selection, const std::vector<UnitRect>& hidden) {
    ScreenContext out;
    // The app, window and element texts have no boxes to test against the hidden areas, so they
    // are kept or dropped as a whole.
    if (hidden.empty()) {
        out.app = std::move(app);
        out.window = std::move(window);
        out.element = std::move(element);
    } else if (element) {
        out.element = element->withoutText();
    }
    out.lines = readingOrder(unredacted(boxes, selection, hidden));
    return out;
}

}  // namespace qel
