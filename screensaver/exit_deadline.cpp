/*
 * Ends the process with a given status when the work between ArmExitDeadline and
 * FinishBeforeDeadline outlasts its budget. A second thread waits on inTime, and whichever side
 * first moves claimed away from 0 decides the outcome: 1 for finished, 2 for cut off.
 */
#include "screensaver/exit_deadline.h"

#include <utility>

namespace tp::saver {
namespace {

DWORD WINAPI WaitForDeadline(void* argument) {
    auto* deadline = static_cast<ExitDeadline*>(argument);
    if (WaitForSingleObject(deadline->inTime, deadline->budgetMs) == WAIT_OBJECT_0) return 0;
    if (InterlockedCompareExchange(&deadline->claimed, 2, 0) != 0) return 0;
    deadline->cutOff();
    TerminateProcess(GetCurrentProcess(), deadline->status);
    return 0;
}

}  // namespace

void ArmExitDeadline(ExitDeadline* deadline, DWORD budgetMs, UINT status,
                     std::function<void()> cutOff) {
    deadline->budgetMs = budgetMs;
    deadline->status = status;
    deadline->cutOff = std::move(cutOff);
    deadline->inTime = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Without the event no thread starts, so there is no deadline and FinishBeforeDeadline has
    // nothing to wait for.
    if (deadline->inTime == nullptr) return;
    deadline->thread = CreateThread(nullptr, 0, WaitForDeadline, deadline, 0, nullptr);
}

void FinishBeforeDeadline(ExitDeadline* deadline) {
    if (deadline->thread != nullptr) {
        if (InterlockedCompareExchange(&deadline->claimed, 1, 0) != 0) {
            for (;;) Sleep(INFINITE);  // the deadline's thread ends the process
        }
        SetEvent(deadline->inTime);
        // The thread uses *deadline and inTime until it returns, so it must end before the handles
        // are closed.
        WaitForSingleObject(deadline->thread, INFINITE);
        CloseHandle(deadline->thread);
        deadline->thread = nullptr;
    }
    if (deadline->inTime != nullptr) CloseHandle(deadline->inTime);
    deadline->inTime = nullptr;
}

}  // namespace tp::saver
