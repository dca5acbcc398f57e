/*
 * Describes a worker reply as plain structs whose members() tables tie JSON names to fields, so
 * that one generic codec can read it. Nested types bring their own tables and are reached through
 * the optional fields of the outer struct. Raw fields may be used directly, as the surface set
 * does with pages and the file checks with a download, or pass through the conversion methods,
 * which yield bounded wire types. Reading does not relate members to each other, so code that uses
 * a reply must test each optional it needs.
 */
#pragma once
// One answer of the browser worker, read leniently: members not listed are ignored, an optional member
// may be absent or null, a listed member of the wrong shape fails the whole reply with the reader's own
// error. Two exceptions: "dispatched" absent or null reads as false, and a "downloads" member that does
// not read is dropped as if it were absent. The library only reads replies; its conversions into the
// computer wire (below) enforce the wire's bounds on worker data.
//
//   {"ok":true,"dispatched":true,"pageId":"p1","url":"https://a.example/","elements":[...],
//    "screenshot":{"mime":"image/png","base64":"iVBOR..."},"downloads":[{"name":"a.pdf","path":"/d/a.pdf","bytes":9}]}

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Computer/Wire/ActionResults.h"
#include "Computer/Wire/ComputerErrors.h"
#include "Computer/Wire/Observations.h"
#include "platform/json/Record.h"

