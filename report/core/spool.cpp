#include "spool.h"

#include "config/settings_xml.h"
#include "config/station_records.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <algorithm>

namespace report {

DataServerTarget dataServerFromSettings(const QString &settingsPath)
{
    DataServerTarget t;
    QFile f(settingsPath);
    if (!f.open(QIODevice::ReadOnly))
        return t;
    const QByteArray text = f.readAll();
    // The switch is read here by its attribute; the station keeps it as written.
    const int station = text.indexOf("<Station ");
    const int end = station < 0 ? -1 : text.indexOf('>', station);
    if (end < 0 || !text.mid(station, end - station).contains("reportUploadEnabled=\"1\""))
        return t;
    StationValues values;
    QList<QByteArray> journal;
    settings_xml::read(text, values, QString(), journal);
    t.host = values.nettelemetryServer.trimmed();
    t.port = values.nettelemetryPort > 0 && values.nettelemetryPort <= 65535 ? values.nettelemetryPort : 80;
    return t;
}

QString spoolDirFor(const QString &baseName)
{
    return QFileInfo(baseName + QStringLiteral("x")).absolutePath() + QStringLiteral("/spool");
}

QString stationIndexOf(const QString &baseName)
{
    QFile f(baseName + QStringLiteral("info"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    while (!f.atEnd()) {
        const QByteArray line = f.readLine(4096).trimmed();
        if (line.startsWith("StationSynopticIndex:"))
            return QString::fromUtf8(line.mid(21).trimmed());
    }
    return QString();
}

bool spoolMessage(const QString &spoolDir, const QString &name, const QByteArray &bytes, QString &error)
{
    if (!QDir().mkpath(spoolDir)) {
        error = QStringLiteral("cannot make %1").arg(spoolDir);
        return false;
    }
    QSaveFile f(spoolDir + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        error = QStringLiteral("cannot spool %1: %2").arg(name, f.errorString());
        return false;
    }
    return true;
}

namespace {

// One POST; true when the server answered 200 (stored or already known).
bool post(const DataServerTarget &t, const QString &kind, const QString &name, const QByteArray &body, int timeoutMs,
          QString &reason)
{
    QTcpSocket s;
    s.connectToHost(t.host, quint16(t.port));
    if (!s.waitForConnected(timeoutMs)) {
        reason = s.errorString();
        return false;
    }
    const QByteArray query = "station=" + QUrl::toPercentEncoding(t.stationIndex) + "&kind=" + kind.toLatin1()
                             + "&name=" + QUrl::toPercentEncoding(name);
    QByteArray request = "POST /sonde/message?" + query + " HTTP/1.1\r\nHost: " + t.host.toUtf8() + "\r\n"
                         "User-Agent: telegramm\r\nContent-Type: application/octet-stream\r\n"
                         "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    request += body;
    s.write(request);
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    while (!reply.contains("\r\n") && clock.elapsed() < timeoutMs) {
        if (!s.waitForReadyRead(int(timeoutMs - clock.elapsed())) && s.state() != QAbstractSocket::ConnectedState)
            break;
        reply += s.read(4096);
        if (reply.size() > 4096)
            break;
    }
    const QByteArray status = reply.left(reply.indexOf("\r\n"));
    if (!status.startsWith("HTTP/1.") || status.mid(9, 3) != "200") {
        reason = status.isEmpty() ? QStringLiteral("no answer") : QString::fromLatin1(status.left(80));
        return false;
    }
    return true;
}

} // namespace

int deliverSpool(const QString &spoolDir, const DataServerTarget &target, const QVector<int> &backoffMs, QStringList &notes,
                 int timeoutMs)
{
    QDir dir(spoolDir);
    auto pending = [&] { return dir.entryList({QStringLiteral("*.temp"), QStringLiteral("*.bufr")}, QDir::Files, QDir::Name); };
    if (target.host.isEmpty() || target.stationIndex.isEmpty())
        return pending().size();
    // The whole delivery is bounded: the report's window waits for it, and
    // what is left goes with a later run.
    QElapsedTimer total;
    total.start();
    const qint64 budgetMs = 20000;
    for (int round = 0;; ++round) {
        QString lastReason;
        for (const QString &name : pending()) {
            if (total.elapsed() >= budgetMs)
                break;
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = f.readAll();
            f.close();
            const QString kind = name.endsWith(QLatin1String(".bufr")) ? QStringLiteral("BUFR") : QStringLiteral("TEMP");
            QString reason;
            const int wait = int(std::min<qint64>(timeoutMs, std::max<qint64>(1000, budgetMs - total.elapsed())));
            if (post(target, kind, name, bytes, wait, reason)) {
                QFile::remove(dir.filePath(name));
                notes << QStringLiteral("%1 acknowledged by the data server %2").arg(name, target.host);
            } else {
                lastReason = reason;
                break; // the server is not there: the rest waits for the next round
            }
        }
        const int left = pending().size();
        if (left == 0 || round >= backoffMs.size() || total.elapsed() + backoffMs[round] >= budgetMs) {
            if (left)
                notes << QStringLiteral("%1 message(s) kept in %2 for a later run: %3").arg(left).arg(spoolDir, lastReason);
            return left;
        }
        QThread::msleep(ulong(backoffMs[round]));
    }
}

int sendReportMessages(const QString &baseName, const QString &programDir, QStringList &notes)
{
    DataServerTarget target = dataServerFromSettings(programDir + QStringLiteral("/../settings.xml"));
    if (target.host.isEmpty())
        return 0;
    target.stationIndex = stationIndexOf(baseName);
    const QString spool = spoolDirFor(baseName);
    const QString stem = QFileInfo(baseName).fileName(); // "5.3.2021-14.7."
    for (const char *suffix : {"temp", "bufr"}) {
        QFile f(baseName + QLatin1String(suffix));
        QString error;
        if (!f.open(QIODevice::ReadOnly) || !spoolMessage(spool, stem + QLatin1String(suffix), f.readAll(), error))
            notes << QStringLiteral("not spooled: %1%2 %3").arg(baseName, QLatin1String(suffix), error);
    }
    // What earlier runs left is sent too: 1, 2, 4 and 8 s between rounds.
    return deliverSpool(spool, target, {1000, 2000, 4000, 8000}, notes);
}

} // namespace report
