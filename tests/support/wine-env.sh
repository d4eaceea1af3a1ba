# Sourced by every script that runs a Windows build under Wine. Wine's
# chatter off, no Mono or Gecko installer prompts, no desktop menu entries,
# and no debugger waiting on a crash. WINEARCH is the caller's when set
# before sourcing (win32 for the DLL), else win64.
export WINEARCH=${WINEARCH:-win64} WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d"

# winpath PATH: the Unix path as Wine's Z: drive names it.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
