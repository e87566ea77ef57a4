#pragma once

class QDomElement;

// The operator aids of the settings file's OperatorAids section. Every aid is
// off unless its attribute reads "1"; with all of them off the station works
// exactly as without them.
struct OperatorAidsSettings
{
    // Watch for the balloon's release while the lock holds the sonde and tell
    // the operator (journal and status bar, never a box).
    bool releaseDetection = false;
    // Also start the flight by itself at the detected moment (implies the
    // watch).
    bool releaseAutoStart = false;
    // The health panel: a window of its own with the state of every input and
    // output, and its alarms.
    bool healthPanel = false;
    // Alarms are also heard (a sound device, else the system bell).
    bool alarmSound = true;
    // The Sun-pointing calibration log: a button beside the Sun fields and
    // the calibration file in the station directory.
    bool sunCalibration = false;

    bool watchesRelease() const { return releaseDetection || releaseAutoStart; }
};

// Reads the section's attributes (missing ones take their defaults).
void readOperatorAidsSection(const QDomElement &section, OperatorAidsSettings &aids);
