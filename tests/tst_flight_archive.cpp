#include "test_station.h"

#include "flight/archive_format.h"
#include "flight/flight_record.h"
#include "flight/flight_time.h"
#include "flight/wind.h"

#include <QFile>
#include <QTemporaryDir>

class TestFlightArchive : public QObject
{
    Q_OBJECT
private slots:
    void fileNames_data();
    void fileNames();
    void lines_data();
    void lines();
    void infoFileFrequencySonde();
    void infoFileSetupDeltas_data();
    void infoFileSetupDeltas();
    void infoFileEndsWithL616ForTextFormats_data();
    void infoFileEndsWithL616ForTextFormats();
    void infoFileWmoRadiosondeType();
    void infoFileWigosIdentifier_data();
    void infoFileWigosIdentifier();
    void appendLineOpensPerLine();
    void flightRecordAtLaunch();
    void flightRecordCloudCode_data();
    void flightRecordCloudCode();
    void flightTimeRestart();
};

void TestFlightArchive::fileNames_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QList<int>>("when"); // day, month, year, hour, minute
    QTest::addColumn<QString>("base");
    QTest::newRow("09:05 on 1 January 2022") << "D:/ARCH/2022/01" << QList<int>{1, 1, 2022, 9, 5}
                                             << "D:/ARCH/2022/01/1.1.2022-9.5";
    QTest::newRow("14:07 on 5 March 2021") << "D:/ARCH/2021/03" << QList<int>{5, 3, 2021, 14, 7}
                                           << "D:/ARCH/2021/03/5.3.2021-14.7";
    QTest::newRow("midnight on 31 December") << "/srv/arch" << QList<int>{31, 12, 2023, 0, 0}
                                             << "/srv/arch/31.12.2023-0.0";
    QTest::newRow("Cyrillic archive folder") << QString::fromUtf8("/архив") << QList<int>{2, 10, 2024, 23, 59}
                                             << QString::fromUtf8("/архив/2.10.2024-23.59");
}

void TestFlightArchive::fileNames()
{
    QFETCH(QString, archive);
    QFETCH(QList<int>, when);
    QFETCH(QString, base);
    const QString name = flightBaseName(archive, when[0], when[1], when[2], when[3], when[4]);
    QCOMPARE(name, base);
    const FlightFileNames files = flightFileNames(name);
    QCOMPARE(files.coord, base + ".crd");
    QCOMPARE(files.meteo, base + ".tu");
    QCOMPARE(files.meteoTest, base + ".tu1");
    QCOMPARE(files.info, base + ".info");
    QCOMPARE(files.coordCompanion, base + ".crdf");
    QCOMPARE(telemetryLogFileName(archive, when[0], when[1], when[2], when[3], when[4]), base + ".tlm");
    QCOMPARE(autosearchFileName(files.coord), base + ".crd.autosearch");
}

void TestFlightArchive::lines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("coordinate flight line") << coordFlightLineFromDegrees(61.4f, 12345.6, 90, 30)
                                            << QByteArray("61\t12346\t1.571\t0.524\n");
    QTest::newRow("coordinate launch line") << coordLaunchLine(250, 1.5708f, 0.0175f)
                                            << QByteArray("0.00\t250.00\t1.57\t0.02\n");
    QTest::newRow("coordinate line negative elevation") << coordFlightLineFromDegrees(0.4f, 80, 359.9, -1)
                                                        << QByteArray("0\t80\t6.281\t-0.017\n");
    QTest::newRow("coordinate companion line") << coordCompanionLine(61400, 12345.6, 1.5707963267948966, 0.5235987755982988)
                                               << QByteArray("61400\t12345.600\t1.570796327\t0.523598776\n");
    QTest::newRow("coordinate companion negative elevation") << coordCompanionLine(400, 80.25, 6.2814, -0.0174533)
                                                             << QByteArray("400\t80.250\t6.281400000\t-0.017453300\n");
    // A single-precision filtered range just under a metre: the line's
    // truncated range is 152, and so is the companion's metre.
    QTest::newRow("coordinate companion just under a metre")
        << coordCompanionLine(5000, static_cast<double>(152.99963f), 0, 0)
        << QByteArray("5000\t152.999\t0.000000000\t0.000000000\n");
    QTest::newRow("coordinate companion on a metre") << coordCompanionLine(5000, 153.0, 0, 0)
                                                     << QByteArray("5000\t153.000\t0.000000000\t0.000000000\n");
    QTest::newRow("coordinate companion rounding within its metre")
        << coordCompanionLine(5000, 152.99949, 0, 0) << QByteArray("5000\t152.999\t0.000000000\t0.000000000\n");
    QTest::newRow("meteo surface line") << meteoSurfaceLine(15.3f, 72.f) << QByteArray("0.00\t15.30\t72.00\n");
    QTest::newRow("meteo flight line") << meteoFlightLine(125.6f, -12.345f, 45.25f) << QByteArray("126\t-12.35\t45.2\n");
    QTest::newRow("stuck meteo line") << meteoFlightLine(300, 999.9f, 999.9f) << QByteArray("300\t999.90\t999.9\n");
    QTest::newRow("meteo trace") << meteoTraceLine(1.5f, -2.f, 3.f) << QByteArray("1.500000 -2.000000 3.000000\n");
    QTest::newRow("telemetry log order") << telemetryLogLine(12.5f, 1.0, 2.0, 3.0, 4.0)
                                         << QByteArray("12\t1.000\t2.000\t3.000\t4.000\n");
    QTest::newRow("autosearch sample") << autosearchLine(3, 45.678, 123.45, 5.55)
                                       << QByteArray("3   45.68 at (123.5-5.5)\n");
}

