// Group-box, value-field and canvas frames copied from the style's cache: the pixels of the style.
#include "ui/frame_cache_style.h"
#include "test_station.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

class TestFrameCacheStyle : public QObject
{
    Q_OBJECT

    struct Boxes
    {
        QWidget window;
        QList<QWidget *> widgets;

        Boxes(const QString &title, bool checkable, bool enabled, const QSize &size)
        {
            window.resize(size.width() + 40, 2 * size.height() + 60);
            auto *layout = new QVBoxLayout(&window);
            for (int i = 0; i < 2; ++i) {
                auto *box = new QGroupBox(title, &window);
                box->setCheckable(checkable);
                box->setEnabled(enabled);
                box->setFixedSize(size);
                auto *inner = new QVBoxLayout(box);
                auto *field = new QLabel(QStringLiteral("1680.25"), box);
                field->setFrameShape(QFrame::WinPanel);
                field->setFrameShadow(QFrame::Sunken);
                inner->addWidget(field);
                layout->addWidget(box);
                widgets << box << field;
            }
        }
        void setStyle(QStyle *style)
        {
            for (QWidget *w : qAsConst(widgets))
                w->setStyle(style);
        }
    };

    static int differingPixels(const QImage &a, const QImage &b)
    {
        if (a.size() != b.size())
            return -1;
        int differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                differing += a.pixel(x, y) != b.pixel(x, y);
        return differing;
    }

private slots:
    // Every kind of group box of the window, painted by Fusion and by the
    // cache (first drawn into it, then copied from it): the same pixels.
    void framesLookAsTheStyleDrawsThem_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QSize>("size");
        QTest::newRow("titled") << QStringLiteral("Параметры р-зонда") << false << true << QSize(280, 220);
        QTest::newRow("no title") << QString() << false << true << QSize(200, 70);
        QTest::newRow("checkable, no title") << QString() << true << true << QSize(150, 70);
        QTest::newRow("disabled") << QStringLiteral("Телеметрия") << false << false << QSize(300, 90);
        QTest::newRow("small") << QStringLiteral("Авто-пуск") << false << true << QSize(14, 14);
    }

    void framesLookAsTheStyleDrawsThem()
    {
        QFETCH(QString, title);
        QFETCH(bool, checkable);
        QFETCH(bool, enabled);
        QFETCH(QSize, size);
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QVERIFY2(fusion, "the Fusion style");
        FrameCacheStyle cached(QStyleFactory::create(QStringLiteral("Fusion")));

        Boxes plain(title, checkable, enabled, size);
        plain.setStyle(fusion.get());
        const QImage expected = plain.window.grab().toImage();

        Boxes boxes(title, checkable, enabled, size);
        boxes.setStyle(&cached);
        const QImage first = boxes.window.grab().toImage();
        const long long drawnFirst = cached.framesDrawn();
        const QImage second = boxes.window.grab().toImage();
        QCOMPARE(differingPixels(first, expected), 0);
        QCOMPARE(differingPixels(second, expected), 0);
        // A value field painted alone, over a part of its box's frame.
        const QRect field = boxes.widgets[1]->geometry().adjusted(-4, -4, 4, 4);
        const QRect plainField = plain.widgets[1]->geometry().adjusted(-4, -4, 4, 4);
        QCOMPARE(field, plainField);
        QImage part(boxes.widgets[0]->size(), QImage::Format_ARGB32), plainPart = part;
        part.fill(Qt::white);
        plainPart.fill(Qt::white);
        boxes.widgets[0]->render(&part, QPoint(), QRegion(field));
        plain.widgets[0]->render(&plainPart, QPoint(), QRegion(plainField));
        QCOMPARE(differingPixels(part, plainPart), 0);
        // Both boxes and the second paint share one drawing of the frame.
        QCOMPARE(drawnFirst, 1LL);
        QCOMPARE(cached.framesDrawn(), 1LL);
    }

    // The frames of QFrame's line shapes (value fields, plot canvases, rules)
    // painted by Fusion and by the cache, first drawn, then copied: the same
    // pixels, and one drawing per kind of frame.
    void shapedFramesLookAsTheStyleDrawsThem_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<int>("shadow");
        QTest::addColumn<int>("lineWidth");
        QTest::addColumn<int>("midLineWidth");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QSize>("size");
        QTest::newRow("value field") << int(QFrame::WinPanel) << int(QFrame::Sunken) << 1 << 0 << QString()
                                     << QSize(70, 22);
        QTest::newRow("value field, red text") << int(QFrame::WinPanel) << int(QFrame::Sunken) << 1 << 0
                                               << QStringLiteral("QLabel { color : red; }") << QSize(70, 22);
        QTest::newRow("value field, green") << int(QFrame::WinPanel) << int(QFrame::Sunken) << 1 << 0
                                            << QStringLiteral("QLabel { background-color : green; }")
                                            << QSize(16, 16);
        QTest::newRow("plot canvas") << int(QFrame::Panel) << int(QFrame::Sunken) << 2 << 0 << QString()
                                     << QSize(600, 200);
        QTest::newRow("raised panel") << int(QFrame::Panel) << int(QFrame::Raised) << 3 << 0 << QString()
                                      << QSize(40, 30);
        QTest::newRow("plain box") << int(QFrame::Box) << int(QFrame::Plain) << 2 << 0 << QString()
                                   << QSize(50, 20);
        QTest::newRow("sunken box, mid line") << int(QFrame::Box) << int(QFrame::Sunken) << 2 << 1 << QString()
                                              << QSize(50, 30);
        QTest::newRow("horizontal rule") << int(QFrame::HLine) << int(QFrame::Sunken) << 1 << 0 << QString()
                                         << QSize(120, 6);
        QTest::newRow("vertical rule") << int(QFrame::VLine) << int(QFrame::Plain) << 1 << 0 << QString()
                                       << QSize(6, 80);
        QTest::newRow("too small for its lines") << int(QFrame::WinPanel) << int(QFrame::Sunken) << 1 << 0
                                                 << QString() << QSize(3, 3);
    }

    void shapedFramesLookAsTheStyleDrawsThem()
    {
        QFETCH(int, shape);
        QFETCH(int, shadow);
        QFETCH(int, lineWidth);
        QFETCH(int, midLineWidth);
        QFETCH(QString, sheet);
        QFETCH(QSize, size);
        const auto build = [&](QWidget &window, QStyle *style) {
            window.resize(size.width() + 20, 2 * size.height() + 30);
            auto *layout = new QVBoxLayout(&window);
            window.setStyle(style);
            for (int i = 0; i < 2; ++i) {
                auto *field = new QLabel(QStringLiteral("1680.25"), &window);
                field->setStyle(style);
                field->setFrameShape(QFrame::Shape(shape));
                field->setFrameShadow(QFrame::Shadow(shadow));
                field->setLineWidth(lineWidth);
                field->setMidLineWidth(midLineWidth);
                field->setFixedSize(size);
                if (!sheet.isEmpty())
                    field->setStyleSheet(sheet);
                layout->addWidget(field);
            }
        };
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QVERIFY2(fusion, "the Fusion style");
        FrameCacheStyle cached(QStyleFactory::create(QStringLiteral("Fusion")));
        QWidget plain, window;
        build(plain, fusion.get());
        build(window, &cached);
        const QImage expected = plain.grab().toImage();
        const QImage first = window.grab().toImage();
        const long long drawnFirst = cached.shapedFramesDrawn();
        const QImage second = window.grab().toImage();
        QCOMPARE(differingPixels(first, expected), 0);
        QCOMPARE(differingPixels(second, expected), 0);
        // Part of a field: its corner and a band through its middle.
        auto *field = window.findChildren<QLabel *>().at(1);
        auto *plainField = plain.findChildren<QLabel *>().at(1);
        const QRegion part = QRegion(0, 0, 5, 5) + QRegion(0, size.height() / 2, size.width(), 2);
        QImage image(size, QImage::Format_ARGB32), plainImage = image;
        image.fill(Qt::white);
        plainImage.fill(Qt::white);
        field->render(&image, QPoint(), part);
        plainField->render(&plainImage, QPoint(), part);
        QCOMPARE(differingPixels(image, plainImage), 0);
        // Both fields and the later paints share one drawing, with a style
        // sheet too (which gives each field a palette of its own, copied
        // anew at every paint).
        QCOMPARE(drawnFirst, 1LL);
        QCOMPARE(cached.shapedFramesDrawn(), 1LL);
    }

    // A frame of another size, state or title is drawn anew.
    void anotherFrameIsDrawnAnew()
    {
        FrameCacheStyle cached(QStyleFactory::create(QStringLiteral("Fusion")));
        Boxes boxes(QStringLiteral("Место пуска"), false, true, QSize(200, 100));
        boxes.setStyle(&cached);
        const QImage before = boxes.window.grab().toImage();
        QCOMPARE(cached.framesDrawn(), 1LL);
        for (QWidget *w : qAsConst(boxes.widgets)) {
            if (auto *box = qobject_cast<QGroupBox *>(w))
                box->setTitle(QString());
        }
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        Boxes plain(QString(), false, true, QSize(200, 100));
        plain.setStyle(fusion.get());
        QCOMPARE(differingPixels(boxes.window.grab().toImage(), plain.window.grab().toImage()), 0);
        QCOMPARE(cached.framesDrawn(), 2LL);
        QVERIFY(differingPixels(before, plain.window.grab().toImage()) > 0);
    }
};

WEXA_TEST_MAIN(TestFrameCacheStyle)
#include "tst_ui_frame_cache_style.moc"
