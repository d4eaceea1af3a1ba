# Sourced by every script that runs a Windows build under Wine. Wine's
# chatter off, no Mono or Gecko installer prompts, no desktop menu entries,
# and no debugger waiting on a crash. WINEARCH is the caller's when set
# before sourcing (win32 for the DLL), else win64.
export WINEARCH=${WINEARCH:-win64} WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d"

# winpath PATH: the Unix path as Wine's Z: drive names it.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# hold_wine_services DIR: one idle Windows program (cmd.exe, reading a pipe
# in DIR that this shell holds open) runs until this shell ends. A second
# after the last Windows program ends, Wine stops its services (COM's RpcSs,
# the desktop), and a program started while they stop waits 3 to 10 s for
# COM before it goes on, longer on a loaded machine: a test that starts one
# program after another would meet that at random in its time limits.
hold_wine_services() {
  mkfifo "$1/wine-hold" || return 1
  wine cmd <"$1/wine-hold" >/dev/null 2>&1 &
  exec {wine_hold_fd}>"$1/wine-hold"
}
