// The report window offscreen on a small flight with a spurious inversion:
// the archive's list, opening, a quality-control mark, saving, re-opening;
// and the program without a window for scripts.

#include "file_bytes.h"
#include "flight_list.h"
#include "inversion_flight.h"
#include "report_run.h"
#include "report_window.h"
#include "diagrams.h"

#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_shapeitem.h>

#include <QCryptographicHash>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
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

// A drag with the left button from a to b, as the mouse makes it.
void drag(QWidget *widget, QPoint a, QPoint b)
{
    auto send = [widget](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &e);
    };
    send(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (a + b) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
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

            // Kept to the tenth of a second, as the file has it, rounded
            // outwards (466.67 s and 533.33 s).
            const double from = 466.6, to = 533.4;
            QVERIFY(inversion::secondsAt(inversion::kBottom - 100) - from < 0.1);
            QVERIFY(to - inversion::secondsAt(inversion::kTop + 100) < 0.1);
            w.addMark({QcQuantity::Temperature, inversion::secondsAt(inversion::kBottom - 100), inversion::secondsAt(inversion::kTop + 100)});
            // Stored before the result is there.
            QcMarks stored;
            QString error;
            QVERIFY2(parseQcFile(readAll(qc), stored, error), qPrintable(error));
            QVERIFY(stored == (QcMarks{{QcQuantity::Temperature, from, to}}));
            QVERIFY2(waitForResult(w), qPrintable(w.statusText()));
            QVERIFY2(!soundingHasInversion(w), "the mark takes the inversion out of the significant levels");
            // The mark is listed with the layer it took out, in hPa.
            auto *list = w.findChild<QListWidget *>(QStringLiteral("marks"));
            QVERIFY(list && list->count() == 1);
            QVERIFY2(list->item(0)->text().endsWith(QStringLiteral(" гПа)")), qPrintable(list->item(0)->text()));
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
            // The log has each change of the marks and what Save wrote where.
            const QList<QByteArray> log = readAll(april + QLatin1String(kLogSuffix)).trimmed().split('\n');
            QVERIFY(log.size() >= 4);
            QVERIFY2(log[log.size() - 4].endsWith("quality-control marks stored: 1 in " + qc.toUtf8()), log[log.size() - 4].constData());
            QVERIFY2(log[log.size() - 3].endsWith("marks stored: 2 in " + qc.toUtf8()), log[log.size() - 3].constData());
            QVERIFY2(log[log.size() - 2].endsWith("marks stored: 1 in " + qc.toUtf8()), log[log.size() - 2].constData());
            for (const char *suffix : {kProfileSuffix, kTempSuffix, kBufrSuffix})
                QVERIFY2(log.last().contains("report (*, window, 1 marks) written: ") && log.last().contains((april + QLatin1String(suffix)).toUtf8()),
                         log.last().constData());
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

    // The span of a mark chosen as the operator does: a layer dragged on the
    // skew-T diagram (pressure), a span dragged on the height-time plot, or
    // rows of the levels table; then the button. The mark takes the
    // inversion out and shows as a shaded layer on the diagram.
    void markChosenInTheWindow_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("skew-T layer") << "skewT";
        QTest::newRow("height-time span") << "heightTime";
        QTest::newRow("levels table rows") << "table";
    }
    void markChosenInTheWindow()
    {
        QFETCH(QString, route);
        const QString qc = april + QLatin1String(kQcSuffix);
        // The marks the cases before left (their files were saved with
        // them) come back afterwards, whatever happens here.
        struct Restore
        {
            QString path;
            QByteArray bytes;
            bool existed;
            ~Restore()
            {
                QFile::remove(path);
                if (existed)
                    writeAll(path, bytes);
            }
        } restore{qc, readAll(qc), QFile::exists(qc)};
        QFile::remove(qc);
        ReportWindow w;
        w.resize(1280, 720);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, 5000));
        QVERIFY(w.openFlight(april));
        QVERIFY2(waitForResult(w), qPrintable(w.statusText()));
        QVERIFY(soundingHasInversion(w));
        auto *plots = w.findChild<QTabWidget *>(QStringLiteral("plots"));
        auto *side = w.findChild<QTabWidget *>(QStringLiteral("side"));
        auto *skewT = w.findChild<SkewTPlot *>(QStringLiteral("skewT"));
        auto *heightTime = w.findChild<QwtPlot *>(QStringLiteral("heightTime"));
        auto *from = w.findChild<QDoubleSpinBox *>(QStringLiteral("markFrom"));
        auto *to = w.findChild<QDoubleSpinBox *>(QStringLiteral("markTo"));
        auto *button = w.findChild<QPushButton *>(QStringLiteral("markButton"));
        QVERIFY(plots && side && skewT && heightTime && from && to && button);

        // 300 m around the bump: some 30 hPa, several pixels of either plot.
        const double below = inversion::kBottom - 300, above = inversion::kTop + 300;
        const Profile &profile = w.products().profile;
        double pBelow = kMissing, pAbove = kMissing;
        for (const ProfileLevel &l : profile.levels) {
            if (std::isnan(pBelow) && l.height >= below)
                pBelow = l.pressure;
            if (std::isnan(pAbove) && l.height >= above)
                pAbove = l.pressure;
        }
        if (route == QLatin1String("skewT")) {
            plots->setCurrentWidget(skewT);
            QApplication::processEvents();
            QWidget *canvas = skewT->canvas();
            const int x = canvas->width() / 2;
            drag(canvas, QPoint(x, qRound(skewT->transform(QwtPlot::yLeft, pBelow))),
                 QPoint(x, qRound(skewT->transform(QwtPlot::yLeft, pAbove))));
        } else if (route == QLatin1String("heightTime")) {
            plots->setCurrentWidget(heightTime);
            QApplication::processEvents();
            QWidget *canvas = heightTime->canvas();
            const int y = canvas->height() / 2;
            drag(canvas, QPoint(qRound(heightTime->transform(QwtPlot::xBottom, inversion::secondsAt(below) / 60)), y),
                 QPoint(qRound(heightTime->transform(QwtPlot::xBottom, inversion::secondsAt(above) / 60)), y));
        } else {
            QTableWidget *table = w.levelTable();
            side->setCurrentWidget(table);
            for (int r = 0; r < table->rowCount(); ++r) {
                const double t = table->item(r, 8)->data(Qt::UserRole).toDouble();
                if (t >= inversion::secondsAt(below) && t <= inversion::secondsAt(above))
                    table->selectionModel()->select(table->model()->index(r, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
        // The fields hold the span, which holds the bump (within a pixel of
        // the chosen heights for the plots).
        const QString span = QStringLiteral("%1 – %2 s").arg(from->value()).arg(to->value());
        QVERIFY2(from->value() <= inversion::secondsAt(inversion::kBottom) && from->value() >= inversion::secondsAt(below - 150),
                 qPrintable(span));
        QVERIFY2(to->value() >= inversion::secondsAt(inversion::kTop) && to->value() <= inversion::secondsAt(above + 150),
                 qPrintable(span));
        if (route != QLatin1String("table"))
            QCOMPARE(side->currentIndex(), 2); // the page with the button

        button->click();
        QCOMPARE(w.marks().size(), size_t(1));
        QCOMPARE(w.marks().front().quantity, QcQuantity::Temperature);
        QVERIFY(QFile::exists(qc));
        QVERIFY2(waitForResult(w), qPrintable(w.statusText()));
        QVERIFY2(!soundingHasInversion(w), qPrintable(span));
        QVERIFY(!tempHasInversion(w, w.tempView()->toPlainText()));

        // The diagram shades the layer the ascent passed in the span.
        const QwtPlotItemList shades = skewT->itemList(QwtPlotItem::Rtti_PlotShape);
        QCOMPARE(shades.size(), 1);
        const QRectF layer = shades.first()->boundingRect();
        double high = 0, low = 0;
        QVERIFY(ascentPressuresBetween(w.products().profile, w.marks().front().from, w.marks().front().to, high, low));
        QCOMPARE(layer.top(), std::min(high, low));
        QCOMPARE(layer.bottom(), std::max(high, low));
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
        // The flight's log says what became of the files.
        const QByteArray last = readAll(april + QLatin1String(kLogSuffix)).trimmed().split('\n').last();
        QVERIFY2(last.contains("report (*, window, ") && last.contains(agree ? " marks) written: " : " marks) not saved: kept "),
                 last.constData());
        QVERIFY2(last.contains(path.toUtf8()), last.constData());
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

    void skewTBreaksAtGapsAndFitsTheTop()
    {
        // A profile whose temperature is missing for a stretch: the curve
        // stops at the gap and starts again above it, and the diagram's
        // top lies just above the ascent's top.
        Profile profile;
        for (int i = 0; i <= 400; ++i) {
            ProfileLevel l;
            l.seconds = i * 10;
            l.pressure = 1000 * std::exp(-i / 100.0); // to 18.3 hPa
            l.height = l.geopotential = i * 75.0;
            l.temperature = (i >= 150 && i < 170) ? kMissing : 15 - i * 0.2;
            l.dewPoint = l.temperature - 5;
            l.humidity = 50;
            l.windSpeed = 10;
            l.windDirection = 270;
            profile.levels.push_back(l);
        }
        profile.burstIndex = 400;
        const Sounding s = analyseProfile(profile);
        SkewTPlot plot;
        plot.show(profile, s, {});
        int red = 0;
        for (QwtPlotItem *i : plot.itemList(QwtPlotItem::Rtti_PlotCurve)) {
            auto *c = static_cast<QwtPlotCurve *>(i);
            if (c->pen().color() == QColor(Qt::red) && c->pen().widthF() == 2)
                ++red;
        }
        QCOMPARE(red, 2);
        const QwtInterval y = plot.axisInterval(QwtPlot::yLeft);
        QVERIFY2(std::fabs(std::min(y.minValue(), y.maxValue()) - s.topPressure * 0.9) < 1e-6,
                 qPrintable(QStringLiteral("%1 %2").arg(y.minValue()).arg(y.maxValue())));
    }
};

QTEST_MAIN(TestReportWindow)
#include "tst_report_window.moc"
