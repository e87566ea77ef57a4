// The report window offscreen on a small flight with a spurious inversion:
// the archive's list, opening, a quality-control mark, saving, re-opening;
// and the program without a window for scripts.

#include "file_bytes.h"
#include "flight_list.h"
#include "inversion_flight.h"
#include "report_run.h"
#include "report_window.h"

#include <QCryptographicHash>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace report;

namespace {

QString partB(const QString &temp)
{
    for (const QString &part : temp.split(QStringLiteral("\n\n")))
        if (part.trimmed().startsWith(QLatin1String("TTBB")))
            return part;
    return QString();
}

// Waits for the window's computation, with a time-out.
bool waitForResult(ReportWindow &w)
{
    if (!w.isBusy())
        return true;
    QSignalSpy spy(&w, &ReportWindow::recomputed);
    while (w.isBusy())
        if (!spy.wait(20000))
            return false;
    return spy.last().at(0).toBool();
}

} // namespace

class TestReportWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir root;
    QString april, march; // base names
    QByteArray stationFiles; // hash of the station's own files

    QByteArray hashStationFiles() const
    {
        QCryptographicHash h(QCryptographicHash::Sha256);
        for (const QString &base : {april, march})
            for (const char *s : {"info", "crd", "crdf", "tu"})
                h.addData(readAll(base + QLatin1String(s)));
        return h.result();
    }
    // Pressures around the inversion in the flight's profile.
    static void inversionLayer(const Profile &p, double &pLow, double &pHigh)
    {
        pLow = pHigh = kMissing;
        for (const ProfileLevel &l : p.levels) {
            if (std::isnan(pHigh) && l.height >= inversion::kBottom - 300)
                pHigh = l.pressure;
            if (std::isnan(pLow) && l.height >= inversion::kTop + 300)
                pLow = l.pressure;
        }
    }
    static bool soundingHasInversion(const ReportWindow &w)
    {
        double pLow, pHigh;
        inversionLayer(w.products().profile, pLow, pHigh);
        std::vector<std::pair<double, double>> sig;
        for (const Level &l : w.sounding().significantTemperature)
            if (!std::isnan(l.temperature))
                sig.emplace_back(l.pressure, l.temperature);
        return inversion::hasInversion(sig, pLow, pHigh);
    }
    static bool tempHasInversion(const ReportWindow &w, const QString &text)
    {
        double pLow, pHigh;
        inversionLayer(w.products().profile, pLow, pHigh);
        return inversion::hasInversion(inversion::partBTemperatures(partB(text)), pLow, pHigh);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(root.isValid(), "temporary directory");
        // Archive months as the station keeps them; the March flight is a
        // copy with its launch moved a month back.
        for (const char *m : {"2016/03", "2016/04", "2016/06"})
            QVERIFY(QDir(root.path()).mkpath(QLatin1String(m)));
        april = synthetic::write(inversion::flight(), root.path() + QStringLiteral("/2016/04"), true).base;
        const QString marchDir = root.path() + QStringLiteral("/2016/03");
        const QString june = synthetic::write(inversion::flight(4000), root.path() + QStringLiteral("/2016/06"), true).base;
        march = marchDir + QStringLiteral("/2.3.2016-10.36.");
        for (const char *s : {"crd", "crdf", "tu"})
            QVERIFY(QFile::copy(june + QLatin1String(s), march + QLatin1String(s)));
        writeAll(march + QStringLiteral("info"), readAll(june + QStringLiteral("info")).replace("StartMonth:\t4", "StartMonth:\t3"));
        // Not a flight: an info file with nothing else.
        writeAll(marchDir + QStringLiteral("/stray.info"), "nothing\n");
        RunRequest r;
        r.baseName = april;
        r.zone = QTimeZone::utc();
        const RunOutcome out = runReport(r);
        QVERIFY2(out.ok, qPrintable(out.error));
        stationFiles = hashStationFiles();
    }

    void monthFolders_data()
    {
        QTest::addColumn<QString>("archivePath");
        QTest::addColumn<QStringList>("folders");
        QTest::newRow("middle of the year") << "/a/2021/03" << QStringList{"/a/2021/02", "/a/2021/03", "/a/2021/04"};
        QTest::newRow("January, trailing slash") << "/a/2021/01/" << QStringList{"/a/2020/12", "/a/2021/01", "/a/2021/02"};
        QTest::newRow("December") << "C:/w/2021/12" << QStringList{"C:/w/2021/11", "C:/w/2021/12", "C:/w/2022/01"};
        QTest::newRow("no month at the end") << "/a/flights" << QStringList{"/a/flights"};
        QTest::newRow("month 13") << "/a/2021/13" << QStringList{"/a/2021/13"};
    }
    void monthFolders()
    {
        QFETCH(QString, archivePath);
        QFETCH(QStringList, folders);
        QCOMPARE(archiveMonthFolders(archivePath), folders);
    }

    void flightList()
    {
        ReportWindow w;
        w.showFlightList(archiveMonthFolders(root.path() + QStringLiteral("/2016/04")));
        QTableWidget *t = w.flightTable();
        // June is two months away; the stray info file is no flight.
        QCOMPARE(t->rowCount(), 2);
        QCOMPARE(t->item(0, 0)->text(), QStringLiteral("02.04.2016 10:36"));
        QCOMPARE(t->item(1, 0)->text(), QStringLiteral("02.03.2016 10:36"));
        QCOMPARE(t->item(0, 3)->text(), QStringLiteral("есть"));
        QCOMPARE(t->item(1, 3)->text(), QStringLiteral("нет"));
        // 12.5 km at 6 m/s, 4 km for the short one.
        QCOMPARE(t->item(0, 2)->text(), QStringLiteral("12.5"));
        QCOMPARE(t->item(1, 2)->text(), QStringLiteral("4.0"));
        QCOMPARE(t->item(0, 1)->text(), QStringLiteral("0:34:27"));
        // Choosing a row opens that flight.
        t->setCurrentCell(1, 0);
        emit t->cellActivated(1, 0);
        QVERIFY2(waitForResult(w), qPrintable(w.statusText()));
        QCOMPARE(w.flightBaseName(), march);
    }

    // Open, mark the inversion bad for temperature, save, open again.
    void markSaveReopen()
    {
        const QString qc = april + QLatin1String(kQcSuffix);
        QFile::remove(qc);
        QStringList asked;
        {
            ReportWindow w;
            w.setReplaceQuestion([&](const QStringList &p) { asked << p; return true; });
            QVERIFY(w.openFlight(april));
            QVERIFY2(waitForResult(w), qPrintable(w.statusText()));
            QVERIFY2(soundingHasInversion(w), "the fixture's inversion is a significant feature");
            QVERIFY(tempHasInversion(w, w.tempView()->toPlainText()));
            QVERIFY(w.levelTable()->rowCount() > 10);
            // What the program wrote before is what the window shows.
            QCOMPARE(w.products().tempText, readAll(april + QLatin1String(kTempSuffix)));

            // Kept to the tenth of a second, as the file has it.
            const double from = 466.7, to = 533.3;
            QCOMPARE(std::round(inversion::secondsAt(inversion::kBottom - 100) * 10) / 10, from);
            w.addMark({QcQuantity::Temperature, inversion::secondsAt(inversion::kBottom - 100), inversion::secondsAt(inversion::kTop + 100)});
            // Stored before the result is there.
            QcMarks stored;
            QString error;
            QVERIFY2(parseQcFile(readAll(qc), stored, error), qPrintable(error));
            QVERIFY(stored == (QcMarks{{QcQuantity::Temperature, from, to}}));
            QVERIFY2(waitForResult(w), qPrintable(w.statusText()));
            QVERIFY2(!soundingHasInversion(w), "the mark takes the inversion out of the significant levels");
            QVERIFY(!tempHasInversion(w, w.tempView()->toPlainText()));
            // The BUFR is the one of the marked flight (whose content the
            // quality-control checks look into).
            RunRequest r;
            r.baseName = april;
            r.zone = QTimeZone::utc();
            r.marks = stored;
            FlightInput in;
            QStringList notes;
            QVERIFY(readFlight(r, in, notes, error));
            ReportProducts expected;
            QVERIFY(makeProducts(in, r, expected, error));
            QCOMPARE(w.products().bufr, expected.bufr);
            QVERIFY(w.products().bufr != readAll(april + QLatin1String(kBufrSuffix)));

            // A second mark and its removal recompute the same result.
            w.addMark({QcQuantity::Wind, 100, 200});
            w.removeMark(1);
            QVERIFY2(waitForResult(w), qPrintable(w.statusText()));
            QCOMPARE(w.products().bufr, expected.bufr);
            QCOMPARE(w.marks().size(), size_t(1));

            QVERIFY(w.save());
            QVERIFY2(asked.isEmpty(), "the files were this program's own");
            QVERIFY2(w.statusText().contains(april + QLatin1String(kTempSuffix)), qPrintable(w.statusText()));
            QCOMPARE(readAll(april + QLatin1String(kTempSuffix)), expected.tempText);
            QCOMPARE(readAll(april + QLatin1String(kBufrSuffix)), expected.bufr);
            QCOMPARE(readAll(april + QLatin1String(kProfileSuffix)), expected.profileText);
        }
        {
            ReportWindow w;
            QVERIFY(w.openFlight(april));
            QVERIFY2(waitForResult(w), qPrintable(w.statusText()));
            QCOMPARE(w.marks().size(), size_t(1));
            QVERIFY(!soundingHasInversion(w));
            QCOMPARE(w.products().tempText, readAll(april + QLatin1String(kTempSuffix)));
        }
        QCOMPARE(hashStationFiles(), stationFiles);
    }

    // A message edited by someone else is replaced only when the operator agrees.
    void saveAsksBeforeForeignFiles_data()
    {
        QTest::addColumn<bool>("agree");
        QTest::newRow("keeps them") << false;
        QTest::newRow("replaces them") << true;
    }
    void saveAsksBeforeForeignFiles()
    {
        QFETCH(bool, agree);
        const QString path = april + QLatin1String(kTempSuffix);
        writeAll(path, "TTAA edited by hand=\n");
        ReportWindow w;
        QStringList asked;
        w.setReplaceQuestion([&](const QStringList &p) { asked << p; return agree; });
        QVERIFY(w.openFlight(april));
        QVERIFY2(waitForResult(w), qPrintable(w.statusText()));
        QCOMPARE(w.save(), agree);
        QCOMPARE(asked, QStringList{path});
        QCOMPARE(readAll(path), agree ? w.products().tempText : QByteArray("TTAA edited by hand=\n"));
    }

    // The program for scripts: no window even with a flight given, files
    // written, the same every time; a broken flight is an error, not a hang.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("env");
        QTest::newRow("--no-window") << QStringList{"--no-window"} << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=:987"};
        QTest::newRow("variable") << QStringList{} << QStringList{"WEXA_REPORT_NO_WINDOW=1", "DISPLAY=:987"};
        QTest::newRow("offscreen platform") << QStringList{} << QStringList{"QT_QPA_PLATFORM=offscreen", "DISPLAY=:987"};
        QTest::newRow("no display") << QStringList{} << QStringList{};
    }
    void commandLine()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, env);
        const QByteArray binary = qgetenv("WEXA_REPORT_BINARY");
        QVERIFY2(!binary.isEmpty(), "WEXA_REPORT_BINARY names the program");
        QProcessEnvironment e;
        e.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        e.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        for (const QString &kv : env)
            e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        auto run = [&](const QStringList &args, int &code) {
            QProcess p;
            p.setProcessEnvironment(e);
            p.start(QString::fromLocal8Bit(binary), options + args);
            const bool finished = p.waitForFinished(60000);
            if (!finished) {
                p.kill();
                p.waitForFinished(5000);
            }
            code = finished ? p.exitCode() : -1;
            return finished;
        };
        QByteArray first[3];
        const char *outputs[] = {kProfileSuffix, kTempSuffix, kBufrSuffix};
        for (int round = 0; round < 2; ++round) {
            int code = 0;
            QVERIFY2(run({march, QStringLiteral("*")}, code), "the program ends by itself without a window");
            QCOMPARE(code, 0);
            for (int i = 0; i < 3; ++i) {
                const QByteArray bytes = readAll(march + QLatin1String(outputs[i]));
                QVERIFY(!bytes.isEmpty());
                if (round == 0)
                    first[i] = bytes;
                else
                    QCOMPARE(bytes, first[i]);
            }
        }
        // A flight named by hand with one of its files: the whole report.
        int code = 0;
        QVERIFY(QFile::remove(march + QLatin1String(kTempSuffix)));
        QVERIFY2(run({march + QStringLiteral("info")}, code), "the program ends by itself without a window");
        QCOMPARE(code, 0);
        QCOMPARE(readAll(march + QLatin1String(kTempSuffix)), first[1]);
        QVERIFY2(run({root.path() + QStringLiteral("/none."), QStringLiteral("*")}, code), "a missing flight ends the program");
        QCOMPARE(code, 1);
    }
};

QTEST_MAIN(TestReportWindow)
#include "tst_report_window.moc"
