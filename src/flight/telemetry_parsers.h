#pragma once

#include "flight/meteo.h"
#include "flight/meteo_item.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>

// The three telemetry formats. Each parser updates the telemetry values kept
// across messages and returns what the main window has to show, log and store.

// Telemetry values that live across messages (members of the main window).
struct TelemetryState
{
    double sondeTemperature = 0; // °C, last accepted
    double sondeHumidity = 0;    // %, last accepted
    double refFreq = 0, tempFreq1 = 0, tempFreq2 = 0, humFreq = 0; // last frequencies
    // The values behind calcTempLabel and calcHumLabel as converted, before
    // their rounding to one decimal: the stuck check compares these.
    double shownTemperature = 0;
    double shownHumidity = 0;
    bool meteoPointStored = false;
    int tlmParseState = 0;       // token-stream parser state
    QByteArray tlmTempText, tlmHumText; // token-stream tokens being collected
    float currentHumidity = kMissingMeteoValue; // paired with the next meteo point
    float lastHumidity = kMissingMeteoValue;    // last accepted humidity
    bool telemetryAlive = false;
    int telemetryAge = 99;       // main cycles since the last accepted message
};

// What the parser needs from the station at this moment.
struct TelemetryContext
{
    bool inFlight = false;
    qint32 elapsedMs = 0; // flight time of the flight clock
    SondeCoefficients coefficients;
};

// The results of one delivery. Labels that are not set keep their text.
struct TelemetryOutput
{
    std::optional<QString> calcTempText; // calcTempLabel
    std::optional<QString> calcHumText;  // calcHumLabel
    std::optional<QString> baseFreqText; // baseFreqLabel
    std::optional<QString> tempFreqText; // tempFreqLabel
    std::optional<QString> humFreqText;  // humFreqLabel
    QByteArrayList logLines;             // event-log lines, in order
    std::optional<_meteo_item> meteoPoint; // to append to the flight record
    bool telemetryLogLine = false;       // a frequency-format message was accepted
};

// The format chosen by the sonde type's ProcType: 1 tagged text, 2 token
// stream, anything else the frequency format.
enum class TelemetryFormat { Frequency, TaggedText, TokenStream };
TelemetryFormat telemetryFormatForProcType(int procType);

// ProcType 0: kind character and two eight-character frequencies.
TelemetryOutput parseFrequencyTelemetry(const QByteArray &delivery, TelemetryState &state,
                                        const TelemetryContext &context);
// ProcType 1: "T1 " and "H1 " fields, each ended by a zero byte.
TelemetryOutput parseTaggedTelemetry(const QByteArray &delivery, TelemetryState &state,
                                     const TelemetryContext &context);
// ProcType 2: "T1 <number>" and "H1 <number>" tokens in a byte stream; the
// state and partial tokens carry over to the next delivery.
TelemetryOutput parseTokenTelemetry(const QByteArray &delivery, TelemetryState &state,
                                    const TelemetryContext &context);
// Dispatch by ProcType.
TelemetryOutput parseTelemetry(int procType, const QByteArray &delivery, TelemetryState &state,
                               const TelemetryContext &context);

// Longest number text the token-stream parser collects; a longer run of digits
// is no temperature or humidity and is dropped.
constexpr int kMaxTelemetryTokenLength = 32;
