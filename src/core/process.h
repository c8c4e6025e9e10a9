#pragma once
#include <QString>

namespace Process {
// The diary's password lives in the process's memory: never let it reach a
// core dump, nor another process of the user's through ptrace.
void forbidCoreDumps();

// This running copy of the program, told apart from every other, also one
// started later with the same process number: the machine, its boot, the
// process number and the time the process started.
QString identity();
// Whether the copy of that identity still runs. A copy on another machine,
// or before the last boot, counts as gone.
bool isRunning(const QString &identity);
} // namespace Process
