// Value fields whose new text leaves their size hints as they were ask no
// layout to run, and are shown exactly as after QLabel::setText(): two
// windows built alike, one written through the value-field path and one with
// setText(), must agree in every widget's geometry and every pixel after each
// text, while the first runs its layouts only when a field's hints moved.

#include "ui/repaint_throttle.h"
#include "ui/value_field.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Counts the layout requests that reach the widgets of one window.
class LayoutRequests : public QObject
{
public:
    explicit LayoutRequests(QWidget *w) : window(w) { qApp->installEventFilter(this); }
    ~LayoutRequests() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == window)
            ++count;
        return false;
    }

private:
    QWidget *window;
};

// Counts a widget's paints.
class Paints : public QObject
{
public:
    explicit Paints(QWidget *w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

enum class Field { Growing, FixedWidth, NoLayout, OnHiddenPage, Wrapped, RichText };

// A window like the station's right pane: value fields in a group box's
// grid, that box in a row beside a tab widget whose first page holds a
// field and whose second page (not shown) holds another; a box without a
// layout holds a field placed by hand.
struct Window
{
    QWidget top;
    QTabWidget *tabs = new QTabWidget;
    QGroupBox *box = new QGroupBox(QStringLiteral("Азимут"));
    QGroupBox *loose = new QGroupBox(QStringLiteral("Уровень"));
    QLabel *growing = new QLabel(QStringLiteral("0.00"));
    QLabel *fixedWidth = new QLabel(QStringLiteral("0"));
    QLabel *neighbour = new QLabel(QStringLiteral("Угол места :"));
    QLabel *onPage = new QLabel(QStringLiteral("-------------"));
    QLabel *onHiddenPage = new QLabel(QStringLiteral("-------------"));
    QLabel *wrapped = new QLabel(QStringLiteral("1"));
    QLabel *rich = new QLabel(QStringLiteral("<b>0</b>"));
    QLabel *noLayout = nullptr;

    Window()
    {
        auto *row = new QHBoxLayout(&top);
        auto *page = new QWidget;
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->addWidget(onPage);
        pageLayout->addWidget(wrapped);
        wrapped->setWordWrap(true);
        auto *hiddenPage = new QWidget;
        (new QVBoxLayout(hiddenPage))->addWidget(onHiddenPage);
        tabs->addTab(page, QStringLiteral("Полет"));
        tabs->addTab(hiddenPage, QStringLiteral("Ветер"));
        row->addWidget(tabs);

        auto *column = new QVBoxLayout;
        auto *grid = new QGridLayout(box);
        grid->addWidget(neighbour, 0, 0);
        grid->addWidget(growing, 0, 1);
        grid->addWidget(fixedWidth, 1, 1);
        grid->addWidget(rich, 2, 1);
        fixedWidth->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        fixedWidth->setMinimumSize(60, 25);
        column->addWidget(box);
        loose->setMinimumSize(150, 70);
        noLayout = new QLabel(QStringLiteral("0.0"), loose);
        noLayout->setGeometry(57, 48, 40, 30);
        noLayout->setAlignment(Qt::AlignHCenter);
        column->addWidget(loose);
        row->addLayout(column);
        top.resize(520, 320);
    }

    QLabel *field(Field f) const
    {
        switch (f) {
        case Field::Growing: return growing;
        case Field::FixedWidth: return fixedWidth;
        case Field::NoLayout: return noLayout;
        case Field::OnHiddenPage: return onHiddenPage;
        case Field::Wrapped: return wrapped;
        case Field::RichText: return rich;
        }
        return nullptr;
    }

    QVector<QRect> geometries() const
    {
        QVector<QRect> all;
        for (const QWidget *w : top.findChildren<QWidget *>())
            all.append(QRect(w->mapTo(&top, QPoint(0, 0)), w->size()));
        return all;
    }
};

void settle()
{
    // Posted layout requests and the throttle's zero-interval delivery.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

} // namespace

Q_DECLARE_METATYPE(Field)

class TestValueField : public QObject
{
    Q_OBJECT

private slots:
    void shownAsAfterSetText_data();
    void shownAsAfterSetText();
    void aFieldStillFollowsItsTextAfterQuietChanges();
    void theThrottleComparesTheHintsOncePerDelivery();

    void numberShapes_data();
    void numberShapes();
    void sameShapeSameHints_data();
    void sameShapeSameHints();
    void sameShapeKeepsItsHintsWithoutMeasuring();
};

void TestValueField::shownAsAfterSetText_data()
{
    QTest::addColumn<Field>("field");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("sameWidth");

    // The field starts at "0.00".
    const QStringList digits{QStringLiteral("1.34"), QStringLiteral("4.21"), QStringLiteral("2.43"),
                             QStringLiteral("3.12")};
    QTest::newRow("angles of one width") << Field::Growing << digits << true;
    QTest::newRow("a field that grows, shrinks and grows again")
        << Field::Growing
        << QStringList{QStringLiteral("1.00"), QStringLiteral("123456789012.00"), QStringLiteral("7"),
                       QStringLiteral("-0.5"), QStringLiteral("9999999999999999999.99")}
        << false;
    QTest::newRow("a fixed field within its minimum")
        << Field::FixedWidth << QStringList{QStringLiteral("12"), QStringLiteral("21"), QStringLiteral("34")} << true;
    QTest::newRow("a fixed field growing past its minimum")
        << Field::FixedWidth << QStringList{QStringLiteral("12"), QStringLiteral("12345678901234567890")} << false;
    QTest::newRow("a field placed by hand") << Field::NoLayout
                                            << QStringList{QStringLiteral("1.25"), QStringLiteral("5.21"),
                                                           QStringLiteral("123456.75")}
                                            << false;
    QTest::newRow("a field on a page not shown")
        << Field::OnHiddenPage << QStringList{QStringLiteral("1"), QStringLiteral("123456789012345678901234567890")}
        << false;
    QTest::newRow("a wrapped text")
        << Field::Wrapped
        << QStringList{QStringLiteral("one two"), QStringLiteral("one two three four five six seven eight nine ten")}
        << false;
    QTest::newRow("rich text") << Field::RichText
                               << QStringList{QStringLiteral("<b>12</b>"), QStringLiteral("<b>21</b>"),
                                              QStringLiteral("<i>12345678901234</i>")}
                               << false;
    QTest::newRow("the same text again") << Field::Growing << QStringList{QStringLiteral("0.00")} << true;
    QTest::newRow("one shape, then a wider one, then the first again")
        << Field::Growing
        << QStringList{QStringLiteral("1.34"), QStringLiteral("1.11"), QStringLiteral("-41.75"), QStringLiteral("-11.11"),
                       QStringLiteral("8.88"), QStringLiteral("1.11")}
        << false;
}

void TestValueField::shownAsAfterSetText()
{
    QFETCH(Field, field);
    QFETCH(QStringList, texts);
    QFETCH(bool, sameWidth);

    // Each way once: the comparison at once, and the throttle's at the
    // delivery.
    for (const bool throttled : {false, true}) {
        Window quiet;
        Window plain;
        RepaintThrottle *throttle = throttled ? new RepaintThrottle(&quiet.top, 0) : nullptr;
        if (throttled)
            new RepaintThrottle(&plain.top, 0);
        quiet.top.show();
        plain.top.show();
        QVERIFY2(QTest::qWaitForWindowExposed(&quiet.top, 5000), "the first window was not shown");
        QVERIFY2(QTest::qWaitForWindowExposed(&plain.top, 5000), "the second window was not shown");
        settle();
        const LayoutRequests requests(&quiet.top);

        for (const QString &text : texts) {
            if (throttle)
                throttle->setFieldText(quiet.field(field), text);
            else
                setValueFieldText(quiet.field(field), text);
            plain.field(field)->setText(text);
            settle();
            const QByteArray where = (throttled ? "throttled, " : "at once, ") + text.toUtf8();
            QVERIFY2(quiet.field(field)->text() == text, where.constData());
            QVERIFY2(quiet.geometries() == plain.geometries(), where.constData());
            QVERIFY2(quiet.top.grab().toImage() == plain.top.grab().toImage(), where.constData());
        }
        if (sameWidth)
            QCOMPARE(requests.count, 0);
    }
}

void TestValueField::aFieldStillFollowsItsTextAfterQuietChanges()
{
    // Many changes that ask for no layout, then one that needs room: the
    // layouts must still be there to give it (a layout left waiting for a
    // run that never came would leave the field at its old width).
    Window w;
    auto *throttle = new RepaintThrottle(&w.top, 0);
    w.top.show();
    QVERIFY2(QTest::qWaitForWindowExposed(&w.top, 5000), "the window was not shown");
    settle();
    for (int i = 0; i < 20; ++i) {
        throttle->setFieldText(w.growing, QString::number(i % 10) + QStringLiteral(".") + QString::number(i % 7) +
                                              QStringLiteral("5"));
        settle();
    }
    const int before = w.growing->width();
    throttle->setFieldText(w.growing, QStringLiteral("1234567890123456.00"));
    // The window may take the room in more than one step (its own resize
    // comes as an event of its own): wait for the whole of it.
    QTRY_VERIFY2_WITH_TIMEOUT(w.growing->width() > before && w.growing->width() >= w.growing->sizeHint().width(),
                              "the field did not get the room of a wider text", 2000);
    QCOMPARE(throttle->fieldsRelaidOut(), 1);

    // And back: the layouts give the room back.
    const int wide = w.growing->width();
    throttle->setFieldText(w.growing, QStringLiteral("1"));
    QTRY_VERIFY2_WITH_TIMEOUT(w.growing->width() < wide, "the field kept the room of a longer text", 2000);
    QCOMPARE(throttle->fieldsRelaidOut(), 2);
}

void TestValueField::theThrottleComparesTheHintsOncePerDelivery()
{
    // Within one interval the field is written many times; the layouts run
    // at the delivery for the last text only.
    Window w;
    auto *throttle = new RepaintThrottle(&w.top, 5000);
    w.top.show();
    QVERIFY2(QTest::qWaitForWindowExposed(&w.top, 5000), "the window was not shown");
    settle();
    const int before = w.growing->width();
    // A wide text in the middle of the burst, a narrow one at its end: no
    // layout is owed at the delivery.
    throttle->setFieldText(w.growing, QStringLiteral("1.00"));
    throttle->setFieldText(w.growing, QStringLiteral("1234567890123456789.00"));
    throttle->setFieldText(w.growing, QStringLiteral("0.00"));
    QCOMPARE(w.growing->text(), QStringLiteral("0.00"));
    const LayoutRequests requests(&w.top);
    const Paints paints(w.growing);
    QTRY_VERIFY2_WITH_TIMEOUT(paints.count > 0, "the field was not painted at the delivery", 10000);
    QCOMPARE(w.growing->width(), before);
    QCOMPARE(throttle->fieldsRelaidOut(), 0);
    QCOMPARE(requests.count, 0);

    // The next burst falls inside the interval: it waits for the delivery,
    // which lays the wide text out.
    throttle->setFieldText(w.growing, QStringLiteral("1.00"));
    throttle->setFieldText(w.growing, QStringLiteral("1234567890123456789.00"));
    settle();
    QCOMPARE(w.growing->width(), before);
    QTRY_VERIFY2_WITH_TIMEOUT(w.growing->width() > before, "the delivery did not lay the wide text out", 10000);
    QCOMPARE(throttle->fieldsRelaidOut(), 1);
}

void TestValueField::numberShapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shape");
    QTest::newRow("angle") << "114.17" << "000.00";
    QTest::newRow("negative") << "-5.2" << "-0.0";
    QTest::newRow("signed and blank") << "+1 2" << "+0 0";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("placeholder") << "//////" << "";
    QTest::newRow("a letter") << "12a" << "";
    QTest::newRow("decimal comma") << "1,5" << "";
    QTest::newRow("clock") << "04:21:42" << "";
}

void TestValueField::numberShapes()
{
    QFETCH(QString, text);
    QFETCH(QString, shape);
    QCOMPARE(numberShape(text), shape);
    // A digit that is not plain stays itself.
    QString withoutOnes = shape;
    for (int i = 0; i < text.size() && !shape.isEmpty(); ++i)
        if (text.at(i) == QLatin1Char('1'))
            withoutOnes[i] = QLatin1Char('1');
    QCOMPARE(numberShape(text, kAllDigits & ~(1 << 1)), withoutOnes);
}

void TestValueField::sameShapeSameHints_data()
{
    // The window's value field fonts.
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("bold");
    QTest::newRow("9") << 9 << false;
    QTest::newRow("bold 9") << 9 << true;
    QTest::newRow("bold 11") << 11 << true;
    QTest::newRow("bold 12") << 12 << true;
    QTest::newRow("20") << 20 << false;
}

// What the rule rests on: in a font it holds for, every text of one shape
// gives a field the same hints.
void TestValueField::sameShapeSameHints()
{
    QFETCH(int, points);
    QFETCH(bool, bold);
    QFont font = QApplication::font();
    font.setPointSize(points);
    font.setBold(bold);
    QLabel field;
    field.setFont(font);
    field.setFrameShape(QFrame::WinPanel);
    field.setFrameShadow(QFrame::Sunken);
    const int plain = plainDigitsOf(font);
    if (plain == 0)
        QSKIP("no digit of the font is as wide as 0 everywhere: the hints are always worked out");
    // Texts of every digit, each shape over the font's plain digits.
    const QStringList patterns{QStringLiteral("#.##"), QStringLiteral("###.##"), QStringLiteral("-##.#"),
                               QStringLiteral("#####"), QStringLiteral("+# #.#")};
    quint32 seed = 12345;
    for (const QString &pattern : patterns) {
        QHash<QString, FieldHints> byShape;
        for (int n = 0; n < 300; ++n) {
            QString text = pattern;
            for (QChar &c : text) {
                if (c == QLatin1Char('#')) {
                    seed = seed * 1103515245u + 12345u;
                    c = QLatin1Char(char('0' + (seed >> 16) % 10));
                }
            }
            field.setText(text);
            const QString shape = numberShape(text, plain);
            const FieldHints hints = fieldHints(&field);
            if (byShape.contains(shape))
                QVERIFY2(byShape.value(shape) == hints, qPrintable(text + QStringLiteral(" as ") + shape));
            else
                byShape.insert(shape, hints);
        }
    }
}

void TestValueField::sameShapeKeepsItsHintsWithoutMeasuring()
{
    Window quiet;
    Window plain;
    auto *throttle = new RepaintThrottle(&quiet.top, 0);
    new RepaintThrottle(&plain.top, 0);
    quiet.top.show();
    plain.top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&quiet.top, 5000));
    QVERIFY(QTest::qWaitForWindowExposed(&plain.top, 5000));
    settle();
    const bool keeps = (plainDigitsOf(quiet.growing->font()) & 0x3fe) == 0x3fe;
    const auto write = [&](const QString &text, bool direct = false) {
        if (direct)
            quiet.growing->setText(text);
        else
            throttle->setFieldText(quiet.growing, text);
        plain.growing->setText(text);
        settle();
        return quiet.geometries() == plain.geometries() && quiet.top.grab().toImage() == plain.top.grab().toImage();
    };
    const QStringList angles{QStringLiteral("2.34"), QStringLiteral("4.25"), QStringLiteral("2.43"),
                             QStringLiteral("3.52"), QStringLiteral("9.99"), QStringLiteral("5.02")};
    for (const QString &text : angles)
        QVERIFY2(write(text), qPrintable(text));
    QCOMPARE(throttle->fieldHintsMeasured() + throttle->fieldHintsKept(), angles.size());
    if (keeps)
        QCOMPARE(throttle->fieldHintsMeasured(), 1);
    // A wider shape is measured and laid out.
    const int narrow = quiet.growing->width();
    QVERIFY(write(QStringLiteral("-123.45")));
    QVERIFY(quiet.growing->width() > narrow);
    // A text set some other way told the layouts itself; what follows is
    // measured again.
    const long long measured = throttle->fieldHintsMeasured();
    QVERIFY(write(QStringLiteral("1234567.8"), true));
    QVERIFY(write(QStringLiteral("8765432.1")));
    QCOMPARE(throttle->fieldHintsMeasured(), measured + 1);
    QVERIFY(write(QStringLiteral("1.00")));
    // A new font: measured again, laid out as the twin.
    QFont bigger = quiet.growing->font();
    bigger.setPointSize(bigger.pointSize() + 6);
    quiet.growing->setFont(bigger);
    plain.growing->setFont(bigger);
    const long long beforeFont = throttle->fieldHintsMeasured();
    QVERIFY(write(QStringLiteral("2.00")));
    QCOMPARE(throttle->fieldHintsMeasured(), beforeFont + 1);
}

QTEST_MAIN(TestValueField)
#include "tst_ui_value_field.moc"
