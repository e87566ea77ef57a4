// A value field that changes repaints what lies under it, its group box
// included; the box' title lies outside the field and is not laid out for
// that paint. What the screen shows stays what a whole paint shows, and the
// title is drawn where a paint reaches it.

#include "test_station.h"
#include "ui/frame_cache_style.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QtTest>

namespace {

// A page of the window as the design has it: a tab widget, a titled group
// box with captions and value fields in it.
struct Page
{
    Page()
    {
        tabs = new QTabWidget(&window);
        auto *page = new QWidget;
        tabs->addTab(page, QStringLiteral("Установки и пуск"));
        box = new QGroupBox(QStringLiteral("Телеметрия"), page);
        box->setAlignment(Qt::AlignHCenter);
        auto *grid = new QGridLayout(box);
        grid->setSpacing(1);
        grid->setContentsMargins(1, 1, 1, 1);
        for (int i = 0; i < 3; ++i) {
            auto *caption = new QLabel(QStringLiteral("T, C :"), box);
            auto *field = new QLabel(QStringLiteral("//////"), box);
            field->setFrameShape(QFrame::WinPanel);
            field->setFrameShadow(QFrame::Sunken);
            field->setMinimumSize(90, 20);
            grid->addWidget(caption, 0, i);
            grid->addWidget(field, 1, i);
            fields.append(field);
        }
        auto *pageLayout = new QGridLayout(page);
        pageLayout->addWidget(box, 0, 0);
        auto *top = new QGridLayout(&window);
        top->addWidget(tabs, 0, 0);
        window.resize(420, 160);
    }
    QWidget window;
    QTabWidget *tabs = nullptr;
    QGroupBox *box = nullptr;
    QList<QLabel *> fields;
};

QImage onScreen(QWidget &window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage drawnWhole(QWidget &window)
{
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestUiGroupBoxTitle : public QObject
{
    Q_OBJECT

private slots:
    void fieldPaintsLeaveTheTitleOut();
    void titleDrawnWhereAPaintReachesIt();
};

void TestUiGroupBoxTitle::fieldPaintsLeaveTheTitleOut()
{
    auto *style = dynamic_cast<FrameCacheStyle *>(QApplication::style());
    QVERIFY(style);
    Page page;
    page.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    const long long before = style->textsSkipped();
    for (int i = 0; i < 12; ++i) {
        page.fields.at(i % 3)->setText(QString::number(-5.2 + i * 0.37, 'f', 2));
        page.fields.at(1)->setText(QString::number(80.9 - i, 'f', 1));
        // The pictures agree once the field has been painted (a fault never
        // makes them agree).
        QTRY_VERIFY_WITH_TIMEOUT(onScreen(page.window) == drawnWhole(page.window), 2000);
    }
    QVERIFY(style->textsSkipped() > before);
}

void TestUiGroupBoxTitle::titleDrawnWhereAPaintReachesIt()
{
    Page page;
    page.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    // A new title, longer than the box: its ink reaches past its rectangle.
    page.box->setTitle(QStringLiteral("Настройка частоты приёмника и уровень сигнала станции"));
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(page.window) == drawnWhole(page.window), 2000);
    // A paint of a strip through the title only, and of one just under it.
    const QRect title(0, 0, page.box->width(), 12);
    page.box->update(title.translated(page.box->width() / 3, 0));
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(page.window) == drawnWhole(page.window), 2000);
    page.box->setTitle(QStringLiteral("Телеметрия"));
    page.box->update(QRect(0, 14, page.box->width(), 3));
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(page.window) == drawnWhole(page.window), 2000);
}

WEXA_TEST_MAIN(TestUiGroupBoxTitle)
#include "tst_ui_group_box_title.moc"
