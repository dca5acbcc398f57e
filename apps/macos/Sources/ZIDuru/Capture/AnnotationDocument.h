#pragma once
// The editable markup layer of one capture: annotations in paint order (the last is drawn on top and
// wins hit tests) and three document settings. A plain value: editing operations change it in place,
// `translated` and `redacting` return a new one. Identifiers need not be unique: lookups and `update`
// act on the first in paint order, `remove` on all. Nothing fails; a missing identifier answers none.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Capture/AnnotationGeometry.h"
#include "Capture/AnnotationModel.h"
#include "Capture/AnnotationSelection.h"

namespace qel {

// Where a sensitive finding lies on the capture (capture points, the document's space).
struct SensitiveText {
    enum class Kind { email, phone, key, card };
    struct Box {
        Kind kind = Kind::email;
        Rect box;
    };
};

// Where fresh identifiers come from: random in the shell, a sequence in tests.
using UuidSource = std::function<uuid::Uuid()>;
UuidSource randomUuids();

class AnnotationDocument {
public:
    static constexpr double kRedactionMargin = 3;

    // spotlightDim held to [0.25, 0.85] (NaN reads as 0.25); stepStartIndex below 1 becomes 1.
    explicit AnnotationDocument(std::vector<Annotation> annotations = {}, double spotlightDim = 0.5,
                                AnnotationStepFormat stepFormat = AnnotationStepFormat::numbers,
                                std::int64_t stepStartIndex = 1);

    const std::vector<Annotation>& annotations() const { return annotations_; }
    bool isEmpty() const { return annotations_.empty(); }

    // Direct assignment stores the value unchanged (no clamp).
    double spotlightDim = 0.5;
    AnnotationStepFormat stepFormat = AnnotationStepFormat::numbers;
    std::int64_t stepStartIndex = 1;

    void add(Annotation annotation);
    void update(const Annotation& annotation);
    void remove(const uuid::Uuid& id);
    void replaceAll(std::vector<Annotation> annotations);
    const Annotation* find(const uuid::Uuid& id) const;

    // --- several annotations at once (ids not in the document are ignored; paint order is kept) ---

    // Every annotation whose bounds intersect the standardized marquee, partly is enough.
    AnnotationIDSet ids(const Rect& marquee) const;
    void move(const AnnotationIDSet& selection, Point by);
    // The change as `AnnotationStyle::with` applies it; shapes are not re-measured.
    void applyStyle(const AnnotationStyleChange& change, const AnnotationIDSet& selection);
    void remove(const AnnotationIDSet& selection);
    // Copies moved by the offset, with fresh ids, on top in their sources' order; answers the new ids.
    AnnotationIDSet duplicate(const AnnotationIDSet& selection, Point offset, const UuidSource& fresh = randomUuids());
    void bringToFront(const AnnotationIDSet& selection);
    void sendToBack(const AnnotationIDSet& selection);
    std::optional<Rect> unionBounds(const AnnotationIDSet& selection) const;
    // The proposed drag delta corrected so that an edge or centre line of the group lands on a line of
    // another annotation (or on the canvas centre) nearer than threshold + 0.001, one snap per axis.
    AnnotationSnap snapOffset(const AnnotationIDSet& selection, Point proposedDelta, const std::optional<Rect>& canvas,
                              double threshold) const;

    // The selection as it was when the drag began (`starting`, in `group`), mapped afresh into the box a
    // grip drag gives; texts refit through `measure` when one is given, else by fixed minimums.
    void resizeGroup(const std::vector<Annotation>& starting, const Rect& group, AnnotationHandle handle, Point to,
                     bool constrained, bool centered, const AnnotationTextMeasure& measure = {});
    // The box a grip drag of the group gives: at least 12 by 12, proportions kept only at corners.
    static Rect groupTargetBounds(const Rect& group, AnnotationHandle handle, Point to, bool constrained, bool centered);
    // Text frames refit to their measured text (optionally only these ids, only this font family);
    // true when a frame changed.
    bool refitTextAnnotations(const std::optional<AnnotationIDSet>& matching, const std::optional<std::string>& fontFamily,
                              const AnnotationTextMeasure& measure);

    // The topmost annotation the point touches.
    std::optional<uuid::Uuid> hit(Point p, double tolerance) const;
    // Every annotation moved; the settings pass through the initializer (clamped).
    AnnotationDocument translated(Point by) const;

    // stepStartIndex plus the steps before it in paint order; none for a non-step, an unknown id, or
    // a number beyond the 64-bit range.
    std::optional<std::int64_t> stepNumber(const uuid::Uuid& id) const;
    std::optional<std::string> stepLabel(const uuid::Uuid& id) const;

    // One mosaic per box on top, in box order: the box standardized, outset by the margin and made
    // integral, with a fresh identifier and the given style. A box that is null, or whose covering
    // rectangle is not finite, is skipped. The settings are carried as they are.
    AnnotationDocument redacting(const std::vector<SensitiveText::Box>& boxes, const AnnotationStyle& style,
                                 const UuidSource& ids = randomUuids()) const;

    // Absent or null members read as a fresh document's; the settings are held as the initializer holds them.
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using D = AnnotationDocument;
        return table(defaulted<&D::annotations_>("annotations"),
                     defaulted<&D::spotlightDim>("spotlightDim", Clamp{0.25, 0.85}), defaulted<&D::stepFormat>("stepFormat"),
                     defaulted<&D::stepStartIndex>("stepStartIndex", Clamp{std::int64_t{1}, json::kMaxInt}));
    }

    friend bool operator==(const AnnotationDocument&, const AnnotationDocument&) = default;

private:
    std::vector<Annotation> annotations_;
};

extern template struct json::Codec<AnnotationDocument>;

}  // namespace qel
