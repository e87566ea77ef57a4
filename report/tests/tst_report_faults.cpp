// The report program against hostile or damaged flights: numbers beyond any
// physical bound, inputs that are not files, outputs that cannot all be
// written, planted links, and a flight that lost its first minutes. Each
// case runs the real program (a crash or a hang is a failure, not the end of
// the test) or the run in-process where the window is needed too.

#include "file_bytes.h"
#include "levels.h"
#include "output_set.h"
#include "report_run.h"
#include "report_window.h"
#include "synthetic_flight.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace report;

namespace {

struct Ran
{
    int exitCode = -1;    // -1: did not finish in time; -2: crashed
    QByteArray out, err;
};

// The program on a flight, ended when it takes longer than `seconds`.
Ran runProgram(const QStringList &args, int seconds = 30, const QString &shellPrefix = QString())
{
    Ran r;
    const QString program = qEnvironmentVariable("WEXA_REPORT_BINARY");
    QProcess p;
    if (shellPrefix.isEmpty()) {
        p.start(program, args);
    } else {
        // Run through the shell to set a limit first (ulimit), then exec.
        QStringList quoted;
        for (const QString &a : args)
            quoted << QLatin1Char('\'') + a + QLatin1Char('\'');
        p.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), shellPrefix + QStringLiteral("; exec '") + program
                                                  + QStringLiteral("' ") + quoted.join(QLatin1Char(' '))});
    }
    if (!p.waitForFinished(seconds * 1000)) {
        p.kill();
        p.waitForFinished(5000);
        r.exitCode = -1;
    } else {
        r.exitCode = p.exitStatus() == QProcess::CrashExit ? -2 : p.exitCode();
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QByteArray describe(const Ran &r)
{
    return "exit " + QByteArray::number(r.exitCode) + ", stderr: " + r.err.left(2000);
}

RunRequest requestFor(const QString &base)
{
    RunRequest r;
    r.baseName = base;
    r.zone = QTimeZone::utc();
    return r;
}

// The lines of a file with line `index` (0-based) given a new value in one column.
QByteArray withColumn(const QByteArray &file, int index, int column, const QByteArray &value)
{
    QList<QByteArray> lines = file.split('\n');
    QList<QByteArray> fields = lines[index].split('\t');
    fields[column] = value;
    lines[index] = fields.join('\t');
    return lines.join('\n');
}

// The flight without its lines before `seconds` in the named files.
void dropBefore(const QString &path, double seconds, double scale = 1)
{
    const QList<QByteArray> lines = readAll(path).split('\n');
    QByteArray kept;
    for (const QByteArray &l : lines)
        if (!l.isEmpty() && l.split('\t').value(0).toDouble() / scale >= seconds)
            kept += l + '\n';
    writeAll(path, kept);
}

QString partOf(const QByteArray &temp, const char *head)
{
    for (const QString &part : QString::fromUtf8(temp).split(QStringLiteral("\n\n")))
        if (part.trimmed().startsWith(QLatin1String(head)))
            return part;
    return QString();
}

QStringList folderEntries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestReportFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void valuesBeyondBounds_data();
    void valuesBeyondBounds();
    void infoValuesBeyondBounds_data();
    void infoValuesBeyondBounds();
    void inputsThatAreNotFiles_data();
    void inputsThatAreNotFiles();
    void outputsAllOrNothing_data();
    void outputsAllOrNothing();
    void outputSetLeavesNothingOnAFailure();
    void ownFilesNotFollowed_data();
    void ownFilesNotFollowed();
    void missingBottomLayer_data();
    void missingBottomLayer();
};

void TestReportFaults::initTestCase()
{
    QVERIFY2(!qEnvironmentVariable("WEXA_REPORT_BINARY").isEmpty(), "WEXA_REPORT_BINARY not set");
}

