/*
 * Turns the words after the program's name into a SaverCommand. The first word gives the mode by
 * its letter; a window number follows it after ':' or stands as the next word. The number is
 * checked before the letter, so a bad one fails the command whatever the mode.
 */
#include "screensaver/arguments.h"

#include <cerrno>
#include <cstdlib>

namespace tp::saver {
namespace {

// A window handle as a decimal number; Windows' handles fit 32 bits, but
// the parse takes any 64-bit value and leaves the check to IsWindow.
bool ParseWindow(const std::string& text, uint64_t* out) {
    // 20 digits are the most a 64-bit value needs (18446744073709551615); a larger 20-digit number
    // is caught by errno below.
    if (text.empty() || text.size() > 20) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *out = value;
    return true;
}

SaverCommand Invalid(std::string why) {
    // mode keeps its default, Invalid, and a window already parsed is dropped.
    SaverCommand command;
    command.error = std::move(why);
    return command;
}

}  // namespace

SaverCommand ParseSaverCommand(const std::vector<std::string>& args) {
    SaverCommand command;
    if (args.empty()) {
        command.mode = SaverMode::Settings;
        return command;
    }
    const std::string& word = args[0];
    if (word.size() < 2 || (word[0] != '/' && word[0] != '-'))
        return Invalid("unknown argument: " + word);
    const char letter = static_cast<char>(word[1] | 0x20);  // lower case for letters
    std::string number;
    bool hasNumber = false;
    if (word.size() > 2) {
        if (word[2] != ':') return Invalid("unknown argument: " + word);
        // "/c:" leaves this empty, which ParseWindow refuses.
        number = word.substr(3);
        hasNumber = true;
    } else if (args.size() > 1 && !args[1].empty() && args[1][0] >= '0' && args[1][0] <= '9') {
        number = args[1];
        hasNumber = true;
    }
    if (hasNumber && !ParseWindow(number, &command.window))
        return Invalid("bad window number: " + number);

    switch (letter) {
        case 's':
            command.mode = SaverMode::FullScreen;
            // A number given with /s must still parse above, but is not passed on.
            command.window = 0;
            break;
        case 'p':
            if (!hasNumber || command.window == 0) return Invalid("/p needs the preview window");
            command.mode = SaverMode::Preview;
            break;
        case 'c':
            command.mode = SaverMode::Settings;
            break;
        case 'a':
            command.mode = SaverMode::Password;
            break;
        default:
            return Invalid("unknown argument: " + word);
    }
    return command;
}

}  // namespace tp::saver