void TestFlightArchive::lines()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, expected);
    QCOMPARE(line, expected);
}

namespace {
InfoFileValues infoValues()
{
    InfoFileValues v;
    v.index = "12345";
    v.longitude = "37.5";
    v.latitude = "55";
    v.altitude = "150";
    v.exeeding = "12";
    v.pressure = "1013.2";
    v.windDirection = "270";
    v.windSpeed = "4";
    v.humidityError = 1.25f;
    v.temperatureError = -0.5f;
    v.year = 2022;
    v.month = 1;
    v.day = 1;
    v.hourNow = 9;
    v.minuteNow = 6;
    v.cloudCode = "8/7//";
    v.sondeFMCode = 89;
    v.sondeTDeltaAtSetup = 0.4;
    v.sondeUDeltaAtSetup = 2.0;
    v.groundTemperature = "15.0";
    v.groundHumidity = "70";
    v.sondeTemperature = 14.2;
    v.sondeHumidity = 71.5;
    v.sondeNumber = QString::fromUtf8("А123");
    v.l616Code = "90";
    v.procType = 0;
    v.coefficients = ZondRecord{"1", "2", "3", "4", "5", "6", "7", "8"};
    return v;
}
} // namespace

void TestFlightArchive::infoFileFrequencySonde()
{
    const QByteArray expected = "StationSynopticIndex:\t12345\n"
                                "StationLongitude:\t37.5\n"
                                "StationLattitude:\t55\n"
                                "StationHeightAboveSeaLevel:\t150\n"
                                "RadarAboveStationExeeding:\t12\n"
                                "OnGroundPressure:\t1013.2\n"
                                "OnGroundWindDirection:\t270\n"
                                "OnGroundWindVelocity:\t4\n"
                                "OnGroundHumidityError:\t1.2\n"
                                "OnGroundTemperatureError:\t-0.5\n"
                                "StartYear:\t2022\n"
                                "StartMonth:\t1\n"
                                "StartDay:\t1\n"
                                "StartHour:\t9\n"
                                "StartMinute:\t6\n"
                                "NebulosityCode:\t8/7//\n"
                                "RadioZondType:\t89\n"
                                "SondeTDeltaAtSetup:\t0.4\n"
                                "SondeUDeltaAtSetup:\t2.0\n"
                                "SondeTDeltaAtLaunch:\t0.8\n"
                                "SondeUDeltaAtLaunch:\t-1.5\n"
                                "SondeSerialNumber:\t\xD0\x90" "123\n"
                                "ZondL616Type:\t90\n"
                                "CoeffA:\t1\nCoeffB:\t2\nCoeffC:\t3\nCoeffR1:\t4\n"
                                "CoeffR2:\t5\nCoeffK:\t6\nCoeffN:\t7\nCoeffM:\t8\n";
    QCOMPARE(infoFileText(infoValues()), expected);
}