void TestReportFaults::valuesBeyondBounds_data()
{
    QTest::addColumn<QString>("file");     // crdf, crd or tu
    QTest::addColumn<int>("column");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("why");      // in the log's note of the bad line
    // The crash of the issue: a time of 1e300 ms in the companion overflowed
    // the buffer the profile line was formatted in.
    QTest::newRow("companion time 1e300") << "crdf" << 0 << QByteArray("1e300") << "time 1e+297 s outside 0…43200 s";
    QTest::newRow("companion time not finite") << "crdf" << 0 << QByteArray("inf") << "time inf s outside";
    QTest::newRow("companion range 1e300") << "crdf" << 1 << QByteArray("1e300") << "range 1e+300 m outside 0…1e+06 m";
    QTest::newRow("coordinate time 1e300") << "crd" << 0 << QByteArray("1e300") << "time 1e+300 s outside";
    QTest::newRow("negative range") << "crd" << 1 << QByteArray("-5") << "range -5 m outside";
    QTest::newRow("azimuth in degrees") << "crd" << 2 << QByteArray("90.000") << "angle out of range";
    QTest::newRow("elevation not finite") << "crd" << 3 << QByteArray("-inf") << "angle out of range";
    QTest::newRow("flight time goes back") << "crd" << 0 << QByteArray("3") << "flight time goes back";
    QTest::newRow("meteo time 1e300") << "tu" << 0 << QByteArray("1e300") << "time 1e+300 s outside";
    QTest::newRow("temperature 1e300") << "tu" << 1 << QByteArray("1e300") << "temperature 1e+300 °C outside -120…70 °C";
    QTest::newRow("humidity -1e300") << "tu" << 2 << QByteArray("-1e300") << "humidity -1e+300 % outside -10…110 %";
    QTest::newRow("temperature not a value") << "tu" << 1 << QByteArray("nan") << "temperature nan °C";
}

void TestReportFaults::valuesBeyondBounds()
{
    QFETCH(QString, file);
    QFETCH(int, column);
    QFETCH(QByteArray, value);
    QFETCH(QString, why);
    QTemporaryDir dir;
    synthetic::Flight f;
    f.topHeight = 6000;
    const synthetic::Written w = synthetic::write(f, dir.path(), file == QLatin1String("crdf"));
    const QString path = w.base + file;
    writeAll(path, withColumn(readAll(path), 100, column, value));
    const Ran r = runProgram({w.base, QStringLiteral("*")});
    // A bad line is left out; the report is made of the others.
    QVERIFY2(r.exitCode == 0, describe(r));
    QVERIFY(readAll(w.base + QStringLiteral("temp")).startsWith("TTAA"));
    const QString log = QString::fromUtf8(readAll(w.base + QStringLiteral("report.log")));
    const QString note = QStringLiteral("%1: 1 bad line(s) left out: line 101: ").arg(path);
    QVERIFY2(log.contains(note) && log.contains(why), qPrintable(log));
    QVERIFY2(QString::fromLocal8Bit(r.err).contains(why), r.err.constData());
}

void TestReportFaults::infoValuesBeyondBounds_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("runs");       // the report is still made
    QTest::addColumn<QString>("why");     // in the error or the note
    QTest::newRow("station altitude 1e300") << QByteArray("StationHeightAboveSeaLevel") << QByteArray("1e300") << false
                                            << "station altitude 1e+300 m is outside -500…6000 m";
    QTest::newRow("radar height 1e300") << QByteArray("RadarAboveStationExeeding") << QByteArray("1e300") << false
                                        << "radar height above the station 1e+300 m";
    QTest::newRow("surface pressure 1e300") << QByteArray("OnGroundPressure") << QByteArray("1e300") << false
                                            << "surface pressure 1e+300 hPa is outside 300…1100 hPa";
    QTest::newRow("launch year 1e9") << QByteArray("StartYear") << QByteArray("1000000000") << false
                                     << "launch date or time is out of range";
    QTest::newRow("surface wind 1e300 m/s") << QByteArray("OnGroundWindVelocity") << QByteArray("1e300") << true
                                            << "surface wind speed 1e+300 m/s outside 0…100 m/s: taken as missing";
    QTest::newRow("surface wind from 720°") << QByteArray("OnGroundWindDirection") << QByteArray("720") << true
                                            << "surface wind direction 720° outside 0…360°";
}

