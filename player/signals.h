// SIGTERM, SIGINT and SIGHUP ask the player to stop; every loop checks.
#pragma once

namespace tp::player {

void InstallQuitSignals();
bool QuitRequested();
void RequestQuit();

}  // namespace tp::player
