// WEXA_USES_SERVICE_PORTS: the golden flights. Two short flights of the
// simulator (a standard one and one over the station) were recorded once:
// every message the four services sent, with its time. Each is replayed here
// through fake services on a virtual clock (virtual_clock.h): a fixed wall
// clock in UTC, so that file names and the information file's times are
// fixed, and a monotonic clock that moves only from one recorded message to
// the next, after the station has read the one before and its uploads were
// answered, so that every timer of the station fires at the same point of
// the flight on every run. Every archive file, the event log (its time
// stamps and the temporary station's path filtered) and the upload bodies
// are then compared byte for byte with the files under
// tests/data/golden/<flight>/.
//
//   (no variable)          replay and compare
//   WEXA_GOLDEN_UPDATE=1   replay and write the expected files anew
//   WEXA_GOLDEN_RECORD=1   fly the real simulator again and write new
//                          recordings (then replay with WEXA_GOLDEN_UPDATE=1)
//
// scripts/golden-update does both on purpose and shows the difference.
#include "accelerated_clock.h"
#include "app/event_log.h"
#include "fake_service.h"
#include "flight/request_manager.h"
#include "modal_answer.h"
#include "net/client.h"
#include "net/services.h"
#include "simulated_station.h"
#include "ui_form1.h"
#include "virtual_clock.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHostInfo>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

const bool kRecording = qEnvironmentVariableIsSet("WEXA_GOLDEN_RECORD");
const bool kUpdating = qEnvironmentVariableIsSet("WEXA_GOLDEN_UPDATE");
// Recording flies the simulator in real (accelerated) time; a replay runs on
// the virtual clock from the first instant of the process.
const int kClockRate = kRecording ? e2e::runOnAcceleratedClock(4) : (virtual_clock::start(), 1);

const char *const kGoldenDir = WEXA_GOLDEN_DIR;
const char kRecordingName[] = "recording.z";

// Real milliseconds the replay waits for the station to read one message,
// for its uploads to be answered, for the links to come up.
constexpr qint64 kDeliveryTimeoutMs = 5000;
constexpr qint64 kUploadTimeoutMs = 10000;
constexpr qint64 kLinkTimeoutMs = 10000;
constexpr qint64 kMinuteMs = 60000;

// One recorded message.
struct RecordedMessage
{
    qint64 ms = 0;
    QByteArray channel; // angle, range, drive, telemetry or control
    QByteArray bytes;
};

// Reads the simulator's recording (sim/shell/service_recording.h).
bool parseRecording(const QByteArray &text, QList<RecordedMessage> &out, QString &error)
{
    const QByteArray header = "wexa-sim-recording 1\n";
    if (!text.startsWith(header)) {
        error = QStringLiteral("not a recording of the simulator");
        return false;
    }
    int at = header.size();
    while (at < text.size()) {
        const int end = text.indexOf('\n', at);
        if (end < 0) {
            error = QStringLiteral("recording cut in a header at byte %1").arg(at);
            return false;
        }
        const QList<QByteArray> fields = text.mid(at, end - at).split(' ');
        bool msOk = false, sizeOk = false;
        RecordedMessage m;
        m.ms = fields.value(0).toLongLong(&msOk);
        m.channel = fields.value(1);
        const int size = fields.value(2).toInt(&sizeOk);
        if (fields.size() != 3 || !msOk || !sizeOk || size < 0 || end + 1 + size + 1 > text.size()
            || text.at(end + 1 + size) != '\n') {
            error = QStringLiteral("bad record at byte %1").arg(at);
            return false;
        }
        m.bytes = text.mid(end + 1, size);
        out.append(m);
        at = end + 1 + size + 1;
    }
    return true;
}

struct GoldenFlight
{
    const char *name;
    QStringList simArguments;
    QList<QPair<QByteArray, QByteArray>> settingsEdits;
};

QList<GoldenFlight> goldenFlights()
{
    return {
        // Three quarters of a minute of standard flight in the jet-stream profile.
        {"standard", {QStringLiteral("--seed"), QStringLiteral("7")}, {}},
        // Out along the launch bearing from 400 m, back from 200 m up, and
        // over the antenna about a minute after the launch.
        {"passage",
         {QStringLiteral("--scenario"), QStringLiteral("over-station"), QStringLiteral("--turn-back"),
          QStringLiteral("200"), QStringLiteral("--ascent-rate"), QStringLiteral("10"), QStringLiteral("--seed"),
          QStringLiteral("3")},
         {{"distance=\"150\"", "distance=\"400\""}}},
    };
}

