// The operator aids in the window: with every aid off the window is exactly
// the designed one (same widgets, same pixels); with the Sun log on its
// buttons take the free room beside the Sun fields; the Sun log's file.
#include "app/form1.h"
#include "tracking/sun_calibration.h"
#include "ui/sun_calibration_window.h"
#include "tst_flight_form1_fixture.h"
#include "ui_form1.h"

#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

namespace {

// Texts that follow the clock are set alike in both windows.
void freezeClockTexts(Form1 &w)
{
    // The clock would write the time again between here and the picture.
    w.clockTimer->stop();
    w.ui->label_6->setText(QStringLiteral("12:00:00"));
    w.ui->sunAzLabel->setText(QStringLiteral("180.00"));
    w.ui->sunAltLabel->setText(QStringLiteral("10.00"));
    w.ui->launchdateTimeEdit->setDateTime(QDateTime(QDate(2026, 12, 24), QTime(12, 0)));
    w.setWindowTitle(QStringLiteral("TVIZA"));
}

// A text change re-lays out its layouts through posted events, bottom up:
// every layout is brought up to date before the picture.
void settle(QWidget &w)
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        for (QLayout *layout : w.findChildren<QLayout *>())
            layout->activate();
    }
}

QStringList widgetNames(const QWidget &w)
{
    QStringList names;
    for (const QWidget *child : w.findChildren<QWidget *>())
        names << QString::fromLatin1(child->metaObject()->className()) + QLatin1Char(':') + child->objectName();
    names.sort();
    return names;
}

} // namespace

class TestUiOperatorAids : public QObject
{
    Q_OBJECT

    QTemporaryDir archive;
    HttpReceiver dataServer;

    std::unique_ptr<Form1> window(TestStation &station, const QByteArray &aids)
    {
        const QList<QPair<QByteArray, QByteArray>> edits{{"</Config>", aids + "</Config>"}};
        std::unique_ptr<Form1> w = makeFlightWindow(station, flightSettings(dataServer.port(), edits),
                                                    QStringLiteral("MRZ-3AK"), this);
        w->resize(1280, 720);
        QCoreApplication::processEvents();
        freezeClockTexts(*w);
        settle(*w);
        return w;
    }

private slots:
    void initTestCase() { startEventLogIn(archive.path()); }

    void aidsOffLeaveTheWindowAsDesigned_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::newRow("every aid written as off")
            << QByteArray(" <OperatorAids releaseDetection=\"0\" releaseAutoStart=\"0\" healthPanel=\"0\""
                          " alarmSound=\"1\" sunCalibration=\"0\"/>\n");
        QTest::newRow("an empty section") << QByteArray(" <OperatorAids/>\n");
        QTest::newRow("only the sound, which needs the panel") << QByteArray(" <OperatorAids alarmSound=\"0\"/>\n");
    }

    void aidsOffLeaveTheWindowAsDesigned()
    {
        QFETCH(QByteArray, section);
        QImage designed;
        QStringList designedNames;
        {
            TestStation station;
            std::unique_ptr<Form1> w = window(station, QByteArray());
            designed = w->grab().toImage();
            designedNames = widgetNames(*w);
        }
        StationSettings::instance()->resetForTests();
        TestStation station;
        std::unique_ptr<Form1> w = window(station, section);
        QVERIFY(!w->releaseWatch && !w->healthPanel && !w->sunCalibrationLog);
        QCOMPARE(widgetNames(*w), designedNames);
        const QImage image = w->grab().toImage();
        QCOMPARE(image.size(), designed.size());
        QRect differ;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != designed.pixel(x, y))
                    differ |= QRect(x, y, 1, 1);
        QVERIFY2(image == designed, qPrintable(QStringLiteral("the window's pixels differ from the designed window in %1,%2 %3x%4")
                                                   .arg(differ.x()).arg(differ.y()).arg(differ.width()).arg(differ.height())));
        QVERIFY(!QFile::exists(station.filePath(QLatin1String(kSunCalibrationFileName))));
    }

    void sunButtonsTakeTheFreeRoomBesideTheSunFields()
    {
        StationSettings::instance()->resetForTests();
        TestStation station;
        std::unique_ptr<Form1> w = window(station, " <OperatorAids sunCalibration=\"1\"/>\n");
        QVERIFY(w->sunCalibrationLog);
        QPushButton *centred = w->findChild<QPushButton *>(QStringLiteral("sunCentredButton"));
        QPushButton *log = w->findChild<QPushButton *>(QStringLiteral("sunCalibrationButton"));
        QVERIFY(centred && log);
        QCOMPARE(centred->parentWidget(), w->ui->groupBox10);
        QVERIFY(centred->isVisible() && log->isVisible());
        // Inside the group box, clear of every designed widget in it.
        const QRect box = w->ui->groupBox10->rect();
        for (QPushButton *b : {centred, log}) {
            QVERIFY2(box.contains(b->geometry()), qPrintable(b->objectName()));
            for (QWidget *designed : {static_cast<QWidget *>(w->ui->SolarAimButton),
                                      static_cast<QWidget *>(w->ui->telegrammButton), static_cast<QWidget *>(w->ui->sunAzLabel),
                                      static_cast<QWidget *>(w->ui->sunAltLabel)}) {
                const QRect r(designed->mapTo(w->ui->groupBox10, QPoint(0, 0)), designed->size());
                QVERIFY2(!r.intersects(b->geometry()),
                         qPrintable(b->objectName() + QStringLiteral(" overlaps ") + designed->objectName()));
            }
        }
        QVERIFY(centred->geometry().top() > w->ui->SolarAimButton->geometry().bottom());
        QVERIFY(centred->geometry().bottom() < w->ui->telegrammButton->geometry().top());

        // Without a recent angle report nothing is recorded, and the window
        // says why (no box).
        centred->click();
        QVERIFY(w->sunCalibrationLog->isVisible());
        QVERIFY(!QFile::exists(w->sunCalibrationLog->filePath()));
        QVERIFY(!w->sunCalibrationLog->findChild<QLabel *>(QStringLiteral("sunCalibrationProblem"))->text().isEmpty());
        QVERIFY(!QApplication::activeModalWidget());
    }
};

WEXA_TEST_MAIN(TestUiOperatorAids)
#include "tst_ui_operator_aids.moc"
