// The simulator as the station meets it: the real program on the service
// ports (WEXA_USES_SERVICE_PORTS), one connection per service.

#include <csignal>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QtTest>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {

const char kSettings[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Config>\n"
    " <Station index=\"26063\" latitude=\"59.97\" longitude=\"30.30\" altitude=\"4\" north=\"0\" vangleshift=\"0\"/>\n"
    " <StartPoint azimuth=\"120\" elevation=\"2\" distance=\"150\"/>\n"
    " <Meteo temperature=\"-5.2\" pressure=\"1012.3\" humidity=\"81\" windspeed=\"3\" winddirection=\"270\"/>\n"
    " <Zond A=\"0.02\" B=\"3400\" C=\"0\" R1=\"10\" R2=\"0\" K=\"-10\" N=\"20\" M=\"0\"/>\n"
    "</Config>\n";

// The coefficient message the station sends for the Zond line above.
const char kCoefficients[] = "40.024340010210103-10220100\n";

double temperatureFrom(const QByteArray &m)
{
    float f1 = m.mid(1, 8).toFloat(), f2 = m.mid(9, 8).toFloat();
    float r = ((10.0f / f2) * f1) - 0.0f;
    return r <= 0 ? 0 : 3400.0f / (std::log(1000.0) + std::log(r / 0.02f)) - 0.0 - 273.15;
}

int field(const QByteArray &report, int from, int width)
{
    return report.mid(from, width).trimmed().toInt();
}

bool wellFormedReport(const QByteArray &r)
{
    if (r.size() < 39 || r.at(38) != '\n')
        return false;
    bool ok = true;
    for (auto [from, width] : {std::pair{0, 5}, {5, 5}, {10, 5}}) {
        r.mid(from, width).trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    for (auto [from, width] : {std::pair{15, 7}, {22, 5}, {27, 5}, {32, 5}}) {
        r.mid(from, width).trimmed().toDouble(&ok);
        if (!ok)
            return false;
    }
    return r.at(37) == '0' || r.at(37) == '1';
}

// The ports are fixed within a network namespace: a station test of another
// build tree in the same namespace may hold them, and CTest's own resource
// lock does not reach across trees. The lock is named after the namespace,
// as the station's test support names it. Held until the process ends.
void holdServicePorts()
{
    QByteArray path = "/tmp/wexa-service-ports.lock";
    char ns[64] = {};
    const ssize_t n = ::readlink("/proc/self/ns/net", ns, sizeof ns - 1);
    QByteArray id;
    for (ssize_t i = 0; i < n; ++i)
        if (ns[i] >= '0' && ns[i] <= '9')
            id += ns[i];
    if (!id.isEmpty())
        path = "/tmp/wexa-service-ports." + id + ".lock";
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0666);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return;
    std::fprintf(stderr, "waiting for the service ports (another test holds them)\n");
    ::flock(fd, LOCK_EX);
}

} // namespace

class TestSimService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { holdServicePorts(); }
    void init();
    void cleanup();
    void servicesSpeakTheStationFormats();
    void telemetryFormats_data();
    void telemetryFormats();
    void newConnectionReplacesOld();
    void stopsCleanlyWithTruthLog_data();
    void stopsCleanlyWithTruthLog();
    void recordsWhatItSends();
    void badOptionsAreRefused_data();
    void badOptionsAreRefused();

private:
    bool startSim(const QStringList &extra = {});
    QByteArray control(const QByteArray &command);
    QByteArray latestAngleReport(QTcpSocket &socket);

    QTemporaryDir dir_;
    QProcess sim_;
};

void TestSimService::init()
{
    QVERIFY(dir_.isValid());
    QFile settings(dir_.filePath("settings.xml"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(kSettings);
}

void TestSimService::cleanup()
{
    if (sim_.state() != QProcess::NotRunning) {
        sim_.kill();
        sim_.waitForFinished(5000);
    }
}

bool TestSimService::startSim(const QStringList &extra)
{
    QString binary = qEnvironmentVariable("WEXA_SIM_BINARY");
    if (binary.isEmpty())
        return false;
    sim_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim_.start(binary, QStringList{"--settings", dir_.filePath("settings.xml"), "--seed", "5"} + extra);
    if (!sim_.waitForStarted(5000))
        return false;
    // Ready once the control port answers.
    for (int i = 0; i < 100; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, 4250);
        if (probe.waitForConnected(100))
            return true;
        if (sim_.state() == QProcess::NotRunning)
            return false;
        QTest::qWait(50);
    }
    return false;
}

QByteArray TestSimService::control(const QByteArray &command)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, 4250);
    if (!socket.waitForConnected(2000))
        return {};
    socket.write(command + '\n');
    for (int i = 0; i < 50 && !socket.canReadLine(); ++i)
        socket.waitForReadyRead(100);
    return socket.readLine();
}

