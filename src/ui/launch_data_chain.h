#pragma once

#include <functional>

class MyDialogCheck;

// Where the launch data chain starts: the sonde page, the surface weather page
// or the check page.
enum class LaunchDataStep { Sonde, Ground, Check };

// What remains after the chain: the deviations of the accepted check page.
struct LaunchDataResult
{
    // False when the chain ended on the sonde page; the deltas are then not
    // meaningful and the previous ones stay.
    bool checkAccepted = false;
    double temperatureDelta = -999.0; // surface minus sonde, deg C
    double humidityDelta = -999.0;    // surface minus sonde, %
};

// The launch data pages in a row: sonde parameters -> surface weather -> sonde
// check, each run modally without a parent. Leaving the surface weather page
// without "Далее" goes back to a fresh sonde page, leaving the check page
// without accepting it goes back to a fresh surface weather page, and leaving
// the sonde page without "Далее" ends the chain.
class LaunchDataChain
{
public:
    // Re-applies the settings to the main window after every accepted page.
    using ApplySettings = std::function<void()>;

    explicit LaunchDataChain(ApplySettings applySettings);

    // Runs the chain from `start`. `checkDialog` is the check page the caller
    // keeps for its whole life: created here at its first use when null and
    // reused afterwards; the caller owns and deletes it.
    LaunchDataResult run(MyDialogCheck *&checkDialog, LaunchDataStep start = LaunchDataStep::Sonde);

private:
    ApplySettings m_applySettings;
};
