// Computer-wire messages as the host reads them: request frames of every operation kind (acts of 1 to
// 12 steps of every kind), cancel frames, and stored action results read back from the journal.

#include <random>

#include "Corpus.h"
#include "Registry/StepSamples.h"

namespace bench {

namespace {

// Takes one draw per digit. The remainder stays within 0 to 15, so the zero that ends kHex is
// never picked.
std::string hex(std::mt19937_64& rng, std::size_t n) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += kHex[rng() % 16];
    return s;
}

// Gives the 36 character form, 32 lower-case digits in groups of 8, 4, 4, 4 and 12. Every digit is
// random.
std::string uuid(std::mt19937_64& rng) {
    return hex(rng, 8) + "-" + hex(rng, 4) + "-" + hex(rng, 4) + "-" + hex(rng, 4) + "-" + hex(rng, 12);
}

// Returns a whole object to splice after "targetRef". The added 1 keeps the pid within 1 to 60000,
// never 0.
std::string targetRef(std::mt19937_64& rng) {
    return R"({"id":"target:)" + std::to_string(rng() % 100) +
           R"(","bindingId":"b-1","bindingRevision":1,"hostGeneration":3,"engine":"qel","engineGeneration":1,"native":{"pid":)" +
           std::to_string(1 + rng() % 60000) + R"(,"processStart":"boot 1"}})";
}

// Wraps an operation in the request frame. op is pasted unquoted as the last field, so it must be
// one complete JSON object, as act, status and observe return; the two braces after it close the
// request and the frame.
std::string request(std::mt19937_64& rng, const std::string& op) {
    return R"({"type":"computer.request","request":{"requestId":"req-)" + hex(rng, 10) +
           R"(","hostId":"host-a","hostGeneration":3,"serviceEpoch":"epoch-1","envelope":{"taskId":"task-)" + hex(rng, 6) +
           R"(","runId":"run-)" + hex(rng, 6) + R"(","executionId":"exec-1","toolCallId":"call/1","operationId":"op )" +
           std::to_string(rng() % 1000) +
           R"(","grantRef":{"grantId":"g-1","version":2},"unattended":false,"foregroundAllowed":true,"deadlineAt":"2026-03-04T05:06:07.089Z"},"op":)" +
           op + "}}";
}

std::string act(std::mt19937_64& rng) {
    std::string steps;
    const std::size_t count = 1 + rng() % 12;
    const auto& samples = qel::registry::stepSamples();
    // Each step draws anew, so an act can hold the same sample twice. The sample list must not be
    // empty, because the remainder by its size would then be undefined.
    for (std::size_t i = 0; i < count; ++i) steps += std::string(i ? "," : "") + samples[(rng() + i) % samples.size()];
    return R"({"kind":"act","action":{"actionId":")" + uuid(rng) + R"(","targetRefId":"target:1","observationRefId":"obs.)" +
           std::to_string(rng() % 50) + R"(","steps":[)" + steps +
           R"(],"postcondition":{"kind":"urlMatches","pattern":"https://example.com/done"},"recipeStepId":"step_1","surfaceRefId":"win:1"}})";
}

std::string status(std::mt19937_64& rng) {
    std::string ids;
    // The number of ids is drawn once, before the loop, and runs from 0 to 5; 0 leaves an empty
    // "actionIds" list.
    for (std::size_t i = rng() % 6; i > 0; --i) ids += std::string(ids.empty() ? "" : ",") + "\"" + uuid(rng) + "\"";
    return R"({"kind":"status","actionIds":[)" + ids + "]}";
}

// The region has a negative x and a fractional height, so number decoding meets more than plain
// whole numbers.
std::string observe(std::mt19937_64& rng) {
    return R"({"kind":"observe","targetRef":)" + targetRef(rng) +
           R"(,"surfaceRefId":"win:1.a_b","include":{"tree":true,"screenshot":true,"text":false},"region":{"capture":"cap-1","rect":{"x":-3,"y":0,"width":10,"height":2.5}}})";
}

std::string result(std::mt19937_64& rng) {
    return R"({"actionId":")" + uuid(rng) + R"(","dispatch":"settled","effect":"verified","completedSteps":)" +
           std::to_string(rng() % 12) + R"(,"evidence":[],"retry":"safe","disturbances":[],"downloads":[]})";
}

}  // namespace

// Returns exactly count messages. Of every six, two are acts and one each is a status, an observe,
// a cancel and a stored result.
std::vector<Message> computerCorpus(std::size_t count) {
    std::mt19937_64 rng(7);
    std::vector<Message> out;
    out.reserve(count);
    while (out.size() < count) {
        // The size of the output is also the loop counter, so each case must add exactly one
        // message; a case that adds none would repeat for ever.
        switch (out.size() % 6) {
        case 0:
        case 1: out.push_back({request(rng, act(rng)), decoderOf("ComputerServiceFrames.Request")}); break;
        case 2: out.push_back({request(rng, status(rng)), decoderOf("ComputerServiceFrames.Request")}); break;
        case 3: out.push_back({request(rng, observe(rng)), decoderOf("ComputerServiceFrames.Request")}); break;
        case 4:
            out.push_back({R"({"type":"computer.cancel","runId":"run-)" + hex(rng, 6) + R"(","operationId":"op )" +
                               std::to_string(rng() % 1000) + R"(","reason":"revoked"})",
                           decoderOf("ComputerServiceFrames.Cancel")});
            break;
        default: out.push_back({result(rng), decoderOf("ActionResultWire")});
        }
    }
    return out;
}

}  // namespace bench
