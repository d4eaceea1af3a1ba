// The end of a run once its screen is left: the process is gone within a
// budget, whatever the core's threads still wait for (a decode or a folder
// listing that nothing interrupts). A thread of its own ends the process
// when the budget runs out, after the last words (the stats file).
#pragma once

#include <windows.h>

#include <functional>

namespace tp::saver {

struct ExitDeadline {
    HANDLE thread = nullptr;
    HANDLE inTime = nullptr;    // set when the run finished within the budget
    volatile LONG claimed = 0;  // who says the last words: 1 the run, 2 the deadline
    DWORD budgetMs = 0;
    UINT status = 0;               // the process's exit status when cut off
    std::function<void()> cutOff;  // the last words when cut off
};

// From now on the process has budgetMs; when it runs out, cutOff runs on the
// deadline's thread and the process ends with status.
void ArmExitDeadline(ExitDeadline* deadline, DWORD budgetMs, UINT status,
                     std::function<void()> cutOff);
// The run finished: returns for its own last words when it did so within the
// budget, else never (the deadline is ending the process). Without a
// deadline thread (it could not start), returns at once.
void FinishBeforeDeadline(ExitDeadline* deadline);

}  // namespace tp::saver
