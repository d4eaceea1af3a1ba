// SIGTERM, SIGINT and SIGHUP ask the player to stop; every loop checks.
#pragma once

#include <string>

namespace tp::player {

void InstallQuitSignals();
bool QuitRequested();
void RequestQuit();
// The signal that asked to stop; 0 when none came.
int QuitSignal();

// Window and hack mode end as a hack is expected to: after the clean-up,
// death by the signal that asked for it (its default action restored).
// Returns code when no signal asked.
int EndBySignal(int code);

// A frame can sit in a decode that nothing interrupts; so from a quit
// signal on, a thread of its own gives the frame loop a short grace, then
// removes the private folder itself and ends the player by that signal.
void EndPromptlyAfterQuit();
// A private folder that thread removes (its resources/textures link, then
// the two folders), noted as soon as it is made.
void NoteFolderToRemoveAtQuit(const std::string& folder);
void ForgetFolderToRemoveAtQuit(const std::string& folder);

}  // namespace tp::player
