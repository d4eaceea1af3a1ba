#include "player/loader_log.h"

#include <glib.h>

#include <cstdio>
#include <cstring>

namespace tp::player {
namespace {

// Long enough for any loader's sentence; a longer one is cut.
constexpr size_t kLongestMessage = 200;

// Each decode runs on one thread, and a loader logs from the thread that
// decodes, so a message belongs to the picture that thread is on.
thread_local std::string tSaid;

void Keep(const char* message) {
    if (!tSaid.empty() || message == nullptr) return;
    for (const char* p = message; *p != '\0' && tSaid.size() < kLongestMessage; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        tSaid.push_back(c >= 0x20 && c != 0x7f ? static_cast<char>(c) : ' ');
    }
}

// Warnings and below are kept for the reason; a critical message or an
// error (which GLib then ends the process on) is said, in our words.
void Handle(GLogLevelFlags level, const char* domain, const char* message) {
    if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) == 0) {
        Keep(message);
        return;
    }
    std::fprintf(stderr, "tidepool: warning: %s%s%s\n", domain != nullptr ? domain : "",
                 domain != nullptr ? ": " : "", message != nullptr ? message : "");
}

void OnLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    Handle(level, domain, message);
}

GLogWriterOutput OnStructuredLog(GLogLevelFlags level, const GLogField* fields, gsize count,
                                 gpointer) {
    const char* domain = nullptr;
    const char* message = nullptr;
    for (gsize i = 0; i < count; ++i) {
        if (fields[i].length != -1) continue;  // only text fields
        if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0)
            domain = static_cast<const char*>(fields[i].value);
        if (std::strcmp(fields[i].key, "MESSAGE") == 0)
            message = static_cast<const char*>(fields[i].value);
    }
    Handle(level, domain, message);
    return G_LOG_WRITER_HANDLED;
}

}  // namespace

void CatchLoaderMessages() {
    static const bool installed = [] {
        g_log_set_default_handler(OnLog, nullptr);
        g_log_set_writer_func(OnStructuredLog, nullptr, nullptr);
        return true;
    }();
    (void)installed;
}

std::string TakeLoaderMessage() {
    std::string said;
    said.swap(tSaid);
    return said;
}

}  // namespace tp::player
