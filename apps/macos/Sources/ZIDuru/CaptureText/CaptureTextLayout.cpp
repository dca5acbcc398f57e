/*
 * Builds paragraphs from recognised text boxes and answers queries about them by index. Grouping
 * runs in a fixed sequence: boxes are merged into rows, rows sorted from the top extend or open
 * paragraphs, and the finished paragraphs are cut into columns and bands to find the reading
 * order. The layout keeps the order it is given, so a position there is the index that queries
 * return or accept. A map from reading key to index, filled once at construction, finds a
 * paragraph again by its box and text.
 */
#include "CaptureText/CaptureTextLayout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/text/Characters.h"
#include "platform/text/Regex.h"
#include "platform/text/Text.h"

namespace qel {

namespace {

// Ascending with NaN after every number: a strict weak order for the sorts.
bool lessNaNLast(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

// Compares the first values and falls back to the second ones only when neither first value is
// less.
bool lessPair(double a1, double a2, double b1, double b2) {
    if (lessNaNLast(a1, b1)) return true;
    if (lessNaNLast(b1, a1)) return false;
    return lessNaNLast(a2, b2);
}

std::string firstCharacter(std::string_view s) {
    const auto g = text::graphemes(s);
    return g.empty() ? std::string() : g.front();
}

std::string lastCharacter(std::string_view s) {
    const auto g = text::graphemes(s);
    return g.empty() ? std::string() : g.back();
}

double medianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end(), lessNaNLast);
    // Heights 10, 12, 20, 30 give index 2, so 20. The vector is a copy, which leaves the caller's
    // order alone.
    return values[values.size() / 2];
}

bool positiveOverlap(const Rect& a, const Rect& b) {
    const Rect i = a.intersection(b);
    // Rectangles that merely share an edge have an intersection without area and do not count.
    return !i.isNull() && i.width() > 0 && i.height() > 0;
}

}  // namespace

std::string doubleText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Outside this range the exponent form is used, which also bounds the digits the buffer must
    // hold. 12 is written as \"12\" and gets \".0\" below; 1e16 becomes \"1e+16\" and is left as
    // it is.
    const bool fixed = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      fixed ? std::chars_format::fixed : std::chars_format::scientific);
    std::string out(buffer, result.ptr);
    if (fixed && out.find('.') == std::string::npos) out += ".0";
    return out;
}

// --- paragraph ---

bool operator==(const CaptureTextParagraph::Line& a, const CaptureTextParagraph::Line& b) {
    return a.text == b.text && sameStoredForm(a.box, b.box) && a.rangeStart == b.rangeStart && a.rangeEnd == b.rangeEnd;
}

bool operator==(const CaptureTextParagraph& a, const CaptureTextParagraph& b) {
    return a.lines == b.lines && a.text == b.text && sameStoredForm(a.box, b.box);
}

CaptureTextParagraph::CaptureTextParagraph(const std::vector<std::pair<std::string, Rect>>& input) {
    std::size_t length = 0;
    for (const auto& [lineText, lineBox] : input) {
        if (!text.empty() && !lineText.empty() && !joinsTight(lastCharacter(text), firstCharacter(lineText))) {
            text += " ";
            ++length;
        }
        // Taken after the joining space, which therefore belongs to neither line: \"ab\" and
        // \"cd\" give \"ab cd\" with ranges 0 to 2 and 3 to 5.
        const std::size_t start = length;
        text += lineText;
        length += text::graphemeCount(lineText);
        lines.push_back(Line{lineText, lineBox, start, length});
        box = box.unionWith(lineBox);
    }
}

double CaptureTextParagraph::lineHeight() const {
    std::vector<double> heights;
    for (const Line& l : lines) heights.push_back(l.box.height());
    return medianOf(std::move(heights));
}