QByteArray TestSimService::latestAngleReport(QTcpSocket &socket)
{
    QByteArray data;
    for (int i = 0; i < 40 && data.size() < 39; ++i) {
        socket.waitForReadyRead(100);
        data += socket.readAll();
    }
    int last = data.lastIndexOf('\n', data.size() - 2);
    return data.mid(last + 1);
}

void TestSimService::servicesSpeakTheStationFormats()
{
    QVERIFY(startSim());

    QTcpSocket angle, range, drive, telemetry;
    angle.connectToHost("localhost", 4243);
    range.connectToHost("localhost", 30000);
    drive.connectToHost("localhost", 4244);
    telemetry.connectToHost("localhost", 5050);
    for (QTcpSocket *s : {&angle, &range, &drive, &telemetry})
        QVERIFY(s->waitForConnected(3000));

    // Angle reports: 38 characters, every field where the station looks.
    QByteArray report = latestAngleReport(angle);
    QVERIFY2(wellFormedReport(report), report.constData());
    QCOMPARE(field(report, 10, 5), 120 * 60); // the antenna starts at the launch point
    QCOMPARE(report.mid(15, 7), QByteArray("1680.00"));

    // Range: the window command, then whole 1606-byte messages.
    range.write("0 1400  60\n");
    QByteArray rangeData;
    QTRY_VERIFY_WITH_TIMEOUT((rangeData += range.readAll()).size() >= 1606, 3000);
    int metres = rangeData.left(6).toInt();
    QVERIFY2(std::abs(metres - 150) < 30, rangeData.left(6).constData());

    // Telemetry: after the coefficient message the temperature frequencies
    // convert back to the surface temperature.
    telemetry.write(kCoefficients);
    QByteArray tlm;
    QTRY_VERIFY_WITH_TIMEOUT((tlm += telemetry.readAll()).contains("\n1") || tlm.contains("\n2"), 4000);
    int start = tlm.indexOf("\n1") >= 0 ? tlm.indexOf("\n1") + 1 : tlm.indexOf("\n2") + 1;
    QByteArray message = tlm.mid(start, 17);
    QCOMPARE(message.size(), 17);
    QVERIFY2(std::fabs(temperatureFrom(message) - (-5.2)) < 0.3, message.constData());
    QVERIFY(control("status").contains("coefficients=1"));

    // A drive letter (as the station sends it: letter and two line feeds)
    // turns the reported azimuth.
    int before = field(latestAngleReport(angle), 10, 5);
    drive.write("r\n\n");
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(field(latestAngleReport(angle), 10, 5) - before) >= 60, 5000);
    drive.write("s\n\n");

    // The control port launches the sonde.
    QVERIFY(control("status").contains("phase=waiting"));
    QCOMPARE(control("launch"), QByteArray("ok\n"));
    QVERIFY(control("status").contains("phase=ascent"));
    QVERIFY(control("bogus").startsWith("error"));
    QCOMPARE(control("quit"), QByteArray("bye\n"));
    QVERIFY(sim_.waitForFinished(5000));
    QCOMPARE(sim_.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim_.exitCode(), 0);
}

void TestSimService::telemetryFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("head");
    QTest::newRow("tagged text") << "1" << QByteArray("T1 -5.");
    QTest::newRow("token stream") << "2" << QByteArray("T1 -5.");
}

void TestSimService::telemetryFormats()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, head);
    QVERIFY(startSim({"--tlm-format", format, "--tlm-period", "0.2"}));
    QTcpSocket telemetry;
    telemetry.connectToHost("localhost", 5050);
    QVERIFY(telemetry.waitForConnected(3000));
    QByteArray data;
    QTRY_VERIFY_WITH_TIMEOUT((data += telemetry.readAll()).contains("H1 "), 3000);
    QVERIFY2(data.startsWith(head), data.constData());
    if (format == "1")
        QVERIFY(data.contains(QByteArray(" \0H1 ", 5)));
}

void TestSimService::newConnectionReplacesOld()
{
    QVERIFY(startSim());
    QTcpSocket first, second;
    first.connectToHost("localhost", 4243);
    QVERIFY(first.waitForConnected(3000));
    QVERIFY(!latestAngleReport(first).isEmpty());
    second.connectToHost("localhost", 4243);
    QVERIFY(second.waitForConnected(3000));
    QTRY_VERIFY_WITH_TIMEOUT(first.state() == QAbstractSocket::UnconnectedState, 3000);
    QVERIFY(wellFormedReport(latestAngleReport(second)));
}