void TestReportFaults::infoValuesBeyondBounds()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(bool, runs);
    QFETCH(QString, why);
    QTemporaryDir dir;
    synthetic::Flight f;
    f.topHeight = 6000;
    const synthetic::Written w = synthetic::write(f, dir.path(), true);
    const QString path = w.base + QStringLiteral("info");
    QList<QByteArray> lines = readAll(path).split('\n');
    for (QByteArray &l : lines)
        if (l.startsWith(key + ":\t"))
            l = key + ":\t" + value;
    writeAll(path, lines.join('\n'));
    const RunOutcome out = runReport(requestFor(w.base));
    QCOMPARE(out.ok, runs);
    const QString said = runs ? out.notes.join(QLatin1Char('\n')) : out.error;
    QVERIFY2(said.contains(why), qPrintable(said));
    if (runs) {
        // The surface wind is missing: slashes in the surface group.
        QVERIFY2(partOf(readAll(w.base + QStringLiteral("temp")), "TTAA").contains(QRegularExpression(QStringLiteral("\n99\\d{3} \\S{5} /////\n"))),
                 readAll(w.base + QStringLiteral("temp")).constData());
    }
}

void TestReportFaults::inputsThatAreNotFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");  // fifo, device link, directory, large
    QTest::addColumn<QString>("why");
    QTest::newRow("FIFO as the info file") << "info" << "fifo" << "not a regular file (a FIFO)";
    QTest::newRow("meteo file a link to an endless device") << "tu" << "device link" << "not a regular file (a device)";
    QTest::newRow("coordinate file a directory") << "crd" << "directory" << "not a regular file (a directory)";
    QTest::newRow("meteo file over 8 MiB") << "tu" << "large" << "larger than the 8388608 bytes a flight's file may have";
    QTest::newRow("FIFO as the marks file") << "qc" << "fifo" << "not a regular file (a FIFO)";
}

void TestReportFaults::inputsThatAreNotFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir dir;
    synthetic::Flight f;
    f.topHeight = 3000;
    const synthetic::Written w = synthetic::write(f, dir.path(), false);
    const QString path = w.base + file;
    QFile::remove(path);
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(name.constData(), 0644), 0);
    } else if (kind == QLatin1String("device link")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir().mkdir(path));
    } else {
        // Sparse: the size is what counts, not the room it takes.
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(kMaxFlightFileBytes + 1));
    }
    const Ran r = runProgram({w.base, QStringLiteral("*")}, 20);
    QVERIFY2(r.exitCode == 1, describe(r));
    QVERIFY2(QString::fromLocal8Bit(r.err).contains(path + QStringLiteral(": ") + why), r.err.constData());
    QVERIFY(!QFileInfo::exists(w.base + QStringLiteral("temp")));
}

void TestReportFaults::outputsAllOrNothing_data()
{
    QTest::addColumn<QString>("spoil");  // directory: the BUFR's name; limit: a file size limit under the largest output
    QTest::addColumn<QString>("why");
    QTest::newRow("a directory in place of the BUFR") << "directory" << "bufr: Is a directory";
    QTest::newRow("no room for the largest file") << "limit" << ": cannot write (File too large)";
}

