#pragma once

#include "flight/release_detector.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>

class QLabel;

// What one main cycle showed, kept for the last seconds so that a flight
// started after its release was recognised can write the lines of the cycles
// it missed, with their true times.
struct RecentCycle
{
    qint64 ms = 0;          // watch clock
    bool coordinates = false; // range and angles were numbers
    double distance = 0;
    double azimuth = 0;
    double elevation = 0;
    QString temperatureText;
    QString humidityText;
    float lastHumidity = 0;
};

// The release watch of the main window: the detector, the recent cycles and
// the status-bar notice. Exists only while the setting is on.
class ReleaseWatch : public QObject
{
    Q_OBJECT
public:
    // Long enough for the detector's climb window and the time it may place
    // the release before it (the cycles from the release on are written).
    static constexpr qint64 kKeepMs = 30000;

    ReleaseWatch(bool autoStart, QObject *parent);

    qint64 now() const { return clock.elapsed(); }
    void keep(const RecentCycle &cycle);

    bool autoStart = false;
    ReleaseDetector detector;
    std::deque<RecentCycle> recent;
    QElapsedTimer clock;
    QPointer<QLabel> notice; // in the status bar, made at the first notice
    bool noticeAsksForStart = false; // cleared once a flight runs
};
