/*
 * Cleans the name, hands it to the platform's shell open and turns the number that comes back into
 * an English reason, or into a blank text on success. The window handle takes no part.
 */
#include "shell/ShellExecuteHelper.h"

#include "platform/os/ShellOpen.h"

namespace {

constexpr int kMaxName = 255;

// The name with its trailing blanks removed and cut to 255 characters (a character may take two
// UTF-16 units; the cut never splits one).
QString openableName(const QString& name) {
    // Only spaces at the end are dropped; spaces inside the name stay, and a name of nothing but
    // spaces becomes empty.
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1) == QLatin1Char(' '))
        --end;
    qsizetype cut = 0;
    // Counts characters while cut moves in UTF-16 units: one surrogate pair among the first 255
    // characters of a longer name makes the loop stop at cut 256. A lone surrogate counts as one
    // character.
    for (int characters = 0; cut < end && characters < kMaxName; ++characters)
        cut += (name.at(cut).isHighSurrogate() && cut + 1 < end && name.at(cut + 1).isLowSurrogate()) ? 2 : 1;
    return name.left(cut);
}

QString resultText(int value) {
    switch (value) {
    case 0:
        return QStringLiteral("Out of memory or file is corrupt when running program");
    case 2:
        return QStringLiteral("File not found");
    case 3:
        return QStringLiteral("Path not found");
    case 5:
        return QStringLiteral("Sharing violation");
    case 6:
        return QStringLiteral("Data segment error");
    case 8:
        return QStringLiteral("Not enough memory to run program");
    case 10:
        return QStringLiteral("Incorrect Windows version");
    case 11:
        return QStringLiteral("Invalid program file.  Non Windows or corrupt .exe file");
    case 12:
        return QStringLiteral("Not a Windows program");
    case 13:
        return QStringLiteral("MS-DOS 4.0 program");
    case 14:
        return QStringLiteral("Unknown program type");
    case 15:
        return QStringLiteral("Can not run a real mode program");
    case 16:
        return QStringLiteral("This program is already running and can only have one instance running");
    case 19:
        return QStringLiteral("This is a compressed program file");
    case 20:
        return QStringLiteral("One or more run time libraries are missing or corrupt");
    case 21:
        return QStringLiteral("This program requires 32bit extension for Windows");
    case 31:
        return QStringLiteral("No program associated with this file");
    default:
        return {};
    }
}

} // namespace

QString ShellExecuteHelper(std::uintptr_t /*window*/, const QString& name) {
    const int value = platform::os::shellOpen(openableName(name));
    // Values above 32 mean success, as with ShellExecute: 33 gives a blank text, 2 gives "File not
    // found".
    return value > 32 ? QString() : resultText(value);
}