void TestReportFaults::outputsAllOrNothing()
{
    QFETCH(QString, spoil);
    QFETCH(QString, why);
    QTemporaryDir dir;
    synthetic::Flight f;
    f.topHeight = 12000;
    const synthetic::Written w = synthetic::write(f, dir.path(), true);
    const QStringList outputs = {QStringLiteral("profile"), QStringLiteral("temp"), QStringLiteral("bufr")};
    Ran r = runProgram({w.base, QStringLiteral("*")});
    QVERIFY2(r.exitCode == 0, describe(r));
    // The flight changes (a mark), so that every new output would differ.
    writeAll(w.base + QStringLiteral("qc"), "T 100.0 400.0\n");
    QMap<QString, QByteArray> earlier;
    QString prefix;
    if (spoil == QLatin1String("directory")) {
        QVERIFY(QFile::remove(w.base + QStringLiteral("bufr")));
        QVERIFY(QDir().mkdir(w.base + QStringLiteral("bufr")));
    } else {
        // Products as the run will make them: the limit lets every file but
        // the largest be written.
        FlightInput input;
        QStringList notes;
        QString error;
        RunRequest request = requestFor(w.base);
        QVERIFY(loadQcMarks(w.base, request.marks, error));
        ReportProducts p;
        QVERIFY2(readFlight(request, input, notes, error) && makeProducts(input, request, p, error), qPrintable(error));
        QList<int> sizes = {p.profileText.size(), p.tempText.size(), p.bufr.size()};
        std::sort(sizes.begin(), sizes.end());
        QVERIFY(sizes[1] + 1024 < sizes[2]);
        // ulimit -f counts 1024-byte blocks in bash; SIGXFSZ ignored so the
        // write fails as on a full disk instead of killing the program.
        prefix = QStringLiteral("trap '' XFSZ; ulimit -f %1").arg(sizes[1] / 1024 + 1);
    }
    for (const QString &o : outputs)
        if (QFileInfo(w.base + o).isFile())
            earlier[o] = readAll(w.base + o);
    const QStringList before = folderEntries(dir.path());
    r = runProgram({w.base, QStringLiteral("*")}, 30, prefix);
    QVERIFY2(r.exitCode == 1, describe(r));
    QVERIFY2(QString::fromLocal8Bit(r.err).contains(w.base) && QString::fromLocal8Bit(r.err).contains(why), r.err.constData());
    QVERIFY2(!r.err.contains("Unknown error"), r.err.constData());
    // The earlier set as it was, nothing new beside it but the log's line.
    for (auto it = earlier.constBegin(); it != earlier.constEnd(); ++it)
        QVERIFY2(readAll(w.base + it.key()) == it.value(), qPrintable(it.key()));
    QCOMPARE(folderEntries(dir.path()), before);
    if (spoil == QLatin1String("directory"))
        QVERIFY(QFileInfo(w.base + QStringLiteral("bufr")).isDir());
    const QString log = QString::fromUtf8(readAll(w.base + QStringLiteral("report.log")));
    QVERIFY2(log.contains(QStringLiteral("not written: ")) && log.contains(why) && log.contains(QStringLiteral("the earlier files are as they were")),
             qPrintable(log));
}

