#pragma once

namespace Process {
// The diary's password lives in the process's memory: never let it reach a
// core dump, nor another process of the user's through ptrace.
void forbidCoreDumps();
} // namespace Process