void TestFlightArchive::infoFileSetupDeltas_data()
{
    QTest::addColumn<double>("tDelta");
    QTest::addColumn<double>("uDelta");
    QTest::addColumn<QByteArray>("tLine");
    QTest::addColumn<QByteArray>("uLine");
    QTest::newRow("-3.0 both") << -3.0 << -3.0 << QByteArray("SondeTDeltaAtSetup:\t-3.0\n")
                               << QByteArray("SondeUDeltaAtSetup:\t /////\n");
    QTest::newRow("not measured") << -999.0 << -999.0 << QByteArray("SondeTDeltaAtSetup:\t /////\n")
                                  << QByteArray("SondeUDeltaAtSetup:\t /////\n");
    QTest::newRow("limits excluded") << 100.0 << 100.0 << QByteArray("SondeTDeltaAtSetup:\t /////\n")
                                     << QByteArray("SondeUDeltaAtSetup:\t /////\n");
    QTest::newRow("lower limits") << -100.0 << -1.0 << QByteArray("SondeTDeltaAtSetup:\t /////\n")
                                  << QByteArray("SondeUDeltaAtSetup:\t /////\n");
    QTest::newRow("just inside") << 99.94 << -0.96 << QByteArray("SondeTDeltaAtSetup:\t99.9\n")
                                 << QByteArray("SondeUDeltaAtSetup:\t-1.0\n");
}

void TestFlightArchive::infoFileSetupDeltas()
{
    QFETCH(double, tDelta);
    QFETCH(double, uDelta);
    QFETCH(QByteArray, tLine);
    QFETCH(QByteArray, uLine);
    InfoFileValues v = infoValues();
    v.sondeTDeltaAtSetup = tDelta;
    v.sondeUDeltaAtSetup = uDelta;
    const QByteArray text = infoFileText(v);
    QVERIFY2(text.contains("RadioZondType:\t89\n" + tLine + uLine), text);
}

void TestFlightArchive::infoFileEndsWithL616ForTextFormats_data()
{
    QTest::addColumn<int>("procType");
    QTest::newRow("tagged text") << 1;
    QTest::newRow("token stream") << 2;
    QTest::newRow("other frequency-like type") << 5;
}

void TestFlightArchive::infoFileEndsWithL616ForTextFormats()
{
    QFETCH(int, procType);
    InfoFileValues v = infoValues();
    v.procType = procType;
    const QByteArray text = infoFileText(v);
    QVERIFY(text.endsWith("ZondL616Type:\t90\n"));
    QVERIFY(!text.contains("Coeff"));
}

void TestFlightArchive::infoFileWmoRadiosondeType()
{
    // The sonde type's WMO code follows the report code when the catalogue
    // has one; without it the file is as before.
    InfoFileValues v = infoValues();
    v.procType = 1;
    QVERIFY(!infoFileText(v).contains("WmoRadiosondeType"));
    v.wmoSondeType = QStringLiteral("62");
    QVERIFY(infoFileText(v).endsWith("ZondL616Type:\t90\nWmoRadiosondeType:\t62\n"));
}

void TestFlightArchive::infoFileWigosIdentifier_data()
{
    QTest::addColumn<QString>("wigosId");
    QTest::addColumn<QString>("wmoType");
    QTest::addColumn<int>("procType");
    QTest::addColumn<QByteArray>("tail");
    QTest::newRow("absent: as before") << QString() << QString() << 1 << QByteArray("ZondL616Type:\t90\n");
    QTest::newRow("alone") << QStringLiteral("0-643-1-ABC123") << QString() << 1
                           << QByteArray("ZondL616Type:\t90\nStationWigosIdentifier:\t0-643-1-ABC123\n");
    QTest::newRow("after the radiosonde type")
        << QStringLiteral("0-20001-0-27612") << QStringLiteral("62") << 1
        << QByteArray("ZondL616Type:\t90\nWmoRadiosondeType:\t62\nStationWigosIdentifier:\t0-20001-0-27612\n");
    QTest::newRow("before the coefficients")
        << QStringLiteral("0-643-1-ABC123") << QString() << 0
        << QByteArray("ZondL616Type:\t90\nStationWigosIdentifier:\t0-643-1-ABC123\nCoeffA:\t");
}

void TestFlightArchive::infoFileWigosIdentifier()
{
    // The WIGOS identifier is a line of its own only when the station has
    // one, so files of stations without it stay byte for byte as before.
    QFETCH(QString, wigosId);
    QFETCH(QString, wmoType);
    QFETCH(int, procType);
    QFETCH(QByteArray, tail);
    InfoFileValues v = infoValues();
    v.procType = procType;
    v.wmoSondeType = wmoType;
    const QByteArray before = infoFileText(v);
    v.wigosId = wigosId;
    const QByteArray text = infoFileText(v);
    QVERIFY2(text.contains(tail), text.constData());
    QCOMPARE(text.count("StationWigosIdentifier"), wigosId.isEmpty() ? 0 : 1);
    if (wigosId.isEmpty())
        QCOMPARE(text, before);
    else
        QCOMPARE(text.size(), before.size() + int(sizeof("StationWigosIdentifier:\t") - 1) + wigosId.size() + 1);
}

