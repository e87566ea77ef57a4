#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The state of the station's inputs and outputs as the health panel shows it,
// and the alarms it raises: plain values in, coloured rows and active alarms
// out. The thresholds are documented in the README ("Health panel").

enum class HealthLevel { Green, Yellow, Red };

struct LinkHealth
{
    QString name;
    bool connected = false;
    bool verified = false;      // the service file passed the integrity check
    qint64 ageMs = -1;          // since the last message; -1: none yet
    double rate = 0;            // messages per second, last seconds
    double expectedRate = 0;    // 0: the service sends nothing (the drive)
    qint64 yellowAfterMs = 0;   // silence that makes the row yellow
    qint64 redAfterMs = 0;      // silence that makes it red
};

struct HealthSnapshot
{
    bool inFlight = false;
    LinkHealth angle, range, drive, telemetry;
    bool decoderConfigured = false; // a sonde type names a decoder
    bool decoderRunning = false;
    qint64 decoderAgeMs = 0;
    bool uploadsEnabled = true;
    int uploadFailuresInRow = 0;
    qint64 uploadFailingMs = -1;  // since the first failure of the streak
    qint64 uploadSuccessAgeMs = -1;
    qint64 archiveWriteAgeMs = -1; // since the last archive line
    qint64 freeBytes = -1;          // on the archive's disk; -1: unknown
    qint64 linesLost = 0;           // since the program started
    bool archiveFailing = false;    // the last line could not be written
    int archiveHeld = 0;            // lines waiting for the disk
    QString archiveProblem;         // the archive directory cannot be written: why
    qint64 journalSuppressed = 0;
    QString journalProblem;         // the journal cannot be written: why
    int rangeNotHandled = 0;        // range deliveries too long, in a row
};

struct HealthRow
{
    QString name;
    QString state;
    QString detail;
    HealthLevel level = HealthLevel::Green;
};

enum class HealthAlarm { TelemetryLost, AngleSilent, RangeSilent, DiskSpaceLow, UploadsFailing };

// Thresholds.
constexpr qint64 kTelemetryLostAlarmMs = 30000;
constexpr qint64 kServiceSilentAlarmMs = 5000;
constexpr qint64 kUploadsFailingAlarmMs = 5 * 60 * 1000;
// What a three-hour flight may write: every archive file, the telemetry
// log and the journal together stay well below a kilobyte a second.
constexpr qint64 kThreeHourFlightBytes = 3LL * 3600 * 1024;

QList<HealthRow> healthRows(const HealthSnapshot &s);
QList<HealthAlarm> activeAlarms(const HealthSnapshot &s);
// The alarm's text for the operator (Russian) and for the journal.
QString alarmText(HealthAlarm alarm);
QByteArray alarmJournalName(HealthAlarm alarm);

// Each alarm is raised once when its condition begins and stays until the
// operator acknowledges it; it may be raised again only after its condition
// has ended and begun anew.
class AlarmLatch
{
public:
    // The alarms that are new with this set of active ones.
    QList<HealthAlarm> update(const QList<HealthAlarm> &active);
    // Raised and not yet acknowledged.
    QList<HealthAlarm> pending() const { return m_pending; }
    // The operator acknowledges every pending alarm; returns them.
    QList<HealthAlarm> acknowledge();

private:
    QList<HealthAlarm> m_active;  // conditions in force at the last update
    QList<HealthAlarm> m_pending;
};

// Whole seconds as "ч:мм:сс" or "мм:сс"; a byte count in МБ/ГБ.
QString durationText(qint64 ms);
QString bytesText(qint64 bytes);