QString flightDir(const char *name)
{
    return QString::fromUtf8(kGoldenDir) + QLatin1Char('/') + QLatin1String(name);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Spins the event loop until `condition` holds, on the real clock: the
// virtual one stands still while the replay waits.
template <typename Condition>
bool waitReally(Condition condition, qint64 timeoutMs)
{
    const qint64 deadline = virtual_clock::realMs() + timeoutMs;
    while (!condition()) {
        if (virtual_clock::realMs() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// Lets everything that is due now run: posted events and the timers that
// expired on the last step of the clock.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Answers the start-up sonde type selection as soon as it is shown, without
// a timer: on the virtual clock no timer fires before the replay moves it.
class SelectionOnShow : public QObject
{
public:
    explicit SelectionOnShow(const QString &sondeName) : m_sondeName(sondeName) { qApp->installEventFilter(this); }
    ~SelectionOnShow() override { qApp->removeEventFilter(this); }
    bool answered = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !answered && watched->objectName() == QLatin1String("Form2")) {
            QPointer<QWidget> modal = qobject_cast<QWidget *>(watched);
            QMetaObject::invokeMethod(
                this, [this, modal] { answered = modal && answerSondeSelectionDialog(modal, m_sondeName); },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QString m_sondeName;
};

// The event log with what differs from run to run made fixed: the time
// stamps, and the temporary station's folder.
QByteArray filteredEventLog(QByteArray log, const QString &stationPath)
{
    log.replace(stationPath.toUtf8(), "<station>");
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d\\.\\d\\d:\\d\\d:\\d\\d:\\t"),
                                          QRegularExpression::MultilineOption);
    return QString::fromUtf8(log).replace(stamp, QStringLiteral("<time>:\t")).toUtf8();
}

// The line-wise difference of two texts, for the failure message: the
// first lines that differ with a little context.
QString showDifference(const QString &name, const QByteArray &expected, const QByteArray &actual)
{
    const QList<QByteArray> e = expected.split('\n');
    const QList<QByteArray> a = actual.split('\n');
    int first = 0;
    while (first < e.size() && first < a.size() && e[first] == a[first])
        ++first;
    int column = 0;
    const QByteArray el = e.value(first), al = a.value(first);
    while (column < el.size() && column < al.size() && el[column] == al[column])
        ++column;
    QString text = QStringLiteral("%1 differs from line %2, column %3 (expected %4 bytes, got %5):\n")
                       .arg(name)
                       .arg(first + 1)
                       .arg(column + 1)
                       .arg(expected.size())
                       .arg(actual.size());
    // Long lines (an upload body is one) are shown around the difference.
    const int from = column > 60 ? column - 40 : 0;
    auto shown = [from](const QByteArray &line) {
        return QString::fromUtf8(line.mid(from, 120)) + (line.size() > from + 120 ? QStringLiteral("...") : QString());
    };
    for (int i = qMax(0, first - 2); i < first; ++i)
        text += QStringLiteral("    %1\n").arg(shown(e[i]));
    for (int i = first; i < qMin(e.size(), first + 3); ++i)
        text += QStringLiteral("  - %1\n").arg(shown(e[i]));
    for (int i = first; i < qMin(a.size(), first + 3); ++i)
        text += QStringLiteral("  + %1\n").arg(shown(a[i]));
    return text;
}

// Every file of `dir` (recursively) by its path relative to `dir`.
QMap<QString, QByteArray> filesUnder(const QString &dir, const QStringList &skip = {})
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(dir).relativeFilePath(path);
        if (!skip.contains(relative))
            files.insert(relative, readFile(path));
    }
    return files;
}

} // namespace

class TestFlightGolden : public QObject
{
    Q_OBJECT

private slots:
    void flight_data()
    {
        QTest::addColumn<int>("index");
        const QList<GoldenFlight> flights = goldenFlights();
        for (int i = 0; i < flights.size(); ++i)
            QTest::newRow(flights[i].name) << i;
    }

    void flight()
    {
        QFETCH(int, index);
        const GoldenFlight flight = goldenFlights().at(index);
        if (kRecording)
            record(flight);
        else
            replay(flight);
    }

private:
    // Flies the simulator with the real station in this process and keeps
    // what the services sent.
    void record(const GoldenFlight &flight)
    {
        qInfo("recording the %s flight on a clock %d times the wall clock's rate", flight.name, kClockRate);
        SimulatedStation s;
        const QString plain = s.station.filePath(QStringLiteral("recording"));
        QVERIFY2(s.build(s.settings(flight.settingsEdits),
                         flight.simArguments + QStringList{QStringLiteral("--record"), plain}),
                 qPrintable(s.failure));
        Ui::Form1 *ui = s.w->ui;
        ui->LockButton->setChecked(true);
        QVERIFY2(s.waitFor([&] { return s.sim.status().value("tracking") == "1"; }, 10000),
                 "the simulator's lock never found the sonde");
        QVERIFY2(s.launch() >= 0, "no launch");
        if (QByteArray(flight.name) == "passage") {
            QVERIFY2(s.waitFor([&] { return s.w->trackingMode == 3; }, 300000), "no passage over the station");
            QVERIFY2(s.waitFor([&] { return s.w->trackingMode == 1; }, 120000), "the passage did not end");
            QVERIFY2(s.waitFor([&] { return ui->LockButton->isChecked() && !s.w->overstHold; }, 20000),
                     "tracking did not resume after the passage");
            const qint32 resumed = s.w->flightTime.elapsedMs();
            QVERIFY2(s.waitFor([&] { return s.w->flightTime.elapsedMs() > resumed + 10000; }, 60000),
                     "the flight clock stopped");
        } else {
            QVERIFY2(s.waitFor([&] { return s.w->flightTime.elapsedMs() > 45000; }, 120000),
                     "the flight clock stopped");
        }
        QVERIFY2(s.sim.stop(), "the simulator did not stop cleanly");
        const QByteArray text = readFile(plain);
        QList<RecordedMessage> messages;
        QString error;
        QVERIFY2(parseRecording(text, messages, error), qPrintable(error));
        QVERIFY2(writeFile(flightDir(flight.name) + QLatin1Char('/') + QLatin1String(kRecordingName),
                           qCompress(text, 9)),
                 "cannot write the recording");
        qInfo("%s: %lld messages over %lld ms", flight.name, static_cast<long long>(messages.size()),
              static_cast<long long>(messages.isEmpty() ? 0 : messages.last().ms));
    }

    void replay(const GoldenFlight &flight)
    {
        QVERIFY2(virtual_clock::running(), "the replay needs the virtual clock");
        const QString dir = flightDir(flight.name);
        QList<RecordedMessage> messages;
        QString error;
        const QByteArray compressed = readFile(dir + QLatin1Char('/') + QLatin1String(kRecordingName));
        QVERIFY2(!compressed.isEmpty(), qPrintable(QStringLiteral("no recording in %1").arg(dir)));
        QVERIFY2(parseRecording(qUncompress(compressed), messages, error), qPrintable(error));
        QVERIFY2(!messages.isEmpty(), "an empty recording");
        // Each flight starts on a whole minute of the monotonic clock at the
        // same wall-clock moment, whether it runs alone or after the other.
        const qint64 offset = (virtual_clock::nowMs() + kMinuteMs - 1) / kMinuteMs * kMinuteMs;
        virtual_clock::advanceTo(offset);
        virtual_clock::restartWallClock();

        SimulatedStation s; // its installation and data server; no simulator
        QMap<QString, QByteArray> actual;
        fly(s, flight, messages, offset, actual);
        if (QTest::currentTestFailed())
            return;

        const QMap<QString, QByteArray> expected = filesUnder(dir, {QLatin1String(kRecordingName)});
        if (kUpdating) {
            for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                QFile::remove(dir + QLatin1Char('/') + it.key());
            for (auto it = actual.cbegin(); it != actual.cend(); ++it)
                QVERIFY2(writeFile(dir + QLatin1Char('/') + it.key(), it.value()), qPrintable(it.key()));
            qInfo("%s: %lld expected files written", flight.name, static_cast<long long>(actual.size()));
            return;
        }
        QString differences;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            if (!actual.contains(it.key()))
                differences += QStringLiteral("%1 was not written\n").arg(it.key());
            else if (actual.value(it.key()) != it.value())
                differences += showDifference(it.key(), it.value(), actual.value(it.key()));
        }
        for (auto it = actual.cbegin(); it != actual.cend(); ++it)
            if (!expected.contains(it.key()))
                differences += QStringLiteral("%1 is new (%2 bytes)\n").arg(it.key()).arg(it.value().size());
        QVERIFY2(differences.isEmpty(),
                 qPrintable(QStringLiteral("the %1 flight differs from tests/data/golden/%1 "
                                           "(scripts/golden-update rebuilds it on purpose):\n%2")
                                .arg(QLatin1String(flight.name), differences)));
    }

    void fly(SimulatedStation &s, const GoldenFlight &flight, const QList<RecordedMessage> &messages, qint64 offset,
             QMap<QString, QByteArray> &outputs)
    {
        // The installation the recording was made with.
        QVERIFY2(s.install(s.settings(flight.settingsEdits)), qPrintable(s.failure));

        FakeService angle(services::port(services::Link::Angle)), range(services::port(services::Link::Range)),
            drive(services::port(services::Link::Drive)), telemetry(services::port(services::Link::Telemetry));
        for (FakeService *service : {&angle, &range, &drive, &telemetry})
            QVERIFY2(service->start(), qPrintable(QStringLiteral("port %1 is taken").arg(service->port())));

        {
            SelectionOnShow selection(QStringLiteral("MRZ-3AK"));
            s.w.reset(new Form1);
            QVERIFY2(selection.answered, "the sonde type selection was not shown");
        }
        Form1 *w = s.w.get();
        w->show();
        // The links dial at their first reconnection tick (a coarse timer:
        // within 5 % of its interval); the recording starts when they are up.
        // "localhost" is looked up in a thread of its own, and the four
        // answers would come back in any order (and with them the links'
        // "Connected" lines); from the lookup cache they come in the order
        // asked.
        QVERIFY2(!QHostInfo::fromName(QStringLiteral("localhost")).addresses().isEmpty(), "no localhost");
        const qint64 dialled = offset + Client::kReconnectIntervalMs + Client::kReconnectIntervalMs / 20;
        virtual_clock::advanceTo(dialled);
        settle();
        QVERIFY2(waitReally(
                     [&] {
                         return angle.hasConnection() && range.hasConnection() && drive.hasConnection()
                                && telemetry.hasConnection() && w->angleClient->isConnected()
                                && w->rangeClient->isConnected() && w->driveClient->isConnected()
                                && w->telemetryClient->isConnected();
                     },
                     kLinkTimeoutMs),
                 "the four links did not come up");
        settle();

        quint64 outcomes = 0;
        QVERIFY2(w->uploader, "no uploader");
        connect(w->uploader, &RequestManager::uploadSucceeded, this, [&outcomes] { ++outcomes; }, Qt::QueuedConnection);
        connect(w->uploader, &RequestManager::uploadFailed, this, [&outcomes] { ++outcomes; }, Qt::QueuedConnection);
        connect(w->uploader, &RequestManager::uploadReplaced, this, [&outcomes] { ++outcomes; }, Qt::QueuedConnection);

        w->ui->LockButton->setChecked(true);
        settle();

        const QHash<QByteArray, QPair<FakeService *, Client *>> links = {
            {"angle", {&angle, w->angleClient}},
            {"range", {&range, w->rangeClient}},
            {"drive", {&drive, w->driveClient}},
            {"telemetry", {&telemetry, w->telemetryClient}},
        };
        for (const RecordedMessage &m : messages) {
            virtual_clock::advanceTo(dialled + m.ms - messages.first().ms);
            settle();
            if (m.channel == "control") {
                if (m.bytes == "launch") {
                    QAbstractButton *start = w->ui->startButton;
                    QVERIFY2(start->isEnabled(), "the start button is not enabled at the launch");
                    start->click();
                }
            } else {
                QVERIFY2(links.contains(m.channel), m.channel.constData());
                FakeService *service = links.value(m.channel).first;
                Client *link = links.value(m.channel).second;
                const quint64 before = link->deliveryCount();
                QVERIFY2(service->send(m.bytes), qPrintable(QStringLiteral("the %1 link is down at %2 ms")
                                                                  .arg(QString::fromLatin1(m.channel))
                                                                  .arg(m.ms)));
                QVERIFY2(waitReally([&] { return link->deliveryCount() > before; }, kDeliveryTimeoutMs),
                         qPrintable(QStringLiteral("the station did not read the %1 message of %2 ms")
                                        .arg(QString::fromLatin1(m.channel))
                                        .arg(m.ms)));
                QVERIFY2(link->deliveryCount() == before + 1,
                         qPrintable(QStringLiteral("the %1 message of %2 ms came in pieces")
                                        .arg(QString::fromLatin1(m.channel))
                                        .arg(m.ms)));
            }
            settle();
            QVERIFY2(waitReally([&] { return outcomes == w->uploader->preparedCount(); }, kUploadTimeoutMs),
                     qPrintable(QStringLiteral("uploads unanswered after the message of %1 ms").arg(m.ms)));
        }
        QVERIFY2(waitReally([&] { return outcomes == w->uploader->preparedCount(); }, kUploadTimeoutMs),
                 "uploads unanswered at the end");

        // Outputs: the archive folder with the event log, and the uploads.
        const QString archive = s.station.filePath(QStringLiteral("archive"));
        const QString logPath = QString::fromUtf8(EventLog::instance()->logPath());
        const QMap<QString, QByteArray> files = filesUnder(archive);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const bool isLog = QFileInfo(archive + QLatin1Char('/') + it.key()) == QFileInfo(logPath);
            outputs.insert(QStringLiteral("archive/") + it.key(),
                           isLog ? filteredEventLog(it.value(), s.station.path()) : it.value());
        }
        QVERIFY2(outputs.size() > 1, "no archive files");
        uploadOutputs(s, outputs);
    }

    // Every upload carries the whole text so far: the last body of each
    // address is kept byte for byte, and each earlier body must be the same
    // form with a shorter text that the last one continues.
    void uploadOutputs(SimulatedStation &s, QMap<QString, QByteArray> &outputs)
    {
        using Receiver = decltype(s.dataServer);
        QMap<QByteArray, QList<QByteArray>> bodies;
        for (const auto &u : s.dataServer.uploads)
            bodies[u.path].append(u.body);
        QByteArray summary;
        for (auto it = bodies.begin(); it != bodies.end(); ++it) {
            QList<QByteArray> &list = it.value();
            std::stable_sort(list.begin(), list.end(), [](const QByteArray &a, const QByteArray &b) {
                return Receiver::formValue(a, "content").size() < Receiver::formValue(b, "content").size();
            });
            const QByteArray last = list.last();
            const QByteArray lastContent = Receiver::formValue(last, "content");
            QByteArray lastForm = last;
            for (const QByteArray &body : list) {
                const QByteArray content = Receiver::formValue(body, "content");
                QVERIFY2(lastContent.startsWith(content) && (content.isEmpty() || content.endsWith('\n')),
                         qPrintable(QStringLiteral("an upload to %1 is not a start of the last one's text")
                                        .arg(QString::fromLatin1(it.key()))));
                QByteArray fields;
                for (const QByteArray &pair : body.split('&'))
                    if (!pair.startsWith("content="))
                        fields += pair + '&';
                QByteArray lastFields;
                for (const QByteArray &pair : last.split('&'))
                    if (!pair.startsWith("content="))
                        lastFields += pair + '&';
                QCOMPARE(fields, lastFields);
            }
            QString name = QString::fromLatin1(it.key());
            name.replace(QLatin1Char('/'), QLatin1Char('_'));
            outputs.insert(QStringLiteral("uploads/") + name + QStringLiteral(".body"), last);
            summary += it.key() + ' ' + QByteArray::number(list.size()) + '\n';
        }
        outputs.insert(QStringLiteral("uploads/count.txt"), summary);
    }
};

WEXA_TEST_MAIN(TestFlightGolden)
#include "tst_flight_golden.moc"
