#pragma once
// Named points between the steps of rotation, flush, recovery and compaction. Tests attach a hook to
// stop the process at one of them (to see what a crash there leaves behind) or to make the step fail
// with an injected I/O error where the step can fail. Without a hook a point costs one atomic load.

namespace qel::kestrin::failpoints {

// Answers true to make the step at `name` fail.
using Hook = bool (*)(const char* name);

void setHook(Hook hook);
// True when the hook asks this step to fail.
bool hit(const char* name);

}  // namespace qel::kestrin::failpoints
