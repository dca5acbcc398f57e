/*
 * Keeps a fixed list of fourteen JSON texts, one step each, and hands out a read-only reference to
 * it. Between them the samples use several locator forms: a ref, a role with a name, a capture
 * with a point, and a label.
 */
#include "Registry/StepSamples.h"

namespace qel::registry {

const std::vector<std::string>& stepSamples() {
    // Built on the first call and shared by later ones. Raw literals keep backslashes as written,
    // so the "\n" in the "type" sample is a JSON escape of two characters, not a line break.
    static const std::vector<std::string> samples = {
        R"({"kind":"navigate","url":"https://example.com/path?q=1"})",
        R"({"kind":"fill","locator":{"ref":"e1"},"text":"hello"})",
        R"({"kind":"press","locator":{"role":"AXButton","name":"OK"},"effect":"submit"})",
        R"({"kind":"scroll","locator":{"capture":"cap-1","x":10,"y":20},"direction":"down","amount":3})",
        R"({"kind":"wait","condition":{"kind":"newText","pattern":"done","region":{"capture":"cap-1","rect":{"x":0,"y":0,"width":10.5,"height":4}}},"timeoutMs":5000})",
        R"({"kind":"setValue","locator":{"ref":"e2"},"text":"42"})",
        R"({"kind":"click","locator":{"ref":"e3"},"button":"right","count":2})",
        R"({"kind":"key","key":"return","modifiers":["cmd","shift"],"locator":{"ref":"e4"}})",
        R"({"kind":"type","text":"line\nnext","locator":{"capture":"cap-1","x":0,"y":0}})",
        R"({"kind":"clear","locator":{"label":"Search"}})",
        R"({"kind":"menu","path":["File","Export/Save"]})",
        R"({"kind":"drag","from":{"ref":"e5"},"to":{"capture":"cap-1","x":5,"y":6}})",
        R"({"kind":"select","locator":{"ref":"e6"},"option":"Blue"})",
        R"({"kind":"upload","locator":{"ref":"e7"},"resourceIds":["res-1","res_2"],"paths":["/Users/me/a.txt"]})",
    };
    // The reference stays valid until static objects are destroyed at exit.
    return samples;
}

}  // namespace qel::registry