void TestSimService::stopsCleanlyWithTruthLog_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestSimService::stopsCleanlyWithTruthLog()
{
    QFETCH(int, signal);
    QString truth = dir_.filePath("truth.csv");
    QVERIFY(startSim({"--truth", truth, "--launch-after", "0", "--speed", "20"}));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(truth).size() > 1200, 5000);
    ::kill(static_cast<pid_t>(sim_.processId()), signal);
    QVERIFY(sim_.waitForFinished(5000));
    QCOMPARE(sim_.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim_.exitCode(), 0);

    QFile file(truth);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    QVERIFY(lines.size() >= 4);
    QVERIFY(lines.first().startsWith("time_s,flight_time_s,phase,east_m,north_m,height_m"));
    const int columns = lines.first().count(',');
    QList<QByteArray> last = lines.at(lines.size() - 2).split(',');
    QCOMPARE(last.size(), columns + 1);
    QCOMPARE(last.at(2), QByteArray("ascent"));
    bool ok = false;
    double height = last.at(5).toDouble(&ok);
    QVERIFY(ok && height > 20);
}

void TestSimService::recordsWhatItSends()
{
    const QString path = dir_.filePath("recording");
    QVERIFY(startSim({"--record", path, "--range-rate", "20"}));
    // Only the angle and range links are connected: nothing is sent, and so
    // nothing recorded, on the others.
    QTcpSocket angle, range;
    angle.connectToHost("localhost", 4243);
    range.connectToHost("localhost", 30000);
    QVERIFY(angle.waitForConnected(3000));
    QVERIFY(range.waitForConnected(3000));
    QByteArray angleBytes, rangeBytes;
    auto read = [&] {
        angleBytes += angle.readAll();
        rangeBytes += range.readAll();
    };
    QTRY_VERIFY_WITH_TIMEOUT((read(), angleBytes.size() >= 5 * 39 && rangeBytes.size() >= 3 * 1606), 5000);
    QCOMPARE(control("launch"), QByteArray("ok\n"));
    const int sizeAtLaunch = angleBytes.size();
    QTRY_VERIFY_WITH_TIMEOUT((read(), angleBytes.size() >= sizeAtLaunch + 5 * 39), 5000);
    ::kill(static_cast<pid_t>(sim_.processId()), SIGTERM);
    QVERIFY(sim_.waitForFinished(5000));
    QCOMPARE(sim_.exitCode(), 0);
    // What was written before the stop still arrives.
    QTRY_VERIFY_WITH_TIMEOUT((read(), angle.state() == QAbstractSocket::UnconnectedState
                                          && range.state() == QAbstractSocket::UnconnectedState),
                             5000);
    read();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const QByteArray header = "wexa-sim-recording 1\n";
    QVERIFY(text.startsWith(header));
    QHash<QByteArray, QByteArray> recorded;
    QList<QByteArray> order;
    qint64 lastMs = 0;
    for (int at = header.size(); at < text.size();) {
        const int end = text.indexOf('\n', at);
        QVERIFY2(end > at, "a record without its header line");
        const QList<QByteArray> fields = text.mid(at, end - at).split(' ');
        QCOMPARE(fields.size(), 3);
        const qint64 ms = fields[0].toLongLong();
        QVERIFY2(ms >= lastMs, "the recording's times go back");
        lastMs = ms;
        const int size = fields[2].toInt();
        QVERIFY(end + 1 + size < text.size());
        QCOMPARE(text.at(end + 1 + size), '\n');
        recorded[fields[1]] += text.mid(end + 1, size);
        order.append(fields[1]);
        at = end + 1 + size + 1;
    }
    QCOMPARE(recorded.value("angle"), angleBytes);
    QCOMPARE(recorded.value("range"), rangeBytes);
    QCOMPARE(recorded.value("control"), QByteArray("launch"));
    QVERIFY(!recorded.contains("telemetry") && !recorded.contains("drive"));
    // The launch stands between the reports sent before and after it.
    const int launchAt = order.indexOf("control");
    QVERIFY(launchAt > 0 && order.lastIndexOf("angle") > launchAt);
}

void TestSimService::badOptionsAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("telemetry format 3") << QStringList{"--tlm-format", "3"};
    QTest::newRow("unknown scenario") << QStringList{"--scenario", "storm"};
    QTest::newRow("rate not a number") << QStringList{"--ascent-rate", "5,0"};
    QTest::newRow("slew slower than the pulses") << QStringList{"--slew-rate", "5"};
    QTest::newRow("no coast at all") << QStringList{"--slew-coast", "0"};
    QTest::newRow("turn back below 200 m") << QStringList{"--turn-back", "150"};
    QTest::newRow("missing settings file") << QStringList{"--settings", "/nonexistent/settings.xml"};
}

void TestSimService::badOptionsAreRefused()
{
    QFETCH(QStringList, args);
    QString binary = qEnvironmentVariable("WEXA_SIM_BINARY");
    QVERIFY(!binary.isEmpty());
    QProcess p;
    p.start(binary, args);
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.readAllStandardError().startsWith("wexa_sim: "));
}

QTEST_GUILESS_MAIN(TestSimService)
#include "tst_sim_service.moc"
