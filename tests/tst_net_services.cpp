// The service table against its other readers: the simulator keeps its own
// defaults (it shares no code with the station), and scripts/run-station
// reads the program names from the table's text.
#include "net/services.h"

#include "sim_app.h"

#include <QProcess>
#include <QSet>
#include <QtTest>

// Compares the compiled service table with two independent readings of the same facts, and checks
// that its rows can be told apart. The port test is data-driven: its data function pairs a link
// with the simulator's port, and the test looks that link up in the table. The program-name test
// runs the script's own sed expression over the header's text, so a change to the header's layout
// can fail it even when the values stay the same. The tests share no state.
class TestNetServices : public QObject
{
    Q_OBJECT

private slots:
    void simulatorDefaultsAreTheTable_data()
    {
        QTest::addColumn<int>("link");
        QTest::addColumn<int>("simulatorPort");
        const ShellOptions sim;
        QTest::newRow("angle") << int(services::Link::Angle) << int(sim.anglePort);
        QTest::newRow("range") << int(services::Link::Range) << int(sim.rangePort);
        QTest::newRow("drive") << int(services::Link::Drive) << int(sim.drivePort);
        QTest::newRow("telemetry") << int(services::Link::Telemetry) << int(sim.telemetryPort);
    }
    void simulatorDefaultsAreTheTable()
    {
        QFETCH(int, link);
        QFETCH(int, simulatorPort);
        QCOMPARE(int(services::port(services::Link(link))), simulatorPort);
    }

    // A set drops duplicates, so a repeated value leaves it smaller than the row count. Comparing
    // addresses also requires the lookup to return this very row: with a repeated link, one of the
    // two rows would fail.
    void tableRowsAreDistinct()
    {
        QSet<int> ports, links;
        QSet<QByteArray> names;
        for (const services::Service &s : services::kServices) {
            ports.insert(s.port);
            links.insert(int(s.link));
            names.insert(s.name);
            QCOMPARE(&services::service(s.link), &s);
        }
        QCOMPARE(ports.size(), services::kServiceCount);
        QCOMPARE(links.size(), services::kServiceCount);
        QCOMPARE(names.size(), services::kServiceCount);
        QVERIFY2(!ports.contains(services::kLocalServerPort), "the local server shares a service port");
    }

    // The expression scripts/run-station applies to the table's text.
    void runStationReadsTheProgramNames()
    {
        QFile script(QStringLiteral(WEXA_SOURCE_DIR "/scripts/run-station"));
        QVERIFY(script.open(QIODevice::ReadOnly));
        const QByteArray text = script.readAll();
        const int at = text.indexOf("programs=$(sed -n '");
        QVERIFY2(at >= 0, "run-station no longer reads the table with sed");
        // The first quote found from here is the one ending the search text, so the expression
        // runs from behind it to the next quote and cannot itself contain one.
        const int from = text.indexOf('\'', at) + 1;
        const QByteArray expression = text.mid(from, text.indexOf('\'', from) - from);

        QProcess sed;
        sed.start(QStringLiteral("sed"), {QStringLiteral("-n"), QString::fromLatin1(expression),
                                          QStringLiteral(WEXA_SOURCE_DIR "/src/net/services.h")});
        QVERIFY2(sed.waitForFinished(10000), "sed did not finish within 10 s");
        QStringList expected;
        for (const services::Service &s : services::kServices) {
            if (s.executable)
                expected << QString::fromLatin1(s.executable).remove(QStringLiteral(".exe"));
        }
        // Lists compare in order, so sed must print the names in table order.
        QCOMPARE(QString::fromLatin1(sed.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 expected);
    }
};

QTEST_GUILESS_MAIN(TestNetServices)
#include "tst_net_services.moc"
