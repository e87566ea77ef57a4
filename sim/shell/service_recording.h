#pragma once
// A recording of everything the simulator sends, for replaying a flight
// without the simulator: one text header line per message, then its bytes
// and a line feed, so that binary range messages need no escaping:
//
//   wexa-sim-recording 1\n
//   <ms> <channel> <size>\n<size bytes>\n
//
// <ms> counts the simulator's clock from the start of the recording;
// <channel> is a service port's name (angle, range, drive, telemetry) or
// "control" for a control command that changed the flight (launch, lose).

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

class ServiceRecording {
public:
    static constexpr const char *kHeader = "wexa-sim-recording 1\n";

    // Starts the file and the recording's clock; false (with the reason)
    // when the file cannot be written.
    bool open(const QString &path, QString *error);
    bool isOpen() const { return file_.isOpen(); }
    void note(const char *channel, const char *data, qint64 size);
    void close();

private:
    QFile file_;
    QElapsedTimer clock_;
};