void TestReportFaults::outputSetLeavesNothingOnAFailure()
{
    // The third file of a set cannot be made (its name is longer than the
    // system takes): the first two stay as they were, no temporary is left,
    // and the error names the file with the system's reason.
    QTemporaryDir dir;
    const QString a = dir.path() + QStringLiteral("/a"), b = dir.path() + QStringLiteral("/b");
    const QString bad = dir.path() + QLatin1Char('/') + QString(300, QLatin1Char('x'));
    writeAll(a, "old a");
    OutputSet set;
    set.add(a, "new a");
    set.add(b, "new b");
    set.add(bad, "new");
    QString error;
    QVERIFY(!set.commit(error));
    QVERIFY2(error.startsWith(bad + QStringLiteral(": ")) && error.contains(QStringLiteral("File name too long")), qPrintable(error));
    QCOMPARE(readAll(a), QByteArray("old a"));
    QCOMPARE(folderEntries(dir.path()), QStringList({QStringLiteral("a")}));
    // Without the bad name the set goes in whole, and nothing is left beside it.
    OutputSet good;
    good.add(a, "new a");
    good.add(b, "new b");
    QVERIFY2(good.commit(error), qPrintable(error));
    QCOMPARE(readAll(a), QByteArray("new a"));
    QCOMPARE(readAll(b), QByteArray("new b"));
    QCOMPARE(folderEntries(dir.path()), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
}

void TestReportFaults::ownFilesNotFollowed_data()
{
    QTest::addColumn<QString>("plant");  // what is planted
    QTest::addColumn<bool>("runs");
    QTest::addColumn<QString>("why");
    QTest::newRow("marks file a link") << "qc link" << false << "qc: a symbolic link, not followed";
    QTest::newRow("marks line with terminal controls") << "qc controls" << false << "line 2 is not a mark: \"";
    QTest::newRow("log a link") << "log link" << true << "";
    QTest::newRow("output a link") << "temp link" << true << "";
}

void TestReportFaults::ownFilesNotFollowed()
{
    QFETCH(QString, plant);
    QFETCH(bool, runs);
    QFETCH(QString, why);
    QTemporaryDir dir;
    synthetic::Flight f;
    f.topHeight = 3000;
    const synthetic::Written w = synthetic::write(f, dir.path(), false);
    const QString victim = dir.path() + QStringLiteral("/victim");
    // A marks file elsewhere, valid, whose first line would be echoed.
    const QByteArray secret = "T 1.0 2.0\n# secret line of another file\n";
    writeAll(victim, secret);
    const QByteArray control = "\x1b]0;owned\x07\x1b[2J" + QByteArray(500, 'A');
    if (plant == QLatin1String("qc link"))
        QVERIFY(QFile::link(victim, w.base + QStringLiteral("qc")));
    else if (plant == QLatin1String("qc controls"))
        writeAll(w.base + QStringLiteral("qc"), "# marks\n" + control + "\n");
    else if (plant == QLatin1String("log link"))
        QVERIFY(QFile::link(victim, w.base + QStringLiteral("report.log")));
    else
        QVERIFY(QFile::link(victim, w.base + QStringLiteral("temp")));
    const Ran r = runProgram({w.base, QStringLiteral("*")});
    QVERIFY2(r.exitCode == (runs ? 0 : 1), describe(r));
    QCOMPARE(readAll(victim), secret);
    if (!why.isEmpty())
        QVERIFY2(QString::fromLocal8Bit(r.err).contains(why), r.err.constData());
    // (A planted log is not read back: it is the victim.)
    const QByteArray log = plant == QLatin1String("log link") ? QByteArray() : readAll(w.base + QStringLiteral("report.log"));
    for (const QByteArray &said : {r.err, log}) {
        QVERIFY2(!said.contains("secret"), said.constData());
        QVERIFY2(!said.contains('\x1b') && !said.contains('\x07'), said.constData());
        QVERIFY2(!said.contains(QByteArray(60, 'A')), "the echoed line is not cut short");
    }
    if (plant == QLatin1String("temp link"))
        QVERIFY(!QFileInfo(w.base + QStringLiteral("temp")).isSymLink());
    if (plant == QLatin1String("log link"))
        QVERIFY(QFileInfo(w.base + QStringLiteral("report.log")).isSymLink());
}

void TestReportFaults::missingBottomLayer_data()
{
    QTest::addColumn<double>("coordsFrom");  // seconds; 0 keeps every line
    QTest::addColumn<double>("meteoFrom");
    QTest::addColumn<bool>("missingLayer");
    QTest::addColumn<bool>("surfaceFromInfo");
    // The flight: both files lost their first 10 minutes (3 km).
    QTest::newRow("both files from 600 s") << 600.0 << 600.0 << true << true;
    QTest::newRow("coordinates from 600 s") << 600.0 << 0.0 << true << true;
    QTest::newRow("meteo from 600 s") << 0.0 << 600.0 << true << false;
    // Only the launch lines lost: the data go on from the ground.
    QTest::newRow("launch line only") << 1.0 << 0.0 << false << true;
}

void TestReportFaults::missingBottomLayer()
{
    QFETCH(double, coordsFrom);
    QFETCH(double, meteoFrom);
    QFETCH(bool, missingLayer);
    QFETCH(bool, surfaceFromInfo);
    QTemporaryDir dir;
    synthetic::Flight f;
    f.topHeight = 12000;
    f.surfacePressure = 1012.0;
    const synthetic::Written w = synthetic::write(f, dir.path(), true);
    if (coordsFrom > 0) {
        dropBefore(w.base + QStringLiteral("crdf"), coordsFrom, 1000);
        dropBefore(w.base + QStringLiteral("crd"), coordsFrom);
    }
    if (meteoFrom > 0)
        dropBefore(w.base + QStringLiteral("tu"), meteoFrom);
    // The program as the station starts it (TZ=UTC in the tests' environment).
    const Ran r = runProgram({w.base, QStringLiteral("*")});
    QVERIFY2(r.exitCode == 0, describe(r));
    const QByteArray written = readAll(w.base + QStringLiteral("temp"));
    FlightInput input;
    QStringList notes;
    QString error;
    ReportProducts p;
    QVERIFY(readFlight(requestFor(w.base), input, notes, error) && makeProducts(input, requestFor(w.base), p, error));
    QCOMPARE(p.profile.surfaceFromInfo, surfaceFromInfo);
    const ProfileLevel &surface = p.profile.levels.front();
    QCOMPARE(surface.seconds, 0.0);
    QCOMPARE(surface.pressure, 1012.0);
    QCOMPARE(surface.height, f.stationAltitude);
    QCOMPARE(surface.windSpeed, 5.0); // the info file's
    QCOMPARE(written, p.tempText);
    const QString a = partOf(written, "TTAA"), b = partOf(written, "TTBB");
    const QString log = QString::fromUtf8(readAll(w.base + QStringLiteral("report.log")));
    if (!missingLayer) {
        QCOMPARE(p.profile.missingBottomUntil, 0.0);
        QVERIFY2(a.contains(QStringLiteral("\n99012 150")), qPrintable(a)); // 15.0 °C on the ground
        QVERIFY(!log.contains(QStringLiteral("no data from the ground")));
        return;
    }
    // The surface group: the info file's pressure and wind, no temperature.
    QVERIFY2(a.contains(QStringLiteral("\n99012 ///// 25005\n")), qPrintable(a));
    // (Before, the first line's 3 km temperature stood here as the surface's.)
    QVERIFY2(b.contains(QStringLiteral("\n00012 /////\n")), qPrintable(b));
    // The layer's top is the next significant level, with the first data.
    const double until = p.profile.missingBottomUntil;
    QVERIFY2(until >= 599 && until <= 602, qPrintable(QString::number(until)));
    const Sounding s = analyseProfile(p.profile);
    QVERIFY(s.significantTemperature.size() > 2);
    // The first significant level with a temperature (the bounds of the
    // missing layer itself may stand before it, with solidi).
    const auto data = std::find_if(s.significantTemperature.begin() + 1, s.significantTemperature.end(),
                                   [](const Level &l) { return !isMissing(l.temperature); });
    QVERIFY(data != s.significantTemperature.end());
    const Level &first = *data;
    QVERIFY2(std::fabs(first.seconds - until) < 0.01, qPrintable(QString::number(first.seconds)));
    QVERIFY(std::fabs(first.temperature - synthetic::isaTemperature(first.geopotential)) < 0.3);
    QVERIFY2(std::fabs(s.missingBottomTopPressure - first.pressure) < 1e-9,
             qPrintable(QStringLiteral("%1 against %2").arg(s.missingBottomTopPressure).arg(first.pressure)));
    // Standard surfaces inside the layer have no temperature (1000, 925, 850 hPa: under 3 km).
    for (const Level &l : s.standard)
        if (l.pressure < 1012 && l.pressure > s.missingBottomTopPressure)
            QVERIFY2(isMissing(l.temperature) && (isMissing(l.windSpeed) || !surfaceFromInfo), qPrintable(QString::number(l.pressure)));
    // Pressure at the first data: from the 6.5 K/km carried down, within a few hPa of the truth.
    QVERIFY2(std::fabs(first.pressure - 1012 * std::pow(1 - 0.0065 * first.geopotential / 288.15, 5.2559)) < 15,
             qPrintable(QString::number(first.pressure)));
    // Said in the log, on the terminal's way (the outcome's notes) and in the window.
    QVERIFY2(log.contains(QStringLiteral("no data from the ground up to")), qPrintable(log));
    QVERIFY2(r.err.contains("the layer is reported as missing"), r.err.constData());
    ReportWindow window;
    QSignalSpy spy(&window, &ReportWindow::recomputed);
    QVERIFY(window.openFlight(w.base));
    QVERIFY(spy.wait(30000));
    QVERIFY(spy.last().at(0).toBool());
    QVERIFY2(window.statusText().startsWith(QStringLiteral("Нет данных от земли до")), qPrintable(window.statusText()));
}

QTEST_MAIN(TestReportFaults)
#include "tst_report_faults.moc"