namespace qel {

struct BrowserWorkerReply {
    // The code stays free text so that one unknown here does not fail the reply; hostCode later
    // folds it into engineFailed.
    struct Failure {
        std::string code;  // the worker's code, mapped by hostCode
        std::string message;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Failure::code>("code"), field<&Failure::message>("message"));
        }
    };
    // Being listed gives a page no standing: reconcile still checks its chain of openers and the
    // origin of its url.
    struct Page {
        std::string pageId;
        std::string url;
        std::string title;
        // A page without an opener never becomes a pop-up surface, as reconcile skips it.
        std::optional<std::string> openerId;  // the page that opened this one
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Page::pageId>("pageId"), field<&Page::url>("url"), field<&Page::title>("title"),
                         optionalOrNull<&Page::openerId>("openerId"));
        }
    };
    struct PageFocus {
        std::string pageId;
        bool hasFocus = false;
        bool visible = false;
        // Both are needed, since a page can be visible beside another window that has the focus.
        bool isInFront() const { return hasFocus && visible; }
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&PageFocus::pageId>("pageId"), field<&PageFocus::hasFocus>("hasFocus"),
                         field<&PageFocus::visible>("visible"));
        }
    };
    // The same four numbers as BrowserWindowRect, which has no JSON table of its own.
    struct WindowBounds {
        std::int64_t left = 0;
        std::int64_t top = 0;
        std::int64_t width = 0;
        std::int64_t height = 0;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&WindowBounds::left>("left"), field<&WindowBounds::top>("top"),
                         field<&WindowBounds::width>("width"), field<&WindowBounds::height>("height"));
        }
    };
    // These are the worker's statements about a file. BrowserFileScope::download resolves the path
    // and checks the file itself before a wire record is made.
    struct Download {
        std::string name;  // suggested file name
        std::string path;  // where the worker saved the file
        // Not passed on to the wire record, which takes the size from the file. It is still a
        // required member, so one entry without it makes the whole downloads list unreadable, and
        // the list is then dropped.
        std::int64_t bytes = 0;
        // An empty text is treated like an absent one when the wire record is made.
        std::optional<std::string> mime;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Download::name>("name"), field<&Download::path>("path"),
                         field<&Download::bytes>("bytes"), optionalOrNull<&Download::mime>("mime"));
        }
    };
    struct Element {
        // Reaches the wire with 1 to 256 ASCII letters, digits, "_", ".", ":" or "-"; elementsWire
        // leaves out an element with any other ref.
        std::string ref;
        std::string role;
        std::optional<std::string> name;
        std::optional<std::string> value;
        bool enabled = false;
        // Has three states: absent means the worker did not say, which is different from false,
        // and elementsWire hands it on unchanged.
        std::optional<bool> focused;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Element::ref>("ref"), field<&Element::role>("role"),
                         optionalOrNull<&Element::name>("name"), optionalOrNull<&Element::value>("value"),
                         field<&Element::enabled>("enabled"), optionalOrNull<&Element::focused>("focused"));
        }
    };
    struct Evidence {
        // Kept as text so that an unknown kind costs this one entry in evidenceWire and not the
        // whole reply.
        std::string kind;
        std::string summary;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Evidence::kind>("kind"), field<&Evidence::summary>("summary"));
        }
    };
    struct Screenshot {
        // screenshotWire compares this exactly with "image/png"; any other spelling or type yields
        // no screenshot.
        std::string mime;
        std::string base64;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Screenshot::mime>("mime"), field<&Screenshot::base64>("base64"));
        }
    };
    // Unlike Screenshot it carries no image type, so whoever shows the frame must know the format
    // by agreement.
    struct PreviewFrame {
        std::int64_t sequence = 0;
        double capturedAt = 0;
        std::string base64;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&PreviewFrame::sequence>("sequence"), field<&PreviewFrame::capturedAt>("capturedAt"),
                         field<&PreviewFrame::base64>("base64"));
        }
    };

    std::optional<std::string> previewId;
    std::optional<PreviewFrame> frame;
    // Required in the JSON: a reply without it fails to read instead of counting as false. The
    // initializer matters for replies built in code.
    bool ok = false;
    bool dispatched = false;
    std::optional<std::string> pageId;
    std::optional<std::int64_t> navigationGeneration;
    std::optional<std::int64_t> observationVersion;  // carried unread
    // Reading does not tie this to ok, so a reply with ok false may come without it.
    std::optional<Failure> error;
    std::optional<std::vector<Evidence>> evidence;
    // Keep absent and empty apart: an absent list says nothing about the pages, while an empty one
    // given to reconcile removes every pop-up.
    std::optional<std::vector<Page>> pages;
    std::optional<std::vector<PageFocus>> focus;
    std::optional<WindowBounds> parked;  // carried unread
    std::optional<std::int64_t> moved;   // carried unread
    std::optional<std::string> url;
    std::optional<std::string> title;
    std::optional<std::vector<Element>> elements;
    std::optional<std::string> baselineId;  // carried unread
    std::optional<Screenshot> screenshot;
    std::optional<bool> verified;   // carried unread
    std::optional<bool> satisfied;  // carried unread
    // Absent both when the worker sent no list and when the list could not be read, so absence
    // does not prove that nothing was saved.
    std::optional<std::vector<Download>> downloads;

    static constexpr std::size_t maxEvidence = 20;

    // Into the computer wire; none of these fails.
    std::vector<ComputerEvidenceWire> evidenceWire() const;
    std::vector<ObservationElementWire> elementsWire() const;
    std::optional<ObservationWire::Screenshot> screenshotWire() const;
    // Static, so a code can be mapped without a reply at hand. A new worker code needs its own
    // case there to be told apart from engineFailed.
    static ComputerErrorCode hostCode(std::string_view workerCode);

    static constexpr bool lenient = true;
    // A new field needs a row in this table as well as its declaration. Without the row the reader
    // ignores the member, and the field keeps its initial value with no error.
    static constexpr auto members() {
        using namespace json::decl;
        using R = BrowserWorkerReply;
        return table(optionalOrNull<&R::previewId>("previewId"), optionalOrNull<&R::frame>("frame"),
                     field<&R::ok>("ok"), defaulted<&R::dispatched>("dispatched"), optionalOrNull<&R::pageId>("pageId"),
                     optionalOrNull<&R::navigationGeneration>("navigationGeneration"),
                     optionalOrNull<&R::observationVersion>("observationVersion"), optionalOrNull<&R::error>("error"),
                     optionalOrNull<&R::evidence>("evidence"), optionalOrNull<&R::pages>("pages"),
                     optionalOrNull<&R::focus>("focus"), optionalOrNull<&R::parked>("parked"),
                     optionalOrNull<&R::moved>("moved"), optionalOrNull<&R::url>("url"),
                     optionalOrNull<&R::title>("title"), optionalOrNull<&R::elements>("elements"),
                     optionalOrNull<&R::baselineId>("baselineId"), optionalOrNull<&R::screenshot>("screenshot"),
                     optionalOrNull<&R::verified>("verified"), optionalOrNull<&R::satisfied>("satisfied"),
                     tolerant<&R::downloads>("downloads"));  // an unreadable list of downloads is no list
    }
};
// Stops files that include this header from instantiating the codec again. It relies on the
// matching definition in BrowserWorkerReply.cpp being linked in.
extern template struct json::Codec<BrowserWorkerReply>;

}  // namespace qel
