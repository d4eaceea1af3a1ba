// How the nine exports and the callbacks are marked, per platform. ELF uses
// default visibility on a -fvisibility=hidden build (plus a version script);
// the Windows DLL lists its exports in a .def file instead, and realigns the
// stack because a host may call in with only 4-byte alignment.
#pragma once

#if defined(_WIN32)
#if defined(__i386__)
#define TP_ENTRY __attribute__((force_align_arg_pointer))
#else
#define TP_ENTRY
#endif
#define TP_EXPORT extern "C" TP_ENTRY
#define TP_CALLBACK TP_ENTRY
#else
#define TP_EXPORT extern "C" __attribute__((visibility("default")))
#define TP_CALLBACK
#endif