std::string CaptureTextParagraph::readingKey() const {
    const Rect s = box.standardized();
    return doubleText(s.minX()) + "," + doubleText(s.minY()) + "," + doubleText(s.width()) + "," + doubleText(s.height()) +
           "|" + text;
}

bool CaptureTextParagraph::isCJK(std::string_view character) {
    const std::u32string scalars = text::toScalars(character);
    if (scalars.empty()) return false;
    // The first scalar decides for the whole grapheme, so combining marks after it play no part.
    // The ranges stay below U+10000; ideographs in the supplementary planes are not matched.
    const char32_t c = scalars.front();
    return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

bool CaptureTextParagraph::joinsTight(std::string_view a, std::string_view b) { return isCJK(a) || isCJK(b); }

// --- layout ---

CaptureTextLayout::CaptureTextLayout(std::vector<CaptureTextParagraph> paragraphs) : paragraphs_(std::move(paragraphs)) {
    // emplace leaves an existing entry alone, so among paragraphs with equal keys the first index
    // wins. Lookups must apply the same NFC step, or canonically equal texts would miss each
    // other.
    for (std::size_t i = 0; i < paragraphs_.size(); ++i) positions_.emplace(text::nfc(paragraphs_[i].readingKey()), i);
}

CaptureTextLayout CaptureTextLayout::fromLines(const std::vector<ScreenContext::TextBox>& boxes) {
    return CaptureTextLayout(CaptureTextGrouping::paragraphs(boxes));
}

std::optional<std::size_t> CaptureTextLayout::indexOf(const CaptureTextParagraph& paragraph) const {
    const auto it = positions_.find(text::nfc(paragraph.readingKey()));
    if (it == positions_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::size_t> CaptureTextLayout::paragraphAt(Point point, double slack) const {
    // Lines are tried across the whole layout before any paragraph box, so a box that spans a
    // neighbour's line cannot take the hit. If grown lines of two paragraphs overlap, the lower
    // index wins.
    for (std::size_t i = 0; i < paragraphs_.size(); ++i) {
        for (const auto& line : paragraphs_[i].lines) {
            if (line.box.insetBy(-slack, -slack).contains(point)) return i;
        }
    }
    // Reached when the point is on no line, for example in the space between two lines or beside a
    // short one.
    std::optional<std::size_t> best;
    double bestArea = 0;
    for (std::size_t i = 0; i < paragraphs_.size(); ++i) {
        const Rect& box = paragraphs_[i].box;
        if (!box.insetBy(-slack, -slack).contains(point)) continue;
        const double area = box.isNull() ? 0 : box.width() * box.height();
        // The strict comparison keeps the earlier paragraph when areas are equal.
        if (!best || area < bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

std::vector<std::size_t> CaptureTextLayout::paragraphsTouching(const Rect& rect) const {
    const Rect r = rect.standardized();
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < paragraphs_.size(); ++i) {
        for (const auto& line : paragraphs_[i].lines) {
            // Only a null intersection is a miss here, whereas masking asks for a positive area.
            if (!line.box.intersection(r).isNull()) {
                out.push_back(i);
                break;
            }
        }
    }
    return out;
}

std::set<std::size_t> CaptureTextLayout::masked(const std::vector<Rect>& rects) const {
    std::set<std::size_t> out;
    if (rects.empty()) return out;
    std::vector<Rect> standardized;
    for (const Rect& r : rects) standardized.push_back(r.standardized());
    for (std::size_t i = 0; i < paragraphs_.size(); ++i) {
        for (const auto& line : paragraphs_[i].lines) {
            const Rect box = line.box.standardized();
            if (std::any_of(standardized.begin(), standardized.end(), [&](const Rect& r) { return positiveOverlap(box, r); })) {
                out.insert(i);
                // One covered line hides the whole paragraph, so the remaining lines need no test.
                break;
            }
        }
    }
    return out;
}

std::vector<std::size_t> CaptureTextLayout::available(const std::vector<Rect>& hiding) const {
    const std::set<std::size_t> hidden = masked(hiding);
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < paragraphs_.size(); ++i) {
        if (!hidden.count(i)) out.push_back(i);
    }
    return out;
}

std::string CaptureTextLayout::selection(const std::vector<std::size_t>& indices) const {
    // The set sorts and removes repeats: 3, 1, 3 yields paragraphs 1 and 3 in that order.
    const std::set<std::size_t> unique(indices.begin(), indices.end());
    std::string out;
    bool first = true;
    for (std::size_t i : unique) {
        if (i >= paragraphs_.size()) continue;
        // The separator depends on what has been written, not on the index, because the first
        // valid index need not be 0.
        if (!first) out += "\n\n";
        out += paragraphs_[i].text;
        first = false;
    }
    return out;
}

// --- grouping ---

namespace CaptureTextGrouping {

namespace {

struct Piece {
    std::string text;
    Rect box;
};

// A paragraph while it is being built. It holds at least one line from the start, which the calls
// to back() rely on. `right` is the furthest right edge among the lines before the last, and is
// unset while there is just one line.
struct Group {
    std::vector<Piece> lines;
    Rect box;
    std::optional<double> right;

    void append(const Piece& row) {
        // Has to run before the push: the old last line joins the earlier ones, while the new last
        // line must stay out of its own yardstick.
        right = std::max(right.value_or(-std::numeric_limits<double>::infinity()), lines.back().box.maxX());
        lines.push_back(row);
        box = box.unionWith(row.box);
    }
};

const text::Regex& itemMarker() {
    // Compiled once and reused. The result is dereferenced unchecked, so an edit to the pattern
    // must still compile. Dashes and asterisks need white space after them, which keeps \"-5\"
    // from being an item, and numbers have at most three digits, so \"2024.\" is not one either.
    static const text::Regex marker = *text::Regex::compile(
        "^(?:[\u2022\u00B7\u25E6\u25AA\u2023\u25CF\u25CB\u25A0\u25A1\u2713\u2714\u203B]|[-\u2013\u2014*]\\s|"
        "\\(?\\d{1,3}[.)\u3001]\\s?|[\u2460-\u2473]|[\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D\u5341]+\u3001)");
    return marker;
}

std::vector<Piece> joinedRows(const std::vector<ScreenContext::TextBox>& boxes) {
    std::vector<Piece> pieces;
    for (const auto& b : boxes) {
        std::string trimmed = text::trimmingWhitespaceAndNewlines(b.text);
        const Rect r = b.box.standardized();
        // Later steps divide by heights, so boxes without a positive size are dropped here; the
        // negated tests drop NaN sizes too.
        if (trimmed.empty() || r.isNull() || !(r.width() > 0) || !(r.height() > 0)) continue;
        pieces.push_back({std::move(trimmed), r});
    }
    // Going from left to right lets a row grow at its right end, which is where the gap to the
    // next piece is measured.
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        return lessPair(a.box.minX(), a.box.minY(), b.box.minX(), b.box.minY());
    });
    std::vector<Piece> rows;
    for (const Piece& piece : pieces) {
        bool taken = false;
        // The most recently opened row is tried first, and the first one that accepts takes the
        // piece.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            Piece& row = *it;
            const double h = std::min(piece.box.height(), row.box.height());
            const double g = piece.box.minX() - row.box.maxX();
            // With heights 20 and 16, h is 16: the middles may differ by 8, the ratio 1.25 passes
            // the limit of 1.4, and the gap may run from an overlap of 8 to a distance of 16.
            const bool accepts = std::fabs(row.box.midY() - piece.box.midY()) <= 0.5 * h &&
                                 std::max(piece.box.height(), row.box.height()) / h <= kHeightRatio && g >= -0.5 * h &&
                                 g <= kWordGap * h;
            if (!accepts) continue;
            const bool tight = CaptureTextParagraph::joinsTight(lastCharacter(row.text), firstCharacter(piece.text));
            row.text += (tight ? "" : " ") + piece.text;
            // The widened box sets the edge and height that the next piece is measured against.
            row.box = row.box.unionWith(piece.box);
            taken = true;
            break;
        }
        if (!taken) rows.push_back(piece);
    }
    // Grouping depends on rows arriving by their top edge.
    std::stable_sort(rows.begin(), rows.end(), [](const Piece& a, const Piece& b) {
        return lessPair(a.box.minY(), a.box.minX(), b.box.minY(), b.box.minX());
    });
    return rows;
}

// Decides whether a row is the next line of a group. The vertical tests look at the last line
// only; the horizontal ones look at the box of the whole group, so a short last line does not
// narrow the column.
bool continues(const Group& group, const Piece& row) {
    const Piece& last = group.lines.back();
    const double minH = std::min(row.box.height(), last.box.height());
    const double maxH = std::max(row.box.height(), last.box.height());
    const double gap = row.box.minY() - last.box.maxY();
    // Keeps out a row that stands beside the last line instead of under it.
    if (!(row.box.minY() > last.box.midY())) return false;
    // Line boxes may overlap a little: up to 8 when the smaller height is 20.
    if (!(gap >= -0.4 * minH)) return false;
    if (!(maxH / minH <= kHeightRatio)) return false;
    // For two lines of height 20 the gap may reach 0.8 * 20 = 16.
    if (!(gap <= kLineGap * maxH)) return false;
    const double overlap = std::min(group.box.maxX(), row.box.maxX()) - std::max(row.box.minX(), group.box.minX());
    if (!(overlap > 0.3 * std::min(group.box.width(), row.box.width()))) return false;
    const double t = kEdgeSlack * maxH;
    if (std::fabs(row.box.minX() - group.box.minX()) <= t) {
        // With a single line there is no earlier right edge to compare with, so aligned left edges
        // are enough.
        if (!group.right) return true;
        // A last line that stops well short of the earlier ones ends the paragraph. With an
        // earlier edge of 500, height 20 and group width 400 the allowance is max(40, 60) = 60, so
        // the last line must reach 440 for another to follow.
        return last.box.maxX() >= *group.right - std::max(2 * maxH, 0.15 * group.box.width());
    }
    // Rows whose left edges differ can still belong together as centred text, judged by their
    // middles.
    return std::fabs(row.box.midX() - group.box.midX()) <= t;
}

std::vector<Group> grouped(const std::vector<Piece>& rows) {
    std::vector<Group> groups;
    std::vector<std::size_t> open;
    for (const Piece& row : rows) {
        // Rows come in order of their tops, so a group that is more than two line heights above
        // this row is also too far from later ones and can be closed for good.
        std::erase_if(open, [&](std::size_t g) {
            const Piece& last = groups[g].lines.back();
            return row.box.minY() - last.box.maxY() > 2 * last.box.height();
        });
        // A row with a list marker skips the search and opens its own group, however well it would
        // fit the one above. Rows without a marker can still continue that item.
        if (!startsWithItemMarker(row.text)) {
            std::optional<std::size_t> chosen;
            for (std::size_t g : open) {
                if (!continues(groups[g], row)) continue;
                // Among several fitting groups the one whose last line ends lowest is nearest to
                // the row; a tie keeps the group opened earlier.
                if (!chosen || groups[g].lines.back().box.maxY() > groups[*chosen].lines.back().box.maxY()) chosen = g;
            }
            if (chosen) {
                groups[*chosen].append(row);
                continue;
            }
        }
        groups.push_back(Group{{row}, row.box, std::nullopt});
        open.push_back(groups.size() - 1);
    }
    return groups;
}

enum class Axis { x, y };

double lower(const CaptureTextParagraph& p, Axis axis) { return axis == Axis::x ? p.box.minX() : p.box.minY(); }
double upper(const CaptureTextParagraph& p, Axis axis) { return axis == Axis::x ? p.box.maxX() : p.box.maxY(); }

// Sweeps along one axis and starts a new slice where the free space exceeds the gap. An empty
// result means that there is no such cut.
std::vector<std::vector<CaptureTextParagraph>> split(std::vector<CaptureTextParagraph> paragraphs, Axis axis, double gap) {
    std::stable_sort(paragraphs.begin(), paragraphs.end(), [&](const CaptureTextParagraph& a, const CaptureTextParagraph& b) {
        return lessNaNLast(lower(a, axis), lower(b, axis));
    });
    std::vector<std::vector<CaptureTextParagraph>> slices;
    double reach = -std::numeric_limits<double>::infinity();
    for (auto& p : paragraphs) {
        const double edge = lower(p, axis);
        const double top = upper(p, axis);
        if (slices.empty() || edge > reach + gap) {
            slices.push_back({});
        }
        slices.back().push_back(std::move(p));
        // The furthest edge so far counts, not that of the previous paragraph, so a wide one
        // bridges those it covers. With 0 to 100, 20 to 50 and 110 to 200 and a gap of 16, 110
        // does not pass 116 and the slice goes on.
        reach = std::max(reach, top);
    }
    // Handing back a lone slice would make the recursion in the caller endless, since it would
    // hold the same paragraphs again.
    if (slices.size() < 2) return {};
    return slices;
}

// Reads columns from left to right, and bands from top to bottom where no column cut exists, then
// orders each slice the same way. It ends because a successful cut leaves fewer paragraphs in each
// slice.
std::vector<CaptureTextParagraph> ordered(std::vector<CaptureTextParagraph> paragraphs, double gap) {
    if (paragraphs.size() < 2) return paragraphs;
    // Passes a copy, because the paragraphs are needed again if this cut finds nothing.
    auto slices = split(paragraphs, Axis::x, gap);
    if (slices.empty()) slices = split(paragraphs, Axis::y, 0);
    if (!slices.empty()) {
        std::vector<CaptureTextParagraph> out;
        for (auto& slice : slices) {
            for (auto& p : ordered(std::move(slice), gap)) out.push_back(std::move(p));
        }
        return out;
    }
    // Neither axis can be cut, as with interlocking boxes, so top edge and then left edge decide.
    std::stable_sort(paragraphs.begin(), paragraphs.end(), [](const CaptureTextParagraph& a, const CaptureTextParagraph& b) {
        return lessPair(a.box.minY(), a.box.minX(), b.box.minY(), b.box.minX());
    });
    return paragraphs;
}

}  // namespace

bool startsWithItemMarker(std::string_view rowText) {
    // A search that gave up takes the row for plain text.
    const auto found = itemMarker().findAll(text::toUtf16(rowText));
    // The failure test must come first, before the value is read.
    return !found.failed() && !found.value().empty() && found.value().front().start == 0;
}

std::vector<CaptureTextParagraph> paragraphs(const std::vector<ScreenContext::TextBox>& boxes) {
    const std::vector<Piece> rows = joinedRows(boxes);
    if (rows.empty()) return {};
    const std::vector<Group> groups = grouped(rows);
    std::vector<double> heights;
    for (const Piece& r : rows) heights.push_back(r.box.height());
    const double median = medianOf(std::move(heights));
    std::vector<CaptureTextParagraph> out;
    for (const Group& g : groups) {
        std::vector<std::pair<std::string, Rect>> lines;
        for (const Piece& l : g.lines) lines.emplace_back(l.text, l.box);
        out.emplace_back(lines);
    }
    // The gap follows the median row height with a floor of 4: a median of 20 gives 16, while a
    // median of 4 would give 3.2 and is raised to 4.
    return ordered(std::move(out), std::max(4.0, kColumnGap * median));
}

}  // namespace CaptureTextGrouping

}  // namespace qel
