#include "app/health_rules.h"

namespace {

constexpr double kRateShare = 0.5; // below half the expected rate: yellow

HealthRow linkRow(const LinkHealth &l)
{
    HealthRow row;
    row.name = l.name;
    const QString age = l.ageMs < 0 ? QStringLiteral("сообщений не было")
                                    : QStringLiteral("последнее %1 назад").arg(durationText(l.ageMs));
    const QString rate = l.expectedRate > 0
                             ? QStringLiteral("%1 в с (ожидается %2)").arg(l.rate, 0, 'f', 1).arg(l.expectedRate, 0, 'f', 0)
                             : QString();
    row.detail = rate.isEmpty() ? age : age + QStringLiteral(", ") + rate;
    if (!l.connected) {
        row.state = QStringLiteral("нет связи");
        row.level = HealthLevel::Red;
    } else if (!l.verified) {
        row.state = QStringLiteral("файл службы не проверен");
        row.level = HealthLevel::Red;
    } else if (l.expectedRate <= 0) {
        row.state = QStringLiteral("связь есть");
        row.detail = QStringLiteral("служба только принимает команды");
    } else if (l.ageMs < 0 || l.ageMs > l.redAfterMs) {
        row.state = QStringLiteral("молчит");
        row.level = HealthLevel::Red;
    } else if (l.ageMs > l.yellowAfterMs || l.rate < kRateShare * l.expectedRate) {
        row.state = QStringLiteral("с перебоями");
        row.level = HealthLevel::Yellow;
    } else {
        row.state = QStringLiteral("в норме");
    }
    return row;
}

bool silentFor(const LinkHealth &l, qint64 ms)
{
    return !l.connected || l.ageMs < 0 || l.ageMs > ms;
}

} // namespace

