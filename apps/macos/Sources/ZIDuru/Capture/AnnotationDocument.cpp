/*
 * Keeps the annotations in one vector whose order is the paint order, and answers questions about
 * them by linear scans. Lookups and updates run from the bottom of the stack, hit tests from the
 * top. Step numbers are not stored: they are counted from the order on request, so removing or
 * reordering steps renumbers the ones that follow. Translation builds its result through the
 * constructor and its limits, while redaction copies the document whole and appends to the copy.
 */
#include "Capture/AnnotationDocument.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Capture/AnnotationGeometry.h"

namespace qel {

UuidSource randomUuids() {
    return [] { return uuid::Uuid::random(); };
}

namespace {
// NaN fails both comparisons and would pass through std::clamp; it reads as the lower bound.
double clampedDim(double dim) {
    if (!(dim >= 0.25)) return 0.25;
    return std::min(dim, 0.85);
}
}  // namespace

// Inside the parentheses the names mean the parameters, not the fields, so the held values are
// what gets stored.
AnnotationDocument::AnnotationDocument(std::vector<Annotation> annotations, double spotlightDim,
                                       AnnotationStepFormat stepFormat, std::int64_t stepStartIndex)
    : spotlightDim(clampedDim(spotlightDim)), stepFormat(stepFormat), stepStartIndex(stepStartIndex >= 2 ? stepStartIndex : 1),
      annotations_(std::move(annotations)) {}

void AnnotationDocument::add(Annotation annotation) { annotations_.push_back(std::move(annotation)); }

// The match is overwritten in its slot, so its place in the paint order stays. An unknown
// identifier changes nothing; it is not added.
void AnnotationDocument::update(const Annotation& annotation) {
    for (Annotation& a : annotations_) {
        if (a.id == annotation.id) {
            a = annotation;
            return;
        }
    }
}

void AnnotationDocument::remove(const uuid::Uuid& id) {
    std::erase_if(annotations_, [&](const Annotation& a) { return a.id == id; });
}

void AnnotationDocument::replaceAll(std::vector<Annotation> annotations) { annotations_ = std::move(annotations); }

// The pointer refers into the vector, so adding, removing, reordering or replacing annotations can
// leave it dangling or on another annotation.
const Annotation* AnnotationDocument::find(const uuid::Uuid& id) const {
    for (const Annotation& a : annotations_) {
        if (a.id == id) return &a;
    }
    return nullptr;
}

std::optional<uuid::Uuid> AnnotationDocument::hit(Point p, double tolerance) const {
    for (auto it = annotations_.rbegin(); it != annotations_.rend(); ++it) {
        if (contains(*it, p, tolerance)) return it->id;
    }
    return std::nullopt;
}

AnnotationDocument AnnotationDocument::translated(Point by) const {
    std::vector<Annotation> out;
    out.reserve(annotations_.size());
    for (const Annotation& a : annotations_) out.push_back(moved(a, by));
    return AnnotationDocument(std::move(out), spotlightDim, stepFormat, stepStartIndex);
}

std::optional<std::int64_t> AnnotationDocument::stepNumber(const uuid::Uuid& id) const {
    std::int64_t before = 0;
    for (const Annotation& a : annotations_) {
        if (a.shape.kind() != AnnotationShape::Kind::step) continue;
        if (a.id == id) {
            std::int64_t number = 0;
            // With a start index of 5, the third step has two steps before it and gets 7. Other
            // kinds were skipped above without being counted.
            if (__builtin_add_overflow(stepStartIndex, before, &number)) return std::nullopt;
            return number;
        }
        ++before;
    }
    return std::nullopt;
}

std::optional<std::string> AnnotationDocument::stepLabel(const uuid::Uuid& id) const {
    auto number = stepNumber(id);
    if (!number) return std::nullopt;
    return formatStep(stepFormat, *number);
}

AnnotationDocument AnnotationDocument::redacting(const std::vector<SensitiveText::Box>& boxes,
                                                 const AnnotationStyle& style, const UuidSource& ids) const {
    AnnotationDocument out = *this;
    for (const SensitiveText::Box& box : boxes) {
        const Rect area = box.box.insetBy(-kRedactionMargin, -kRedactionMargin).integral();
        // A null or non-finite box covers nothing one can draw, and its mosaic could not be written.
        if (!area.isUsable()) continue;
        // A skipped box takes no identifier, so a sequential source stays without gaps.
        out.annotations_.push_back(Annotation{ids(), AnnotationShape{AnnotationShape::Mosaic{area}}, style});
    }
    return out;
}

}  // namespace qel
