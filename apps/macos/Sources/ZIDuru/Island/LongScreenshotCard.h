#pragma once
// The long-screenshot card: a preview of the tall image with two trim handles, page previews of the
// recognised text, counts of the sensitive findings in the kept band and of those still unmasked,
// quick questions and the answers below them. The state is the card's source and the band it keeps
// with its markup; every derived value is recomputed from those two when read. Lengths are points of
// the long image (origin top-left, y downward). Bad input (a non-finite handle position) leaves the
// band unchanged; nothing fails.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Island/CardAnswers.h"
#include "Island/IslandMetrics.h"
#include "LongScreenshot/LongScreenshotRecords.h"
#include "Windows/ScreenGeometry.h"
#include "platform/enums/RawValues.h"

namespace qel {

enum class LongScreenshotQuickAsk { summary, table, keyInfo };

struct LongScreenshotCardPage {
    double top = 0;
    double bottom = 0;
    std::vector<std::string> lines;  // at most `pageLines`
    friend bool operator==(const LongScreenshotCardPage&, const LongScreenshotCardPage&) = default;
};

struct LongScreenshotSensitiveCount {
    SensitiveText::Kind kind = SensitiveText::Kind::email;
    std::int64_t count = 0;
    friend bool operator==(const LongScreenshotSensitiveCount&, const LongScreenshotSensitiveCount&) = default;
};

using LongScreenshotCardAnswers = CardAnswers<LongScreenshotAsk, LongScreenshotQuickAsk>;

class LongScreenshotCardState {
public:
    static constexpr double minKept = 60;
    static constexpr std::int64_t pageLines = 3;

    enum class Edge { top, bottom };

    // Keeps the whole image with an empty markup document.
    explicit LongScreenshotCardState(LongScreenshotCardSource source);

    const LongScreenshotCardSource& source() const { return source_; }
    const LongScreenshotKept& kept() const { return kept_; }

    // The image's pixel height over its scale.
    double height() const;
    // min(height, minKept): the shortest band the handles can leave.
    double shortest() const;

    // Moves one handle within the image, at least `shortest` from the other, to a whole point; returns
    // the edge's new value.
    double setTrim(Edge edge, double value);
    double nudge(Edge edge, double delta);
    // 100 points with shift, else 20.
    static double nudge(bool shift) { return shift ? 100 : 20; }

    // More than half a point trimmed at either end.
    bool isTrimmed() const;
    bool canRestore() const;
    // The whole image again, and the markup discarded.
    void restore();

    const AnnotationDocument& annotations() const { return kept_.annotations; }
    void setAnnotations(AnnotationDocument document) { kept_.annotations = std::move(document); }

    // The band's height in screenfuls (a screen height below 1 counts as 1).
    double screens() const;
    // Findings overlapping the band vertically, in order; and those of them the masks do not cover fully.
    std::vector<SensitiveText::Box> keptSensitive() const;
    std::vector<SensitiveText::Box> unmaskedSensitive() const;
    // Per kind in the order email, phone, key, card; kinds without findings left out.
    std::vector<LongScreenshotSensitiveCount> sensitiveCounts() const;
    std::vector<LongScreenshotSensitiveCount> unmaskedSensitiveCounts() const;
    // Lines the band keeps that no mask overlaps by any area, by centre line then left edge (stable).
    std::vector<LongScreenshotLine> keptLines() const;
    // Characters of the kept lines that are not white space.
    std::int64_t characterCount() const;
    // One preview per page of the band at the image's scale; the last ends at the band's bottom.
    std::vector<LongScreenshotCardPage> pages() const;

    friend bool operator==(const LongScreenshotCardState&, const LongScreenshotCardState&) = default;

private:
    LongScreenshotCardSource source_;
    LongScreenshotKept kept_;
};

namespace IslandMetrics {

inline constexpr double longScreenshotCardWidth = 632;
inline constexpr WindowSize longScreenshotPreviewBox{208, 300};
inline constexpr double longScreenshotPreviewMinimum = 120;
inline constexpr double longScreenshotPreviewRadius = 10;
inline constexpr double longScreenshotImageRadius = 3;
inline constexpr double longScreenshotHandleBar = 4;
inline constexpr double longScreenshotHandleHit = 16;
inline constexpr double longScreenshotHandleOverhang = 8;
inline constexpr double longScreenshotRuleGap = 4;
inline constexpr double longScreenshotChromeHeight = 168;

// `answer`: the height the answer's text needs (none without an answer); `quickAsks`: the height of the
// quick questions; `room`: the space the card may take. The answer gives up space first, down to 26
// points, then the preview, down to 120.
ShellCardLayout longScreenshotCardLayout(std::optional<double> answer, double quickAsks, WindowSize room);
// The image scaled (up or down) to fit the box, sides rounded and at least 1; 0 x 0 for an empty size.
WindowSize longScreenshotImage(geometry::Size size, WindowSize box);

}  // namespace IslandMetrics

}  // namespace qel

template <>
struct qel::RawValues<qel::LongScreenshotQuickAsk> {
    static constexpr std::string_view name = "LongScreenshotQuickAsk";
    static constexpr auto entries = std::to_array<RawEntry<LongScreenshotQuickAsk>>({{LongScreenshotQuickAsk::summary, "summary"},
                                                                                     {LongScreenshotQuickAsk::table, "table"},
                                                                                     {LongScreenshotQuickAsk::keyInfo, "keyInfo"}});
};
