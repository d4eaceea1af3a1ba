// TIDEPOOL_DECODE_AHEAD, the Linux module's one environment setting, as the
// module reads it at load and as a player explains it. The module itself
// says nothing about a value it does not know: it writes no log.
#pragma once

#include <initializer_list>

namespace tp {

enum class DecodeAheadSetting {
    On,       // unset, empty, or 1, on, true or yes in any letter case
    Off,      // 0, off, false or no, in any letter case
    Unknown,  // anything else; the module then decodes ahead as by default
};

namespace detail {
// ASCII letter case only, as a setting is written.
inline bool SameWord(const char* value, const char* word) {
    for (; *value != '\0' && *word != '\0'; ++value, ++word) {
        const char c = *value >= 'A' && *value <= 'Z' ? static_cast<char>(*value + 32) : *value;
        if (c != *word) return false;
    }
    return *value == '\0' && *word == '\0';
}
}  // namespace detail

inline DecodeAheadSetting ReadDecodeAheadSetting(const char* value) {
    if (value == nullptr || *value == '\0') return DecodeAheadSetting::On;
    for (const char* word : {"0", "off", "false", "no"}) {
        if (detail::SameWord(value, word)) return DecodeAheadSetting::Off;
    }
    for (const char* word : {"1", "on", "true", "yes"}) {
        if (detail::SameWord(value, word)) return DecodeAheadSetting::On;
    }
    return DecodeAheadSetting::Unknown;
}

}  // namespace tp
