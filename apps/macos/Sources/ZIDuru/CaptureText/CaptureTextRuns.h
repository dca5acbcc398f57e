#pragma once
// The text-capture runs of one capture, oldest first: progress routed to its run by id, the dock's
// summary of what the runs put on the capture, following the version whose marks the document shows,
// finding the run a repeated command continues, and the run a click on the capture reopens. Lookups by
// id take the oldest run with that id. The list never touches the document.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "CaptureText/CaptureTextRun.h"

namespace qel {

struct CaptureTextDockSummary {
    struct Reading {
        friend bool operator==(const Reading&, const Reading&) = default;
    };
    struct Replacing {
        std::size_t done = 0;
        std::size_t total = 0;
        friend bool operator==(const Replacing&, const Replacing&) = default;
    };
    using Running = std::variant<Reading, Replacing>;

    std::size_t translations = 0;  // replace items whose marks stand (one per paragraph)
    std::size_t steps = 0;         // standing annotations, per kind of item
    std::size_t highlights = 0;
    std::size_t marks = 0;  // boxes, ellipses, arrows, spotlights
    std::size_t redactions = 0;
    std::optional<Running> running;

    bool isEmpty() const {
        return translations == 0 && steps == 0 && highlights == 0 && marks == 0 && redactions == 0 && !running;
    }
    friend bool operator==(const CaptureTextDockSummary&, const CaptureTextDockSummary&) = default;
};

class CaptureTextRuns {
public:
    struct Following {
        std::string run;
        std::int64_t version = 0;
        friend bool operator==(const Following&, const Following&) = default;
    };

    std::vector<CaptureTextRun> runs;

    void start(CaptureTextRun run) { runs.push_back(std::move(run)); }
    void update(const std::string& id, const std::function<void(CaptureTextRun&)>& change);
    const CaptureTextRun* run(const std::string& id) const;
    // The newest run still thinking or streaming.
    const CaptureTextRun* running() const;
    const CaptureTextRun* latest() const { return runs.empty() ? nullptr : &runs.back(); }
    // The last run when it awaits acceptance; an older one awaiting it does not count.
    const CaptureTextRun* reviewing() const;
    // False, changing nothing, when no run has the message's id.
    bool apply(const CaptureTextProgressParams& params, const AnnotationDocument& document,
               std::optional<bool> copied = std::nullopt, const UuidSource& uuids = randomUuids());
    void remove(const std::string& id);
    void removeAll() { runs.clear(); }
    // Removes every run awaiting acceptance except `keeping` (the last run when absent); their ids.
    std::vector<std::string> dropReplacedReviews(std::optional<std::string> keeping = std::nullopt);
    // The document's annotations that some run drew.
    std::set<uuid::Uuid> annotationIDs(const AnnotationDocument& document) const;
    CaptureTextDockSummary summary(const AnnotationDocument& document) const;

    // Every reviewed run follows the version whose marks the document holds; the runs that now show a
    // version other than their newest.
    std::vector<Following> follow(const AnnotationDocument& document);
    // The newest finished run of the same command and output over the same set of paragraphs; never for
    // a free question.
    std::optional<CaptureTextRun> again(const std::string& commandId, CommandOutputAction output,
                                        const std::vector<CaptureTextParagraph>& reading) const;
    // No run is working or awaiting acceptance.
    bool reopens() const;
    // The newest reviewed run whose standing marks, or whose marked paragraph, lie under the point.
    std::optional<CaptureTextRun> reopening(Point point, const AnnotationDocument& document) const;
    // The newest reviewed run that drew the mark under the point (marks a run can draw only).
    std::optional<std::string> mark(Point point, const AnnotationDocument& document) const;

    friend bool operator==(const CaptureTextRuns&, const CaptureTextRuns&) = default;

private:
    CaptureTextRun* find(const std::string& id);
};

}  // namespace qel
