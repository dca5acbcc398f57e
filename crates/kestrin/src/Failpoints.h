#pragma once
// Named points between the steps of rotation, flush, recovery and compaction. Tests attach a hook to
// stop the process (or throw) at one of them, to see what a crash there leaves behind. Without a hook
// a point costs one atomic load.

namespace qel::kestrin::failpoints {

using Hook = void (*)(const char* name);

void setHook(Hook hook);
void hit(const char* name);

}  // namespace qel::kestrin::failpoints