void TestFlightArchive::appendLineOpensPerLine()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("flight.crd");
    QVERIFY(writeNewFile(path, "first\n"));
    QVERIFY(appendLine(path, "second\n"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("first\nsecond\n")); // closed after each line: readable at once
    file.close();
    QVERIFY(writeNewFile(path, "again\n")); // creating replaces
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("again\n"));
    file.close();

    // A missing directory loses only that line.
    QVERIFY(!appendLine(dir.filePath("missing/flight.tu"), "lost\n"));
    QVERIFY(!writeNewFile(dir.filePath("missing/flight.info"), "lost\n"));
    QVERIFY(appendLine(path, "next\n"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("again\nnext\n"));
    file.close();

    // A file rewritten whole is never written through a symbolic link.
    const QString link = dir.filePath("runit.bat");
    QVERIFY(QFile::link(path, link));
    QVERIFY(!writeNewFile(link, "overwritten\n"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("again\nnext\n"));
}

void TestFlightArchive::flightRecordAtLaunch()
{
    FlightRecord record;
    FlightRecord::LaunchTexts texts;
    texts.index = "12345";
    texts.longitude = "37.5";
    texts.latitude = "55";
    texts.altitude = "150";
    texts.pressure = "1013.2";
    texts.temperature = "15.5";
    texts.humidity = "/////";
    texts.windDirection = "270";
    texts.windSpeed = "4";
    texts.groundHumidity = "70";
    texts.groundTemperature = "15";
    texts.sondeHumidity = 71.5;
    texts.sondeTemperature = 14.0;
    texts.pointDistance = "250";
    texts.azimuth = "90";
    texts.elevation = "1";
    texts.cloudCode = "8/7//";
    record.fillAtLaunch(texts, QDateTime(QDate(2022, 1, 1), QTime(9, 5, 30)));
    QCOMPARE(record.stationIndex, 12345);
    QCOMPARE(record.longitude, 0); // integer conversion of a text with decimals
    QCOMPARE(record.latitude, 55);
    QCOMPARE(record.surfaceHumidity, 0.f); // not a number
    QCOMPARE(record.humidityError, -1.5f);
    QCOMPARE(record.temperatureError, 1.f);
    QCOMPARE(QList<int>({record.year, record.month, record.day, record.hour, record.minute}),
             QList<int>({2022, 1, 1, 9, 5}));
    record.appendLaunchPoints();
    QCOMPARE(coordLaunchLine(record.coordList.last().distance, record.coordList.last().azimuth,
                             record.coordList.last().elevation),
             QByteArray("0.00\t250.00\t1.57\t0.02\n"));
    QCOMPARE(record.meteoList.last().temperature, 15.5f);

    // A second launch refills the snapshot and keeps the lists.
    texts.pointDistance = "300";
    record.fillAtLaunch(texts, QDateTime(QDate(2022, 1, 1), QTime(21, 0)));
    record.appendLaunchPoints();
    QCOMPARE(record.coordList.size(), 2);
    QCOMPARE(record.coordList.first().distance, 250.f);
    QCOMPARE(record.coordList.last().distance, 300.f);
    QCOMPARE(record.hour, 21);
}

void TestFlightArchive::flightRecordCloudCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::newRow("dialog code") << "8/7//" << "8/7//";
    QTest::newRow("seven characters") << "1234567" << "1234567";
    QTest::newRow("longer text cut") << "123456789ABC" << "1234567";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("Cyrillic cut by characters") << QString::fromUtf8("облачность") << QString::fromUtf8("облачно");
}

void TestFlightArchive::flightRecordCloudCode()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    FlightRecord record;
    record.setCloudCode(text);
    QCOMPARE(record.cloudCode(), stored);
}

void TestFlightArchive::flightTimeRestart()
{
    flighttime clock;
    clock.addTimeElapsed();
    clock.addTimeElapsed();
    QCOMPARE(clock.tickCount(), 200);
    const qint32 before = clock.elapsedMs();
    QVERIFY(before >= 0);
    QVERIFY(clock.elapsedMs() >= before);
    clock.restart();
    QCOMPARE(clock.tickCount(), 0);
    QVERIFY(clock.elapsedMs() >= 0);
    // The tick timer runs: the count grows by whole ticks.
    QTRY_VERIFY_WITH_TIMEOUT(clock.tickCount() >= 100, 5000);
    QCOMPARE(clock.tickCount() % flighttime::kTickMs, 0);
}

WEXA_TEST_MAIN(TestFlightArchive)
#include "tst_flight_archive.moc"
