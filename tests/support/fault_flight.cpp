#include "fault_flight.h"

#include "app/event_log.h"
#include "modal_answer.h"
#include "net/client.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTcpSocket>

#include <unistd.h>

namespace {
// Beam deflection -30', elevation 40°, mechanical azimuth 90°.
const QByteArray kAngleReport = "  -30  600 54001680.00 0.12-0.05 1.851";
const QByteArray kTestZond = "<Zond A=\"1.2\" B=\"2.3\" C=\"3.4\" R1=\"4.5\" R2=\"5.6\" K=\"6.7\" N=\"7.8\" M=\"8.9\"/>";
// About -10 °C and 56 % for the frequencies sent below.
const QByteArray kZond = "<Zond A=\"1\" B=\"3500\" C=\"0\" R1=\"1\" R2=\"0\" K=\"50\" N=\"0.01\" M=\"0\"/>";
} // namespace

FaultFlight::FaultFlight()
{
    connect(&m_angleTimer, &QTimer::timeout, this, [this] { sendAngle(); });
    connect(&m_rangeTimer, &QTimer::timeout, this, [this] { sendRange(); });
    connect(&m_telemetryTimer, &QTimer::timeout, this, [this] { sendTelemetry(); });
    m_angleTimer.setTimerType(Qt::PreciseTimer);
    m_rangeTimer.setTimerType(Qt::PreciseTimer);
}

FaultFlight::~FaultFlight()
{
    stopFeeding();
    w.reset();
}

FakeService &FaultFlight::service(Service s)
{
    switch (s) {
    case Angle: return angle;
    case Range: return range;
    case Drive: return drive;
    case Telemetry: break;
    }
    return telemetry;
}

Client *FaultFlight::client(Service s) const
{
    if (!w)
        return nullptr;
    switch (s) {
    case Angle: return w->angleClient;
    case Range: return w->rangeClient;
    case Drive: return w->driveClient;
    case Telemetry: break;
    }
    return w->telemetryClient;
}

const char *FaultFlight::serviceName(Service s)
{
    static const char *const names[] = {"angle", "range", "drive", "telemetry"};
    return names[s];
}

QByteArray FaultFlight::settingsXml(quint16 dataServerPort, const QList<QPair<QByteArray, QByteArray>> &edits)
{
    QByteArray xml = TestStation::defaultSettingsXml();
    xml.replace("nettelemetryPort=\"18080\"", "nettelemetryPort=\"" + QByteArray::number(dataServerPort) + "\"");
    xml.replace(kTestZond, kZond);
    xml.replace("writeCRDWithoutLock=\"0\"", "writeCRDWithoutLock=\"1\"");
    for (const auto &e : edits)
        xml.replace(e.first, e.second);
    return xml;
}

bool FaultFlight::build(const QList<QPair<QByteArray, QByteArray>> &edits, const QString &journalDir)
{
    station.install(settingsXml(dataServer.port(), edits));
    station.resetUserStore();
    startEventLogIn(journalDir.isEmpty() ? station.archiveDir() : journalDir);
    // The window reads the archive directory from the store; the journal may
    // have moved elsewhere.
    QSettings store(QStringLiteral("KVL_METEO"), QStringLiteral("VENTAROM"));
    store.setValue(QStringLiteral("ARCHIVE_PATH"), station.archiveDir());
    store.sync();

    for (int s = 0; s < kServiceCount; ++s)
        if (!service(Service(s)).start()) {
            failure = QStringLiteral("cannot listen on the %1 port").arg(QLatin1String(serviceName(Service(s))));
            return false;
        }

    answerSondeSelection(QStringLiteral("MRZ-3AK"), this);
    w.reset(new Form1);
    w->show();
    connect(w.get(), &Form1::writeCoordSignal, this, [this] { ++m_cycles; });
    if (!waitFor([this] { return linksUp(); }, 10000)) {
        failure = QStringLiteral("the links did not come up");
        return false;
    }
    return true;
}

bool FaultFlight::startServicesOnly()
{
    for (int s = 0; s < kServiceCount; ++s)
        if (!service(Service(s)).start())
            return false;
    startFeeding();
    return true;
}

bool FaultFlight::buttonCentre(const QString &objectName, QPoint &centre, QString &failure)
{
    FaultFlight probe;
    if (!probe.build()) {
        failure = probe.failure;
        return false;
    }
    QAbstractButton *button = probe.w->findChild<QAbstractButton *>(objectName);
    if (!button || !button->isVisible() || !button->isEnabled()) {
        failure = QStringLiteral("no visible, enabled button %1 in the window").arg(objectName);
        return false;
    }
    centre = button->mapTo(probe.w.get(), button->rect().center());
    return true;
}

void FaultFlight::startFeeding()
{
    m_angleTimer.start(50);
    m_rangeTimer.start(100);
    m_telemetryTimer.start(333);
}

void FaultFlight::stopFeeding()
{
    m_angleTimer.stop();
    m_rangeTimer.stop();
    m_telemetryTimer.stop();
}

void FaultFlight::pauseFeeding(Service s, bool paused)
{
    m_paused[s] = paused;
}

bool FaultFlight::launch()
{
    // The designed widgets by their object names (the generated form header
    // belongs to the tests that include it).
    QAbstractButton *lock = w->findChild<QAbstractButton *>(QStringLiteral("LockButton"));
    QAbstractButton *start = w->findChild<QAbstractButton *>(QStringLiteral("startButton"));
    if (!lock || !start)
        return false;
    lock->setChecked(true);
    start->click();
    return w->inFlight;
}

bool FaultFlight::linksUp() const
{
    for (int s = 0; s < kServiceCount; ++s) {
        const Client *c = client(Service(s));
        if (!c || !c->connected || (s != Drive && c->blocked))
            return false;
    }
    return true;
}

void FaultFlight::sendAngle()
{
    if (!m_paused[Angle])
        angle.send(kAngleReport);
}

void FaultFlight::sendRange()
{
    if (m_paused[Range])
        return;
    // A slowly growing range, so that the archive shows which messages came.
    if (range.send(QByteArray::number(m_rangeValue + 1).rightJustified(6, ' ')))
        ++m_rangeValue;
}

void FaultFlight::sendTelemetry()
{
    if (m_paused[Telemetry])
        return;
    static const char kinds[] = {'1', 'H', '2'};
    const int i = m_telemetryIndex;
    // The measured frequency changes every message: the meteo lines never
    // look stuck.
    const QByteArray f1 = QByteArray::number(5966.0 + (i % 500), 'f', 2).rightJustified(8, '0');
    if (telemetry.send(QByteArray(1, kinds[i % 3]) + f1 + "00010.00"))
        ++m_telemetryIndex;
}

QList<double> FaultFlight::coordinateTimes() const
{
    QList<double> times;
    for (const QByteArray &line : fileLines(w->crdFilePath))
        times << line.left(line.indexOf('\t')).toDouble();
    return times;
}

void FaultFlight::run(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

int FaultFlight::countLines(const QByteArray &text, const QByteArray &needle)
{
    int n = 0;
    for (const QByteArray &line : text.split('\n'))
        if (line.contains(needle))
            ++n;
    return n;
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

LoopWatch::LoopWatch(int periodMs)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const qint64 now = m_clock.elapsed();
        m_longest = qMax(m_longest, now - m_last);
        m_last = now;
    });
    m_clock.start();
    m_timer.start(periodMs);
}

void LoopWatch::reset()
{
    m_last = m_clock.elapsed();
    m_longest = 0;
}
