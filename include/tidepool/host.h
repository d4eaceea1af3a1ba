/* Tidepool module: what a host needs to load and drive it.
 *
 * The module exports nine C functions with undecorated names (cdecl on
 * 32-bit Windows): get_addon, Create, GetStatus, HasSettings, GetSettings,
 * SetSetting, FreeSettings, Stop, Destroy. get_addon fills a table of three
 * callbacks: BeginSaver, RenderSaver, DescribeSaver.
 *
 * HostProperties, as the module reads it:
 *
 *   32-bit build (the original layout; fixed, checked at compile time)
 *     offset  0  device          IDirect3DDevice9* (Windows) or tp::Device* (portable)
 *     offset  4  -               not read
 *     offset  8  -               not read
 *     offset 12  viewWidth       int32, output width in pixels
 *     offset 16  viewHeight      int32, output height in pixels
 *     offset 20  -               not read
 *     offset 24  -               a string pointer of the host's, not read
 *     offset 28  addonDirectory  const char*, the module's own directory
 *
 *   64-bit build: the same fields in the same order with natural sizes, so
 *   the pointer-size words move:
 *     offset  0  device, 8  reserved0, 16 reserved1, 24 viewWidth,
 *     28 viewHeight, 32 reserved2, 40 hostString, 48 addonDirectory
 *
 * A null addonDirectory is taken as "". The module copies the string, so it
 * need not outlive Create. The images are read from
 * <addonDirectory>/resources/textures (*.tga, *.bmp, *.jpg).
 *
 * Call order: get_addon, Create, then per run BeginSaver, RenderSaver once
 * per frame, Stop; finally Destroy. Create may come again at any time.
 * Everything runs on one thread, one call at a time.
 */
#ifndef TIDEPOOL_HOST_H
#define TIDEPOOL_HOST_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32)
#define TIDEPOOL_CALL __cdecl
#else
#define TIDEPOOL_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HostProperties {
    void* device;               /* the host's graphics device */
    void* reserved0;            /* not read */
    void* reserved1;            /* not read */
    int32_t viewWidth;          /* output area width in pixels */
    int32_t viewHeight;         /* output area height in pixels */
    int32_t reserved2;          /* not read */
    const char* hostString;     /* not read */
    const char* addonDirectory; /* the module's directory; null means "" */
} HostProperties;

typedef int32_t(TIDEPOOL_CALL* BeginSaverFn)(void);
typedef int32_t(TIDEPOOL_CALL* RenderSaverFn)(void);
typedef void(TIDEPOOL_CALL* DescribeSaverFn)(void* info);

typedef struct SaverCallbacks {
    BeginSaverFn BeginSaver;       /* slot 0: start a run; 1 started, 0 failed */
    RenderSaverFn RenderSaver;     /* slot 1: one frame; the final draw's status */
    DescribeSaverFn DescribeSaver; /* slot 2: does nothing */
} SaverCallbacks;

/* Function types of the exports, for hosts that look them up by name. */
typedef void(TIDEPOOL_CALL* GetAddonFn)(SaverCallbacks* callbacks);
typedef int32_t(TIDEPOOL_CALL* CreateFn)(void* ignored, HostProperties* properties);
typedef int32_t(TIDEPOOL_CALL* GetStatusFn)(void);
typedef bool(TIDEPOOL_CALL* HasSettingsFn)(void);
typedef uint32_t(TIDEPOOL_CALL* GetSettingsFn)(void);
typedef int32_t(TIDEPOOL_CALL* SetSettingFn)(void);
typedef void(TIDEPOOL_CALL* FreeSettingsFn)(void);
typedef void(TIDEPOOL_CALL* StopFn)(void);
typedef void(TIDEPOOL_CALL* DestroyFn)(void);

/* The exports themselves, for hosts that link the module directly. */
#ifdef __cplusplus
#define TIDEPOOL_NOEXCEPT noexcept
#else
#define TIDEPOOL_NOEXCEPT
#endif
void TIDEPOOL_CALL get_addon(SaverCallbacks* callbacks) TIDEPOOL_NOEXCEPT;
int32_t TIDEPOOL_CALL Create(void* ignored, HostProperties* properties) TIDEPOOL_NOEXCEPT;
int32_t TIDEPOOL_CALL GetStatus(void) TIDEPOOL_NOEXCEPT;
bool TIDEPOOL_CALL HasSettings(void) TIDEPOOL_NOEXCEPT;
uint32_t TIDEPOOL_CALL GetSettings(void) TIDEPOOL_NOEXCEPT;
int32_t TIDEPOOL_CALL SetSetting(void) TIDEPOOL_NOEXCEPT;
void TIDEPOOL_CALL FreeSettings(void) TIDEPOOL_NOEXCEPT;
void TIDEPOOL_CALL Stop(void) TIDEPOOL_NOEXCEPT;
void TIDEPOOL_CALL Destroy(void) TIDEPOOL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