QString durationText(qint64 ms)
{
    const qint64 seconds = ms < 0 ? 0 : ms / 1000;
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

QString bytesText(qint64 bytes)
{
    constexpr double kMiB = 1024.0 * 1024.0;
    if (bytes >= 1024LL * 1024 * 1024)
        return QStringLiteral("%1 ГБ").arg(bytes / (kMiB * 1024.0), 0, 'f', 1);
    return QStringLiteral("%1 МБ").arg(bytes / kMiB, 0, 'f', 1);
}

QList<HealthRow> healthRows(const HealthSnapshot &s)
{
    QList<HealthRow> rows;
    for (const LinkHealth *l : {&s.angle, &s.range, &s.drive, &s.telemetry}) {
        HealthRow row = linkRow(*l);
        // Deliveries arrive but none is used: as bad as a silent service.
        if (l == &s.range && s.rangeNotHandled > 0 && row.level != HealthLevel::Red) {
            row.state = QStringLiteral("сообщения не разбираются");
            row.detail += QStringLiteral(", слишком длинных подряд: %1").arg(s.rangeNotHandled);
            row.level = HealthLevel::Red;
        }
        rows.append(row);
    }

    HealthRow decoder;
    decoder.name = QStringLiteral("Декодер телеметрии");
    if (!s.decoderConfigured) {
        decoder.state = QStringLiteral("не запущен");
        decoder.detail = QStringLiteral("тип радиозонда не выбран");
        decoder.level = HealthLevel::Yellow;
    } else if (!s.decoderRunning) {
        decoder.state = QStringLiteral("не работает");
        decoder.level = HealthLevel::Red;
    } else {
        decoder.state = QStringLiteral("работает");
        decoder.detail = QStringLiteral("запущен %1 назад").arg(durationText(s.decoderAgeMs));
    }
    rows.append(decoder);

    HealthRow upload;
    upload.name = QStringLiteral("Передача данных");
    if (!s.uploadsEnabled) {
        upload.state = QStringLiteral("выключена");
    } else {
        upload.detail = s.uploadSuccessAgeMs < 0
                            ? QStringLiteral("успешной передачи ещё не было")
                            : QStringLiteral("последняя успешная %1 назад").arg(durationText(s.uploadSuccessAgeMs));
        if (s.uploadFailuresInRow == 0) {
            upload.state = QStringLiteral("в норме");
        } else {
            upload.detail += QStringLiteral(", неудач подряд: %1").arg(s.uploadFailuresInRow);
            const bool long_ = s.uploadFailingMs >= kUploadsFailingAlarmMs;
            upload.state = long_ ? QStringLiteral("не проходит") : QStringLiteral("с ошибками");
            upload.level = long_ ? HealthLevel::Red : HealthLevel::Yellow;
        }
    }
    rows.append(upload);

    HealthRow archive;
    archive.name = QStringLiteral("Архив");
    archive.detail = (s.archiveWriteAgeMs < 0 ? QStringLiteral("строк ещё не было")
                                              : QStringLiteral("последняя строка %1 назад").arg(durationText(s.archiveWriteAgeMs)))
                     + QStringLiteral(", свободно %1, потеряно строк: %2")
                           .arg(s.freeBytes < 0 ? QStringLiteral("?") : bytesText(s.freeBytes))
                           .arg(s.linesLost);
    if (s.archiveHeld > 0)
        archive.detail += QStringLiteral(", ждут записи: %1").arg(s.archiveHeld);
    if (!s.archiveProblem.isEmpty()) {
        archive.state = QStringLiteral("нет записи");
        archive.detail = s.archiveProblem;
        archive.level = HealthLevel::Red;
    } else if (s.archiveFailing || (s.freeBytes >= 0 && s.freeBytes < kThreeHourFlightBytes)) {
        archive.state = s.archiveFailing ? QStringLiteral("строки не пишутся") : QStringLiteral("мало места");
        archive.level = HealthLevel::Red;
    } else if (s.linesLost > 0 || s.freeBytes < 0 || s.freeBytes < 2 * kThreeHourFlightBytes) {
        archive.state = s.linesLost > 0 ? QStringLiteral("были потери") : QStringLiteral("места впритык");
        archive.level = HealthLevel::Yellow;
    } else {
        archive.state = QStringLiteral("в норме");
    }
    rows.append(archive);

    HealthRow journal;
    journal.name = QStringLiteral("Журнал");
    journal.detail = QStringLiteral("пропущено повторов: %1").arg(s.journalSuppressed);
    journal.state = s.journalSuppressed > 0 ? QStringLiteral("есть повторы") : QStringLiteral("в норме");
    journal.level = s.journalSuppressed > 0 ? HealthLevel::Yellow : HealthLevel::Green;
    if (!s.journalProblem.isEmpty()) {
        journal.state = QStringLiteral("не пишется");
        journal.detail = s.journalProblem;
        journal.level = HealthLevel::Red;
    }
    rows.append(journal);
    return rows;
}

QList<HealthAlarm> activeAlarms(const HealthSnapshot &s)
{
    QList<HealthAlarm> alarms;
    if (s.inFlight && silentFor(s.telemetry, kTelemetryLostAlarmMs))
        alarms.append(HealthAlarm::TelemetryLost);
    if (s.inFlight && silentFor(s.angle, kServiceSilentAlarmMs))
        alarms.append(HealthAlarm::AngleSilent);
    if (s.inFlight && silentFor(s.range, kServiceSilentAlarmMs))
        alarms.append(HealthAlarm::RangeSilent);
    if (s.freeBytes >= 0 && s.freeBytes < kThreeHourFlightBytes)
        alarms.append(HealthAlarm::DiskSpaceLow);
    if (s.uploadsEnabled && s.uploadFailuresInRow > 0 && s.uploadFailingMs >= kUploadsFailingAlarmMs)
        alarms.append(HealthAlarm::UploadsFailing);
    return alarms;
}

QString alarmText(HealthAlarm alarm)
{
    switch (alarm) {
    case HealthAlarm::TelemetryLost:
        return QStringLiteral("Нет телеметрии более 30 с");
    case HealthAlarm::AngleSilent:
        return QStringLiteral("Служба углов молчит");
    case HealthAlarm::RangeSilent:
        return QStringLiteral("Служба дальности молчит");
    case HealthAlarm::DiskSpaceLow:
        return QStringLiteral("Мало места на диске архива для трёхчасового выпуска");
    case HealthAlarm::UploadsFailing:
        return QStringLiteral("Передача данных не проходит более 5 минут");
    }
    return QString();
}

QByteArray alarmJournalName(HealthAlarm alarm)
{
    switch (alarm) {
    case HealthAlarm::TelemetryLost:
        return "telemetry lost for more than 30 s";
    case HealthAlarm::AngleSilent:
        return "angle service silent";
    case HealthAlarm::RangeSilent:
        return "range service silent";
    case HealthAlarm::DiskSpaceLow:
        return "free space below a three-hour flight";
    case HealthAlarm::UploadsFailing:
        return "uploads failing for more than 5 minutes";
    }
    return QByteArray();
}

QList<HealthAlarm> AlarmLatch::update(const QList<HealthAlarm> &active)
{
    QList<HealthAlarm> raised;
    for (HealthAlarm a : active) {
        if (!m_active.contains(a) && !m_pending.contains(a)) {
            raised.append(a);
            m_pending.append(a);
        }
    }
    m_active = active;
    return raised;
}

QList<HealthAlarm> AlarmLatch::acknowledge()
{
    const QList<HealthAlarm> acknowledged = m_pending;
    m_pending.clear();
    return acknowledged;
}
