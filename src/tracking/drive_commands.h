#pragma once

#include <iterator>

// The drive service's vocabulary: one row per command the station gives.
// The link appends "\n" to the text, so the service receives the letter
// followed by two line feeds.
namespace drive {

enum class Command {
    FastRight,
    FastLeft,
    FastRightAndStop,
    FastLeftAndStop,
    SlowRight,
    SlowLeft,
    SlowRightAndStop,
    SlowLeftAndStop,
    Stop,
};

struct CommandRow
{
    Command command;
    const char *text;    // given to the link
    const char *logLine; // written to the journal
    bool manualMotion;   // the continuous rotation is in force afterwards
    bool blocks;         // starts the 500 ms block of automatic commands
};

// The drive has no slow rotate-and-stop letters: those two send the slow
// letters crossed, and the over-station handler calls them accordingly. The
// slow left turn does not block, so a fast command in the same report still
// goes out; neither does the stop.
inline constexpr CommandRow kCommands[] = {
    {Command::FastRight, "r\n", "mrf\n", true, true},
    {Command::FastLeft, "l\n", "mlf\n", true, true},
    {Command::FastRightAndStop, "b\n", "right and stop\n", false, true},
    {Command::FastLeftAndStop, "a\n", "left and stop\n", false, true},
    {Command::SlowRight, "w\n", "msr\n", true, true},
    {Command::SlowLeft, "q\n", "msl\n", true, false},
    {Command::SlowRightAndStop, "q\n", "msr and stop\n", false, true},
    {Command::SlowLeftAndStop, "w\n", "msr and stop\n", false, true},
    {Command::Stop, "s\n", "*** motor stop ***\n", false, false},
};

constexpr const CommandRow &row(Command command)
{
    for (const CommandRow &r : kCommands) {
        if (r.command == command)
            return r;
    }
    return kCommands[0]; // every Command has a row
}

// How long a blocking command holds back the automatic ones, ms.
inline constexpr int kBlockMs = 500;

} // namespace drive
