// Group-box frames copied from the style's cache: the pixels of the style.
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
