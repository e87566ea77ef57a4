// settings.xml: loading with its defaults and result codes, and saving back
// the sonde coefficients and the surface weather.
#include "app/event_log.h"
#include "config/station_settings.h"
#include "test_station.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

class TestSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir archive;

    static StationSettings *settings() { return StationSettings::instance(); }

    static QByteArray configWith(const QByteArray &body)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config>\n" + body + "</Config>\n";
    }

    // A Config root with a Station section, `depth` elements deep in all.
    static QByteArray nested(int depth)
    {
        QByteArray xml = "<Config><Station index=\"99999\"/>";
        for (int i = 1; i < depth; ++i)
            xml += "<a>";
        for (int i = 1; i < depth; ++i)
            xml += "</a>";
        return xml + "</Config>";
    }

private slots:
    void initTestCase() { startEventLogIn(archive.path()); }

    void beforeAnyLoad()
    {
        TestStation station;
        station.activate();
        StationSettings *s = settings();
        QCOMPARE(s->distanceDataCheckDisabled, true);
        QCOMPARE(s->nettelemetryPort, 80);
        QCOMPARE(s->startWidth, 1280);
        QCOMPARE(s->startHeight, 720);
        QCOMPARE(s->overStationAngle, 95.0);
        QCOMPARE(s->newOverStationAngle, 85.0);
        QCOMPARE(s->selectedSondeCache, -1);
        QCOMPARE(s->nettelemetryServer, StationSettings::defaultNettelemetryServer());
        QVERIFY(s->zond->A.isEmpty() && s->meteo->cloudiness.isEmpty() && s->station->exeeding.isEmpty());
    }

    void badFiles_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("logLine");
        QTest::newRow("missing") << false << QByteArray() << -1 << QByteArray("File failed to be opened.");
        QTest::newRow("empty") << true << QByteArray() << -2 << QByteArray("Error in file contents.");
        QTest::newRow("truncated") << true << QByteArray("<Config><Station index=\"1") << -2
                                   << QByteArray("Error in file contents.");
        QTest::newRow("binary") << true << QByteArray("\x00\xff\xfe\x01<\x02", 6) << -2
                                << QByteArray("Error in file contents.");
        QTest::newRow("wrong root") << true << QByteArray("<Settings><Station index=\"7\"/></Settings>") << -3
                                    << QByteArray("No root config element.");
        QTest::newRow("root differs in case") << true << QByteArray("<config/>") << -3
                                              << QByteArray("No root config element.");
        QTest::newRow("attribute name starting with a digit") << true << QByteArray("<Config><Station 100mbVadd=\"1\"/></Config>") << -2
                                                             << QByteArray("Error in file contents.");
        QTest::newRow("no children") << true << QByteArray("<Config/>") << 0 << QByteArray("loading OK.");
        // The document parser recurses per level: a deep file must be refused
        // before it, not crash the station at start-up.
        QTest::newRow("nested 64 deep") << true << nested(64) << 0 << QByteArray("loading OK.");
        QTest::newRow("nested 65 deep") << true << nested(65) << -2 << QByteArray("Error in file contents.");
        QTest::newRow("nested 40000 deep") << true << nested(40000) << -2 << QByteArray("Error in file contents.");
        QTest::newRow("deep behind an undeclared entity") << true << QByteArray("<Config>&x;") + nested(70).mid(8)
                                                          << -2 << QByteArray("Error in file contents.");
    }

    void badFiles()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, content);
        QFETCH(int, result);
        QFETCH(QByteArray, logLine);
        TestStation station;
        station.activate();
        if (present)
            station.writeSettings(content);
        settings()->station->index = QStringLiteral("26063");
        settings()->indicatorType = 5;
        // The rows load within a second, more often than the journal writes
        // one line: each row gets the journal as a station's run does.
        EventLog::instance()->resetForTests();
        const int before = eventLogText().size();
        QCOMPARE(settings()->load(), result);
        const QByteArray logged = eventLogText().mid(before);
        QVERIFY(logged.contains(":\tloading settings.xml..."));
        QVERIFY2(logged.contains(":\t" + logLine + "\n"), logged.constData());
        // A failed or empty load leaves every value as it was.
        QCOMPARE(settings()->station->index, result == 0 && content.contains("99999") ? QStringLiteral("99999")
                                                                                      : QStringLiteral("26063"));
        QCOMPARE(settings()->indicatorType, 5);
    }

    void everyValueIsRead()
    {
        TestStation station;
        station.activate();
        station.writeSettings(configWith(
            " <DeltaError errorT=\"0.5\" errorH=\"4.5\"/>\n"
            " <CommonOptions hideFrequencyLabels=\"1\" noFallWindows=\"1\" indicatorType=\"1\" vSpeedUnits=\"1\""
            " tlmLogActive=\"1\" tuTest=\"0\" stopFlightCount=\"6\" minDistanceWindow=\"90\" telemetryEnabled=\"1\""
            " telegrammPath=\"/opt/tg/telegramm\"/>\n"
            " <Autosearch stopThreshold=\"3\"/>\n"
            " <Zond A=\"1\" B=\"2\" C=\"3\" R1=\"4\" R2=\"5\" K=\"6\" N=\"7\" M=\"8\"/>\n"
            " <Meteo temperature=\"-5.2\" pressure=\"1012.3\" humidity=\"81\" windspeed=\"3\" winddirection=\"270\" cloudiness=\"325//\"/>\n"
            " <Station index=\"26063\" latitude=\"59.97\" longitude=\"30.30\" altitude=\"4\" north=\"1.5\" vangleshift=\"0.2\""
            " exeeding=\"12\" allowSChange=\"1\" forceSelectSonde=\"0\" distanceDataCheckDisabled=\"1\""
            " overStationAngle=\"95.5\" new_overStationAngle=\"80\" writeCRDWithoutLock=\"1\" nettelemetryServer=\"10.1.1.1\""
            " nettelemetryPort=\"8080\" telemetryEnabled=\"0\"/>\n"
            " <Stylesheet data=\"QLabel { color: red; }\" startHeight=\"800\" startWidth=\"1400\"/>\n"
            " <Distance window=\"60\" correction=\"-3\" delay=\"2\" P=\"0.25\" distanceFilterType=\"2\" distanceFilterTau=\"0.3\"/>\n"
            " <StartPoint distance=\"150\" azimuth=\"120\" elevation=\"2\"/>\n"));
        QCOMPARE(settings()->load(), 0);
        StationSettings *s = settings();
        QCOMPARE(s->errorT, 0.5);
        QCOMPARE(s->errorH, 4.5);
        QVERIFY(s->hideFrequencyLabels && s->noFallWindows && s->tlmLogActive && !s->tuTest);
        QCOMPARE(s->indicatorType, 1);
        QCOMPARE(s->vSpeedUnits, 1);
        QCOMPARE(s->stopFlightCount, 6);
        QCOMPARE(s->minDistanceWindow, 90);
        QCOMPARE(s->telegrammPath, QStringLiteral("/opt/tg/telegramm"));
        QCOMPARE(s->stopThreshold, 3.0);
        QCOMPARE(s->zond->A + s->zond->B + s->zond->C + s->zond->R1 + s->zond->R2 + s->zond->K + s->zond->N + s->zond->M,
                 QStringLiteral("12345678"));
        QCOMPARE(s->meteo->temperature, QStringLiteral("-5.2"));
        QCOMPARE(s->meteo->cloudiness, QStringLiteral("325//"));
        QCOMPARE(s->station->latitude, QStringLiteral("59.97"));
        QCOMPARE(s->station->north, QStringLiteral("1.5"));
        QCOMPARE(s->station->exeeding, QStringLiteral("12"));
        QVERIFY(s->allowSChange && !s->forceSelectSonde && s->distanceDataCheckDisabled && s->writeCRDWithoutLock);
        QCOMPARE(s->mbVadd100, 90000); // "100mbVadd" is not an XML name: no loadable file can carry it
        QCOMPARE(s->overStationAngle, 95.5);
        QCOMPARE(s->newOverStationAngle, 80.0);
        QCOMPARE(s->nettelemetryServer, QStringLiteral("10.1.1.1"));
        QCOMPARE(s->nettelemetryPort, 8080);
        QVERIFY(!s->telemetryEnabled); // Station comes after CommonOptions
        QCOMPARE(s->stylesheet, QStringLiteral("QLabel { color: red; }"));
        QCOMPARE(s->startHeight, 800);
        QCOMPARE(s->startWidth, 1400);
        QCOMPARE(s->distance->correction, QStringLiteral("-3"));
        QCOMPARE(s->P, 0.25f);
        QCOMPARE(s->distanceFilterType, 2);
        QCOMPARE(s->distanceFilterTau, 0.3f);
        QCOMPARE(s->startPoint->azimuth, QStringLiteral("120"));
    }

    void missingAttributesTakeTheTreeDefaults()
    {
        TestStation station;
        station.activate();
        station.writeSettings(configWith(" <CommonOptions/>\n <Station/>\n <Distance/>\n <Autosearch/>\n <Stylesheet/>\n"));
        QCOMPARE(settings()->load(), 0);
        StationSettings *s = settings();
        QCOMPARE(s->distanceDataCheckDisabled, false);
        QCOMPARE(s->nettelemetryPort, -1);
        QCOMPARE(s->nettelemetryServer, StationSettings::defaultNettelemetryServer());
        QCOMPARE(s->station->exeeding, QStringLiteral("10"));
        QCOMPARE(s->mbVadd100, 90000);
        QCOMPARE(s->forceSelectSonde, true);
        QCOMPARE(s->stopFlightCount, 4);
        QCOMPARE(s->minDistanceWindow, 60);
        QCOMPARE(s->tuTest, true);
        QCOMPARE(s->telemetryEnabled, true);
        QCOMPARE(s->stopThreshold, 6.0);
        QCOMPARE(s->P, 0.1f);
        QCOMPARE(s->distanceFilterTau, 0.1f);
        QCOMPARE(s->startWidth, 1280);
        QVERIFY(s->telegrammPath.startsWith(station.path() + QStringLiteral("/services/telegramm")));
    }

    void attributeConversions_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bool word true is false") << QByteArray("<Station telemetryEnabled=\"true\"/>") << "telemetryEnabled" << "0";
        QTest::newRow("bool 1 is true") << QByteArray("<CommonOptions tuTest=\"1\"/>") << "tuTest" << "1";
        QTest::newRow("bool 01 is false") << QByteArray("<CommonOptions tuTest=\"01\"/>") << "tuTest" << "0";
        QTest::newRow("int not a number") << QByteArray("<CommonOptions indicatorType=\"dial\"/>") << "indicatorType" << "0";
        QTest::newRow("int with a fraction") << QByteArray("<CommonOptions stopFlightCount=\"4.5\"/>") << "stopFlightCount" << "0";
        QTest::newRow("double not a number") << QByteArray("<Autosearch stopThreshold=\"six\"/>") << "stopThreshold" << "0";
        QTest::newRow("double with comma") << QByteArray("<DeltaError errorT=\"0,5\"/>") << "errorT" << "0";
        QTest::newRow("empty double") << QByteArray("<DeltaError/>") << "errorT" << "0";
        QTest::newRow("later section wins") << QByteArray("<CommonOptions indicatorType=\"1\"/><CommonOptions indicatorType=\"2\"/>")
                                            << "indicatorType" << "2";
        QTest::newRow("CommonOptions after Station wins") << QByteArray("<Station telemetryEnabled=\"0\"/><CommonOptions telemetryEnabled=\"1\"/>")
                                                         << "telemetryEnabled" << "1";
        QTest::newRow("unknown sections ignored") << QByteArray("<Other indicatorType=\"3\"/><commonoptions indicatorType=\"3\"/>")
                                                  << "indicatorType" << "0";
    }

    void attributeConversions()
    {
        QFETCH(QByteArray, section);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        TestStation station;
        station.activate();
        station.writeSettings(configWith(section));
        QCOMPARE(settings()->load(), 0);
        StationSettings *s = settings();
        QString actual;
        if (field == QLatin1String("telemetryEnabled")) actual = QString::number(s->telemetryEnabled);
        else if (field == QLatin1String("tuTest")) actual = QString::number(s->tuTest);
        else if (field == QLatin1String("indicatorType")) actual = QString::number(s->indicatorType);
        else if (field == QLatin1String("stopFlightCount")) actual = QString::number(s->stopFlightCount);
        else if (field == QLatin1String("stopThreshold")) actual = QString::number(s->stopThreshold);
        else if (field == QLatin1String("errorT")) actual = QString::number(s->errorT);
        QCOMPARE(actual, expected);
    }

    void stationLogLines_data()
    {
        QTest::addColumn<QByteArray>("station");
        QTest::addColumn<bool>("checkLine");
        QTest::addColumn<QByteArray>("angleLine");
        QTest::newRow("check enabled, 96.5") << QByteArray("distanceDataCheckDisabled=\"0\" overStationAngle=\"96.5\"")
                                             << true << QByteArray("overStationAngle: 96.500000");
        QTest::newRow("check disabled, 95.9") << QByteArray("distanceDataCheckDisabled=\"1\" overStationAngle=\"95.9\"")
                                              << false << QByteArray();
        QTest::newRow("93.5") << QByteArray("distanceDataCheckDisabled=\"1\" overStationAngle=\"93.5\"") << false
                              << QByteArray("overStationAngle: 93.500000");
    }

    void stationLogLines()
    {
        QFETCH(QByteArray, station);
        QFETCH(bool, checkLine);
        QFETCH(QByteArray, angleLine);
        TestStation dir;
        dir.activate();
        dir.writeSettings(configWith("<Station " + station + "/>"));
        const int before = eventLogText().size();
        QCOMPARE(settings()->load(), 0);
        const QByteArray logged = eventLogText().mid(before);
        QCOMPARE(logged.contains(":\tDistance data check enabled!\n"), checkLine);
        QCOMPARE(logged.contains("overStationAngle:"), !angleLine.isEmpty());
        if (!angleLine.isEmpty())
            QVERIFY(logged.contains(":\t" + angleLine + "\n"));
    }

    void wigosIdSetting_data()
    {
        // The attribute as written in the file, the value the station uses,
        // and the value the journal line names ("" when none is logged).
        QTest::addColumn<QByteArray>("attribute");
        QTest::addColumn<QString>("used");
        QTest::addColumn<QByteArray>("named");
        QTest::newRow("absent") << QByteArray() << QString() << QByteArray();
        QTest::newRow("empty") << QByteArray("wigosId=\"\"") << QString() << QByteArray();
        QTest::newRow("from the station index") << QByteArray("wigosId=\"0-20001-0-27612\"")
                                                << QStringLiteral("0-20001-0-27612") << QByteArray();
        QTest::newRow("national, letters") << QByteArray("wigosId=\"0-643-1-ABC123\"")
                                           << QStringLiteral("0-643-1-ABC123") << QByteArray();
        QTest::newRow("zeros") << QByteArray("wigosId=\"0-0-0-0\"") << QStringLiteral("0-0-0-0") << QByteArray();
        QTest::newRow("largest parts") << QByteArray("wigosId=\"0-65534-65534-ABCDEFGHIJ123456\"")
                                       << QStringLiteral("0-65534-65534-ABCDEFGHIJ123456") << QByteArray();
        QTest::newRow("spaces around") << QByteArray("wigosId=\" 0-643-1-A \"") << QStringLiteral("0-643-1-A")
                                       << QByteArray();
        QTest::newRow("series 1") << QByteArray("wigosId=\"1-20000-0-27612\"") << QString()
                                  << QByteArray("1-20000-0-27612");
        QTest::newRow("issuer 65535") << QByteArray("wigosId=\"0-65535-0-27612\"") << QString()
                                      << QByteArray("0-65535-0-27612");
        QTest::newRow("issue 65535") << QByteArray("wigosId=\"0-20000-65535-27612\"") << QString()
                                     << QByteArray("0-20000-65535-27612");
        QTest::newRow("issuer with a leading zero") << QByteArray("wigosId=\"0-020000-0-27612\"") << QString()
                                                    << QByteArray("0-020000-0-27612");
        QTest::newRow("no local identifier") << QByteArray("wigosId=\"0-20000-0-\"") << QString()
                                             << QByteArray("0-20000-0-");
        QTest::newRow("local identifier of 17") << QByteArray("wigosId=\"0-1-1-ABCDEFGHIJ1234567\"") << QString()
                                                << QByteArray("0-1-1-ABCDEFGHIJ1234567");
        QTest::newRow("underscore") << QByteArray("wigosId=\"0-20000-0-276_12\"") << QString()
                                    << QByteArray("0-20000-0-276_12");
        QTest::newRow("five parts") << QByteArray("wigosId=\"0-20000-0-27612-1\"") << QString()
                                    << QByteArray("0-20000-0-27612-1");
        QTest::newRow("the bare index") << QByteArray("wigosId=\"27612\"") << QString() << QByteArray("27612");
        QTest::newRow("Cyrillic letter") << QByteArray("wigosId=\"0-643-1-\xd0\x96\"") << QString()
                                         << QByteArray("0-643-1-\xd0\x96");
        QTest::newRow("line break inside") << QByteArray("wigosId=\"0-643-1-A&#10;B\"") << QString()
                                           << QByteArray("0-643-1-A?B");
    }

    void wigosIdSetting()
    {
        // A malformed identifier is named in the journal with the form it
        // should have, and the station goes on as if it had none.
        QFETCH(QByteArray, attribute);
        QFETCH(QString, used);
        QFETCH(QByteArray, named);
        TestStation dir;
        dir.activate();
        settings()->wigosId = QStringLiteral("0-1-1-STALE");
        dir.writeSettings(configWith("<Station index=\"27612\" " + attribute + "/>"));
        const int before = eventLogText().size();
        QCOMPARE(settings()->load(), 0);
        QCOMPARE(settings()->wigosId, used);
        const QByteArray logged = eventLogText().mid(before);
        QCOMPARE(logged.contains("wigosId"), !named.isEmpty());
        if (!named.isEmpty())
            QVERIFY2(logged.contains("Station wigosId \"" + named + "\" is not a WIGOS station identifier of the form 0-issuer-issue-local"),
                     logged.constData());
    }

    void saveRewritesOnlyZondAndMeteo()
    {
        TestStation station;
        station.activate();
        station.writeSettings(configWith(" <Zond A=\"old\"/>\n <Station index=\"26063\" latitude=\"59.97\"/>\n"
                                         " <Meteo temperature=\"1\"/>\n <!-- kept -->\n <Distance window=\"60\"/>\n"));
        QCOMPARE(settings()->load(), 0);
        settings()->zond->A = QStringLiteral("1.5");
        settings()->zond->M = QStringLiteral("9");
        settings()->meteo->cloudiness = QStringLiteral("32500");

        // The working directory is elsewhere: the file written is still the
        // one that load() reads.
        QTemporaryDir elsewhere;
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(elsewhere.path());
        const int result = settings()->save(QStringLiteral("settings.xml"));
        QDir::setCurrent(oldCwd);
        QCOMPARE(result, 0);
        QVERIFY(!QFile::exists(elsewhere.filePath(QStringLiteral("settings.xml"))));

        QDomDocument doc;
        QVERIFY(doc.setContent(station.readFile(QStringLiteral("settings.xml"))));
        QStringList order;
        for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            order << e.tagName();
        QCOMPARE(order, QStringList({"Station", "Distance", "Meteo", "Zond"}));
        const QDomElement st = doc.documentElement().firstChildElement(QStringLiteral("Station"));
        QCOMPARE(st.attribute(QStringLiteral("latitude")), QStringLiteral("59.97"));
        const QDomElement z = doc.documentElement().lastChildElement(QStringLiteral("Zond"));
        QCOMPARE(z.attribute(QStringLiteral("A")), QStringLiteral("1.5"));
        QCOMPARE(z.attribute(QStringLiteral("M")), QStringLiteral("9"));
        QCOMPARE(z.attributes().count(), 8);
        QCOMPARE(doc.documentElement().lastChildElement(QStringLiteral("Meteo")).attribute(QStringLiteral("cloudiness")),
                 QStringLiteral("32500"));
        QVERIFY(station.readFile(QStringLiteral("settings.xml")).contains("<!-- kept -->"));
        // Indentation of one space per level.
        QVERIFY(station.readFile(QStringLiteral("settings.xml")).contains("\n <Station"));

        // What was saved loads back.
        settings()->zond->A.clear();
        QCOMPARE(settings()->load(), 0);
        QCOMPARE(settings()->zond->A, QStringLiteral("1.5"));
    }

    void operatorAidsSection_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QList<bool>>("expected"); // detection, auto start, panel, sound, Sun log
        QTest::newRow("no section: all off, sound on") << QByteArray() << QList<bool>{false, false, false, true, false};
        QTest::newRow("empty section: the same") << QByteArray(" <OperatorAids/>\n")
                                                 << QList<bool>{false, false, false, true, false};
        QTest::newRow("every aid on")
            << QByteArray(" <OperatorAids releaseDetection=\"1\" releaseAutoStart=\"1\" healthPanel=\"1\""
                          " alarmSound=\"0\" sunCalibration=\"1\"/>\n")
            << QList<bool>{true, true, true, false, true};
        QTest::newRow("only \"1\" is on") << QByteArray(" <OperatorAids releaseDetection=\"true\" healthPanel=\"yes\"/>\n")
                                          << QList<bool>{false, false, false, true, false};
        QTest::newRow("the name is case-sensitive")
            << QByteArray(" <operatoraids releaseDetection=\"1\"/>\n") << QList<bool>{false, false, false, true, false};
    }

    void operatorAidsSection()
    {
        QFETCH(QByteArray, section);
        QFETCH(QList<bool>, expected);
        TestStation station;
        station.activate();
        settings()->resetForTests();
        station.writeSettings(configWith(" <Station index=\"26063\"/>\n" + section + " <Zond A=\"1\"/>\n"));
        QCOMPARE(settings()->load(), 0);
        const OperatorAidsSettings &aids = settings()->operatorAids;
        QCOMPARE((QList<bool>{aids.releaseDetection, aids.releaseAutoStart, aids.healthPanel, aids.alarmSound,
                              aids.sunCalibration}),
                 expected);

        // Saving the operator's dialogs keeps the section as it was read.
        QCOMPARE(settings()->save(), 0);
        const QByteArray saved = station.readFile(QStringLiteral("settings.xml"));
        if (!section.isEmpty()) {
            QDomDocument before;
            QDomDocument after;
            QVERIFY(before.setContent(configWith(section)));
            QVERIFY(after.setContent(saved));
            const QDomElement was = before.documentElement().firstChildElement();
            const QDomElement is = after.documentElement().firstChildElement(was.tagName());
            QVERIFY2(!is.isNull(), saved.constData());
            QCOMPARE(is.attributes().count(), was.attributes().count());
            for (int i = 0; i < was.attributes().count(); ++i) {
                const QDomAttr a = was.attributes().item(i).toAttr();
                QCOMPARE(is.attribute(a.name()), a.value());
            }
        }
    }

    void saveAddsAMissingZond()
    {
        TestStation station;
        station.activate();
        station.writeSettings(configWith(" <Station index=\"1\"/>\n"));
        settings()->zond->K = QStringLiteral("0.7");
        QCOMPARE(settings()->save(), 0);
        QDomDocument doc;
        QVERIFY(doc.setContent(station.readFile(QStringLiteral("settings.xml"))));
        QCOMPARE(doc.documentElement().lastChildElement().tagName(), QStringLiteral("Zond"));
        QCOMPARE(doc.documentElement().lastChildElement().attribute(QStringLiteral("K")), QStringLiteral("0.7"));
    }

    // The same values saved twice give the same bytes: Meteo and Zond in their
    // fixed order, every other section with its attributes in the order read,
    // the declaration as it was written.
    void saveIsOrderedAndRepeatable()
    {
        TestStation station;
        station.activate();
        const QByteArray base =
            "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n"
            "<Config>\n"
            "  <Zond M=\"8\" A=\"1\"/>\n"
            "  <Station writeCRDWithoutLock=\"0\" index=\"26063\" latitude=\"59.97\" altitude=\"4\" north=\"1.5\"/>\n"
            "  <!-- operator's note -->\n"
            "  <OperatorAids zeta=\"1\" alpha=\"2\" mid=\"3\"><Hint text=\"a&#10;b\" at=\"x\"/></OperatorAids>\n"
            "  <Meteo cloudiness=\"325//\" temperature=\"-5.2\"/>\n"
            "  <Distance window=\"60\" P=\"0.1\" delay=\"2\">kept text</Distance>\n"
            "</Config>\n";
        station.writeSettings(base);
        QCOMPARE(settings()->load(), 0);
        settings()->zond->R1 = QStringLiteral("4 & <5>");
        settings()->meteo->humidity = QStringLiteral("81\"");
        QCOMPARE(settings()->save(), 0);
        const QByteArray first = station.readFile(QStringLiteral("settings.xml"));
        QCOMPARE(first, QByteArray(
            "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n"
            "<Config>\n"
            " <Station writeCRDWithoutLock=\"0\" index=\"26063\" latitude=\"59.97\" altitude=\"4\" north=\"1.5\"/>\n"
            " <!-- operator's note -->\n"
            " <OperatorAids zeta=\"1\" alpha=\"2\" mid=\"3\">\n"
            "  <Hint text=\"a&#10;b\" at=\"x\"/>\n"
            " </OperatorAids>\n"
            " <Distance window=\"60\" P=\"0.1\" delay=\"2\">kept text</Distance>\n"
            " <Meteo temperature=\"-5.2\" pressure=\"\" humidity=\"81&quot;\" windspeed=\"\" winddirection=\"\" cloudiness=\"325//\"/>\n"
            " <Zond A=\"1\" B=\"\" C=\"\" R1=\"4 &amp; &lt;5&gt;\" R2=\"\" K=\"\" N=\"\" M=\"8\"/>\n"
            "</Config>\n"));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(settings()->load(), 0);
            QCOMPARE(settings()->save(), 0);
            QCOMPARE(station.readFile(QStringLiteral("settings.xml")), first);
        }
        QCOMPARE(settings()->zond->R1, QStringLiteral("4 & <5>"));
    }

    // A reference to an entity the document does not declare is read as an
    // empty node and written as nothing: it must not change the form the
    // rest is written in, or the next save writes other bytes.
    void saveOfEntityReferencesIsRepeatable_data()
    {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("saved");
        const QByteArray sections = " <Meteo temperature=\"\" pressure=\"\" humidity=\"\" windspeed=\"\" winddirection=\"\" cloudiness=\"\"/>\n"
                                    " <Zond A=\"\" B=\"\" C=\"\" R1=\"\" R2=\"\" K=\"\" N=\"\" M=\"\"/>\n";
        QTest::newRow("undeclared, among the sections")
            << QByteArray("<Config>\n &x;\n <Station index=\"1\"/>\n</Config>\n")
            << "<Config>\n <Station index=\"1\"/>\n" + sections + "</Config>\n";
        QTest::newRow("undeclared, alone in a section")
            << QByteArray("<Config>\n <Station index=\"1\">&x;</Station>\n</Config>\n")
            << "<Config>\n <Station index=\"1\"/>\n" + sections + "</Config>\n";
        QTest::newRow("undeclared, beside a character reference")
            << QByteArray("<?xml version=\"1.\"?>\n<Config>\n \n &gx430;&#xd;</Config>\n")
            << "<?xml version=\"1.\"?>\n<Config>\n" + sections + "</Config>\n";
        QTest::newRow("declared, with text")
            << QByteArray("<!DOCTYPE Config [<!ENTITY e \"kept\">]>\n<Config>\n <Distance window=\"60\">&e; text</Distance>\n</Config>\n")
            << "<Config>\n <Distance window=\"60\">kept text</Distance>\n" + sections + "</Config>\n";
    }

    void saveOfEntityReferencesIsRepeatable()
    {
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, saved);
        TestStation station;
        station.activate();
        station.writeSettings(base);
        QCOMPARE(settings()->load(), 0);
        QCOMPARE(settings()->save(), 0);
        QCOMPARE(station.readFile(QStringLiteral("settings.xml")), saved);
        QCOMPARE(settings()->load(), 0);
        QCOMPARE(settings()->save(), 0);
        QCOMPARE(station.readFile(QStringLiteral("settings.xml")), saved);
    }

    // Whatever encoding the file declares, what save writes loads back as the
    // values that were loaded and set.
    void saveWritesWhatLoadRead_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("loaded");  // Station/index as load must read it
        QTest::addColumn<QByteArray>("declarationAfter");
        QTest::addColumn<QByteArray>("bytesAfter"); // a part of the saved file
        const QString e = QString::fromUtf8("\xC3\xA9");
        QTest::newRow("ISO-8859-1") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Config><Station index=\"\xE9\"/></Config>")
                                    << e << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")
                                    << QByteArray("index=\"\xE9\"");
        QTest::newRow("windows-1251") << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?><Config><Station index=\"\xD2\"/></Config>")
                                      << QString::fromUtf8("\xD0\xA2")
                                      << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?>")
                                      << QByteArray("index=\"\xD2\"");
        QTest::newRow("UTF-7") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-7\"?><Config><Station index=\"+AOk-1+-2\"/></Config>")
                               << e + QStringLiteral("1+2") << QByteArray() << QByteArray();
        QTest::newRow("no declaration") << QByteArray("<Config><Station index=\"\xC3\xA9\"/></Config>") << e << QByteArray()
                                        << QByteArray("index=\"\xC3\xA9\"");
        QTest::newRow("unknown encoding read as UTF-8")
            << QByteArray("<?xml version=\"1.0\" encoding=\"x-none\"?><Config><Station index=\"\xC3\xA9\"/></Config>") << e
            << QByteArray("<?xml version=\"1.0\" encoding=\"x-none\"?>") << QByteArray("index=\"\xC3\xA9\"");
        // The parser takes an apostrophe in the version; a writer that quoted
        // the declaration anew would put it in apostrophes around it and the
        // file would no longer load. Written as read, it saves and loads.
        QTest::newRow("apostrophe in the version")
            << QByteArray("<?xml version=\"1'0\" encoding=\"UTF-8\"?>\n<Config>\n <Zond A=\"1\"/>\n <Station index=\"\xC3\xA9\"/>\n</Config>\n")
            << e << QByteArray("<?xml version=\"1'0\" encoding=\"UTF-8\"?>") << QByteArray("index=\"\xC3\xA9\"");
    }

    void saveWritesWhatLoadRead()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, loaded);
        QFETCH(QByteArray, declarationAfter);
        QFETCH(QByteArray, bytesAfter);
        TestStation station;
        station.activate();
        station.writeSettings(file);
        QCOMPARE(settings()->load(), 0);
        QCOMPARE(settings()->station->index, loaded);
        // Values the encoding may or may not carry: Cyrillic, Latin, "+", a sign.
        settings()->zond->A = QString::fromUtf8("\xD0\x90\xC3\xA9+-\xE2\x84\x83");
        settings()->meteo->cloudiness = QStringLiteral("+1 +AOk-");
        QCOMPARE(settings()->save(), 0);
        const QByteArray saved = station.readFile(QStringLiteral("settings.xml"));
        if (!declarationAfter.isEmpty())
            QVERIFY2(saved.startsWith(declarationAfter + "\n"), saved.constData());
        QVERIFY2(saved.contains(bytesAfter), saved.constData());
        settings()->zond->A.clear();
        settings()->meteo->cloudiness.clear();
        settings()->station->index.clear();
        QCOMPARE(settings()->load(), 0);
        QCOMPARE(settings()->station->index, loaded);
        QCOMPARE(settings()->zond->A, QString::fromUtf8("\xD0\x90\xC3\xA9+-\xE2\x84\x83"));
        QCOMPARE(settings()->meteo->cloudiness, QStringLiteral("+1 +AOk-"));
        // And a second save changes nothing.
        QCOMPARE(settings()->save(), 0);
        QCOMPARE(station.readFile(QStringLiteral("settings.xml")), saved);
    }

    void saveFailures_data()
    {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<bool>("targetWritable");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("loadResult"); // of the base, before and after the save
        QTest::newRow("no base file") << QByteArray() << true << -1 << -1;
        QTest::newRow("base not well-formed") << QByteArray("<Config>") << true << -2 << -2;
        QTest::newRow("base wrong root") << QByteArray("<Other/>") << true << -3 << -3;
        QTest::newRow("target not writable") << configWith("") << false << -1 << 0;
        // An instruction that is no declaration but gives the encoding the
        // reader goes by: written back as UTF-8 under it, the station index
        // would read as two other characters.
        QTest::newRow("instruction read as a declaration")
            << QByteArray("<?xmlfoo version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Config>\n <Station index=\"\xe9\"/>\n</Config>\n")
            << true << -2 << 0;
        QTest::newRow("base nested too deeply") << nested(65) << true << -2 << -2;
        QTest::newRow("base nested 40000 deep") << nested(40000) << true << -2 << -2;
        // A control byte in an instruction stops the streaming depth pass,
        // so the depth is bounded by the literal start tags: 64 here, the
        // limit, and the file loads. The two sections save appends would
        // put the rewritten text beyond it, and that text would not load.
        QTest::newRow("rewrite beyond the start-tag bound")
            << QByteArray("<?note \x01 " + QByteArray(62, '<') + "?>\n<Config>\n <Station index=\"1\"/>\n</Config>\n")
            << true << -2 << 0;
        // An instruction that merely starts like the declaration gives the
        // parser its encoding, while the writer writes UTF-8: the section's
        // character data would read back as other characters, more of them
        // with every save.
        QTest::newRow("character data read in another encoding")
            << QByteArray("<?xmlfoo version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Config>\n"
                          " <Station index=\"1\"><![CDATA[\xe9]]></Station>\n</Config>\n")
            << true << -2 << 0;
    }

    void saveFailures()
    {
        QFETCH(QByteArray, base);
        QFETCH(bool, targetWritable);
        QFETCH(int, result);
        QFETCH(int, loadResult);
        TestStation station;
        station.activate();
        if (!base.isEmpty())
            station.writeSettings(base);
        QCOMPARE(settings()->load(), loadResult);
        const QString target = targetWritable ? QStringLiteral("settings.xml")
                                              : QStringLiteral("/nonexistent/dir/settings.xml");
        QCOMPARE(settings()->save(target), result);
        if (!base.isEmpty())
            QCOMPARE(station.readFile(QStringLiteral("settings.xml")), base);
        QCOMPARE(settings()->load(), loadResult);
    }
};

WEXA_TEST_MAIN(TestSettings)
#include "tst_config_settings.moc"
