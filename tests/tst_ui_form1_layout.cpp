// The designed main window: object names, classes, nesting, captions,
// shortcuts, start states and the tab order that the rest of the station
// addresses through Ui::Form1.
//
// WEXA_SCREENSHOT=<file.png> also saves the window at 1280x720, one picture
// per tab (<file>.png for the first, <file>-<n>.png for tab n).

#include "test_station.h"
#include "text_fit.h"

#include "ui_form1.h"
#include "ui/frame_cache_style.h"
#include "ui/plot_axes.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QKeySequence>
#include <QAbstractSpinBox>
#include <QLabel>
#include <QLayout>
#include <QGroupBox>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

#include <qwt_plot.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_slider.h>

#include <memory>

namespace {

// One designed widget. A null text, tool tip or shortcut is not checked; ""
// means it must be empty. For tab pages the text is the tab text, for group
// boxes the title, for the date-time editor its display format.
struct DesignedWidget
{
    const char *name;
    const char *className;
    const char *inside;
    const char *text;
    const char *toolTip;
    const char *shortcut;
};

const char *const kDashes = "-------------";

const DesignedWidget kDesignedWidgets[] = {
    {"widget", "QWidget", "Form1", nullptr, nullptr, nullptr},
    {"statusBar", "QStatusBar", "Form1", nullptr, nullptr, nullptr},
    {"splitter", "QSplitter", "widget", nullptr, nullptr, nullptr},
    {"tabWidget2", "QTabWidget", "splitter", nullptr, nullptr, nullptr},
    {"widget1", "QWidget", "splitter", nullptr, nullptr, nullptr},

    // tab 1: launch settings and controls
    {"TabPage", "QWidget", "tabWidget2", "Установки и пуск", nullptr, nullptr},
    {"groupBox4_3", "QGroupBox", "TabPage", "Приземные метеоданные", nullptr, nullptr},
    {"layout80", "QWidget", "groupBox4_3", nullptr, nullptr, nullptr},
    {"textLabel1_3_5", "QLabel", "layout80", "T:", nullptr, nullptr},
    {"tempLabel", "QLabel", "layout80", kDashes, nullptr, nullptr},
    {"textLabel1_3_2_3", "QLabel", "layout80", "P:", nullptr, nullptr},
    {"pLabel", "QLabel", "layout80", kDashes, nullptr, nullptr},
    {"textLabel1_3_3_3", "QLabel", "layout80", "H:", nullptr, nullptr},
    {"hLabel", "QLabel", "layout80", kDashes, nullptr, nullptr},
    {"textLabel1_3_3_3_2", "QLabel", "layout80", "Ветер :", nullptr, nullptr},
    {"windLabel", "QLabel", "layout80", kDashes, nullptr, nullptr},
    {"textLabel1_3_3_3_2_4", "QLabel", "layout80", "Скорость :", nullptr, nullptr},
    {"windSpeedLabel", "QLabel", "layout80", kDashes, nullptr, nullptr},
    {"textLabel1_3_3_3_3", "QLabel", "layout80", "Облач. :", nullptr, nullptr},
    {"clLabel", "QLabel", "layout80", kDashes, nullptr, nullptr},

    {"groupBox4_5", "QGroupBox", "TabPage", "Место пуска", nullptr, nullptr},
    {"textLabel1_3_6", "QLabel", "groupBox4_5", "Азимут :", nullptr, nullptr},
    {"azLabel", "QLabel", "groupBox4_5", kDashes, nullptr, nullptr},
    {"textLabel1_3_2_4", "QLabel", "groupBox4_5", "Угол места :", nullptr, nullptr},
    {"elLabel", "QLabel", "groupBox4_5", kDashes, nullptr, nullptr},
    {"textLabel1_3_6_2", "QLabel", "groupBox4_5", "Расстояние :", nullptr, nullptr},
    {"pointDistLabel", "QLabel", "groupBox4_5", kDashes, nullptr, nullptr},
    {"AimButton", "QPushButton", "groupBox4_5", "Место выпуска",
     "<html><head/><body><p>Наведение радиолокатора на место выпуска радиозондов.</p></body></html>", ""},

    {"groupBox10", "QGroupBox", "TabPage", "Координаты Солнца", nullptr, nullptr},
    {"sunAz", "QLabel", "groupBox10", "Азимут:", nullptr, nullptr},
    {"sunAzLabel", "QLabel", "groupBox10", kDashes, nullptr, nullptr},
    {"sunAlt", "QLabel", "groupBox10", "Угол-места:", nullptr, nullptr},
    {"sunAltLabel", "QLabel", "groupBox10", kDashes, nullptr, nullptr},
    {"SolarAimButton", "QPushButton", "groupBox10", "Установить",
     "<html><head/><body><p>Установка радиолокатора на указанные координаты солнца. </p></body></html>", ""},
    {"telegrammButton", "QPushButton", "groupBox10", "Телеграммы",
     "<html><head/><body><p>Запуск ПО формирования телеграмм</p></body></html>", ""},

    {"groupBox4_4", "QGroupBox", "TabPage", "Параметры р-зонда", nullptr, nullptr},
    {"zondTypeText", "QLabel", "groupBox4_4", "Тип", nullptr, nullptr},
    {"zondTypeLabel", "QLabel", "groupBox4_4", kDashes, nullptr, nullptr},
    {"AtextLabel", "QLabel", "groupBox4_4", "A (7)", nullptr, nullptr},
    {"aLabel", "QLabel", "groupBox4_4", kDashes, nullptr, nullptr},
    {"textLabel1_3_2_3_2", "QLabel", "groupBox4_4", "B (8)", nullptr, nullptr},
    {"bLabel", "QLabel", "groupBox4_4", kDashes, nullptr, nullptr},
    {"textLabel1_3_3_3_4", "QLabel", "groupBox4_4", "C (9)", nullptr, nullptr},
    {"cLabel", "QLabel", "groupBox4_4", kDashes, nullptr, nullptr},
    {"textLabel1_3_3_3_2_2", "QLabel", "groupBox4_4", "R1 (1)", nullptr, nullptr},
    {"r1Label", "QLabel", "groupBox4_4", kDashes, nullptr, nullptr},
    {"textLabel1_3_3_3_3_2", "QLabel", "groupBox4_4", "R2 (2)", nullptr, nullptr},
    {"r2Label", "QLabel", "groupBox4_4", kDashes, nullptr, nullptr},
    {"textLabel1_3_3_3_3_2_2", "QLabel", "groupBox4_4", "K (10)", nullptr, nullptr},
    {"kLabel", "QLabel", "groupBox4_4", kDashes, nullptr, nullptr},
    {"textLabel1_3_3_3_3_2_3", "QLabel", "groupBox4_4", "N (11)", nullptr, nullptr},
    {"nLabel", "QLabel", "groupBox4_4", kDashes, nullptr, nullptr},
    {"textLabel1_3_3_3_3_2_4", "QLabel", "groupBox4_4", "M (12)", nullptr, nullptr},
    {"mLabel", "QLabel", "groupBox4_4", kDashes, nullptr, nullptr},

    {"groupBox", "QGroupBox", "TabPage", "Авто-пуск", nullptr, nullptr},
    {"verticalLayoutWidget_2", "QWidget", "groupBox", nullptr, nullptr, nullptr},
    {"dtResetButton", "QPushButton", "verticalLayoutWidget_2", "Сброс",
     "<html><head/><body><p>Сброс таймера автопуска.</p></body></html>", ""},
    {"label", "QLabel", "verticalLayoutWidget_2", "Пуск:", nullptr, nullptr},
    {"lockAfterLaunch", "QCheckBox", "verticalLayoutWidget_2", "Захват", nullptr, nullptr},
    {"launchdateTimeEdit", "QDateTimeEdit", "verticalLayoutWidget_2", "H:mm:ss", nullptr, nullptr},
    {"armButton", "QPushButton", "verticalLayoutWidget_2", "На старт",
     "<html><head/><body><p>Начать обратный отсчёт до выпуска.</p></body></html>", ""},
    {"label_2", "QLabel", "verticalLayoutWidget_2", "До пуска <br>осталось:", nullptr, nullptr},
    {"label_3", "QLabel", "verticalLayoutWidget_2", "", nullptr, nullptr},
    {"label_6", "QLabel", "verticalLayoutWidget_2", "Время", nullptr, nullptr},

    {"groupBox_2", "QGroupBox", "TabPage", "", nullptr, nullptr},
    {"gridLayoutWidget", "QWidget", "groupBox_2", nullptr, nullptr, nullptr},
    {"checkBox5", "QCheckBox", "gridLayoutWidget", "Автопоиск при пуске", nullptr, nullptr},
    {"allowFinish", "QCheckBox", "gridLayoutWidget", "Закончить пуск", nullptr, nullptr},

    {"changeRZOType", "QPushButton", "TabPage", "Сменить тип радиозонда", "", ""},
    {"configButton", "QPushButton", "TabPage", "Изменить данные",
     "<html><head/><body><p>Изменить данные и проверить соответствие наземным данным.</p></body></html>", ""},
    {"startButton", "QPushButton", "TabPage", "Пуск",
     "<html><head/><body><p>Начать запись данных выпуска.</p></body></html>", ""},
    {"searchButton", "QPushButton", "TabPage", "Завершить автопоиск", "", ""},

    // tabs 2 to 5: plots and station parameters
    {"tab", "QWidget", "tabWidget2", "Температура/Влажность", nullptr, nullptr},
    {"qwtPlot4", "QwtPlot", "tab", nullptr, nullptr, nullptr},
    {"tab1", "QWidget", "tabWidget2", "Ветер", nullptr, nullptr},
    {"textLabel1", "QLabel", "tab1", "Скорость", nullptr, nullptr},
    {"qwtPlot3", "QwtPlot", "tab1", nullptr, nullptr, nullptr},
    {"textLabel2_2", "QLabel", "tab1", "Направление", nullptr, nullptr},
    {"qwtPlot3_2", "QwtPlot", "tab1", nullptr, nullptr, nullptr},
    {"tabHeight", "QWidget", "tabWidget2", "Высота", nullptr, nullptr},
    {"qwtPlotHeight", "QwtPlot", "tabHeight", nullptr, nullptr, nullptr},
    {"tab_2", "QWidget", "tabWidget2", "Параметры станции", nullptr, nullptr},
    {"groupBox4", "QGroupBox", "tab_2", "Параметры станции", nullptr, nullptr},
    {"textLabel1_3_7", "QLabel", "groupBox4", "Индекс:", nullptr, nullptr},
    {"indexLabel", "QLabel", "groupBox4", kDashes, nullptr, nullptr},
    {"textLabel1_3", "QLabel", "groupBox4", "Долгота :", nullptr, nullptr},
    {"longLabel", "QLabel", "groupBox4", kDashes, nullptr, nullptr},
    {"textLabel1_3_2", "QLabel", "groupBox4", "Широта :", nullptr, nullptr},
    {"latLabel", "QLabel", "groupBox4", kDashes, nullptr, nullptr},
    {"textLabel1_3_3", "QLabel", "groupBox4", "Высота :", nullptr, nullptr},
    {"altLabel", "QLabel", "groupBox4", kDashes, nullptr, nullptr},
    {"textLabel1_3_3prev", "QLabel", "groupBox4", "Превышение :", nullptr, nullptr},
    {"altLabelPrev", "QLabel", "groupBox4", kDashes, nullptr, nullptr},

    // right pane: antenna indicators
    {"groupBox9", "QGroupBox", "widget1", "", nullptr, nullptr},
    {"azduLabel", "QLabel", "groupBox9", "60.00", nullptr, nullptr},
    {"azdegLabel", "QLabel", "groupBox9", "360", nullptr, nullptr},
    {"groupBox1", "QGroupBox", "groupBox9", "", nullptr, nullptr},
    {"elduLabel", "QLabel", "groupBox9", "60.00", nullptr, nullptr},
    {"eldegLabel", "QLabel", "groupBox9", "360", nullptr, nullptr},
    {"groupBox2", "QGroupBox", "groupBox9", "", nullptr, nullptr},
    {"textLabel4_2_6", "QLabel", "groupBox9", "V. верт, м/c :", nullptr, nullptr},
    {"vSpeedLabel", "QLabel", "groupBox9", "//////", nullptr, nullptr},
    {"textLabel4_2", "QLabel", "groupBox9", "H н.у.м., м. :", nullptr, nullptr},
    {"textLabel4_4", "QLabel", "groupBox9", "//////////", nullptr, nullptr},
    {"textLabel4", "QLabel", "groupBox9", "Дальн., м.:", nullptr, nullptr},
    {"distLabel", "QLabel", "groupBox9", "0", nullptr, nullptr},

    // right pane: antenna control
    {"buttonGroup1", "QGroupBox", "widget1", "Управление локатором", nullptr, nullptr},
    {"ButtonUp", "QPushButton", "buttonGroup1", "^", "", "Up"},
    {"btnLeftAlways", "QPushButton", "buttonGroup1", "<<", "", "Shift+Left"},
    {"btnLeftOnce", "QPushButton", "buttonGroup1", "<", "", "Left"},
    {"btnStop", "QPushButton", "buttonGroup1", "||", "", ""},
    {"btnRightOnce", "QPushButton", "buttonGroup1", ">", "", "Right"},
    {"btnRightAlways", "QPushButton", "buttonGroup1", ">>", "", "Shift+Right"},
    {"ButtonDown", "QPushButton", "buttonGroup1", "v", "", "Down"},
    {"farnearBox", "QCheckBox", "buttonGroup1", "Широкий луч", "", ""},
    {"cbAtt", "QCheckBox", "buttonGroup1", "Аттенюатор", "", ""},
    {"LockButton", "QPushButton", "buttonGroup1", "Захват", "", ""},
    {"cbHalfDeg", "QCheckBox", "buttonGroup1", "0.1 градуса", "", ""},
    {"label_7", "QLabel", "buttonGroup1",
     "<html><head/><body><p><span style=\" font-size:7pt; color:#ff0000;\">ПЕРЕБРОС</span></p>"
     "<p><span style=\" font-size:7pt; color:#ff0000;\">НЕ ПЕРЕМЕЩАЙТЕ<br/>ЛУЧ</span></p></body></html>",
     nullptr, nullptr},

    // right pane: telemetry
    {"gridGroupBox_4", "QGroupBox", "widget1", "Телеметрия", nullptr, nullptr},
    {"textLabel4_2_4", "QLabel", "gridGroupBox_4", "P, гПа :", nullptr, nullptr},
    {"textLabel4_2_2", "QLabel", "gridGroupBox_4", "Т, C :", nullptr, nullptr},
    {"textLabel4_2_3", "QLabel", "gridGroupBox_4", "U, % :", nullptr, nullptr},
    {"textLabel4_4_4", "QLabel", "gridGroupBox_4", "//////", nullptr, nullptr},
    {"calcTempLabel", "QLabel", "gridGroupBox_4", "//////", nullptr, nullptr},
    {"calcHumLabel", "QLabel", "gridGroupBox_4", "//////", nullptr, nullptr},
    {"textLabel4_2_5", "QLabel", "gridGroupBox_4", "F опорная:", nullptr, nullptr},
    {"label_4", "QLabel", "gridGroupBox_4", "F темпер.:", nullptr, nullptr},
    {"label_5", "QLabel", "gridGroupBox_4", "F влажн.:", nullptr, nullptr},
    {"baseFreqLabel", "QLabel", "gridGroupBox_4", "//////", nullptr, nullptr},
    {"tempFreqLabel", "QLabel", "gridGroupBox_4", "//////", nullptr, nullptr},
    {"humFreqLabel", "QLabel", "gridGroupBox_4", "//////", nullptr, nullptr},

    // right pane: frequency tuning
    {"groupBox3", "QGroupBox", "widget1", "Настройка частоты", nullptr, nullptr},
    {"freqControl", "QLabel", "groupBox3", "1680", nullptr, nullptr},
    {"qwtSlider1", "QwtSlider", "groupBox3", nullptr, "", nullptr},
    {"PllButton", "QPushButton", "groupBox3", "АПЧ",
     "<html><head/><body><p>Управление автоматической подстройкой частоты.</p></body></html>", ""},
    {"groupBoxsp", "QGroupBox", "groupBox3", "", nullptr, nullptr},

    // right pane: echo profile, range window, link states
    {"qwtPlot1", "QwtPlot", "widget1", nullptr, nullptr, nullptr},
    {"scrollBar1", "QScrollBar", "widget1", nullptr,
     "<html><head/><body><p>Окно дальности. При достижении 9 км сопровождение осуществляется автоматически. </p></body></html>",
     nullptr},
    {"checkBox3", "QCheckBox", "widget1", "Необработанный сигнал", "", ""},
    {"autoDistance", "QCheckBox", "widget1", "Сопровождение", "", ""},
    {"textLabel2", "QLabel", "widget1", "Окно", nullptr, nullptr},
    {"winPos", "QLabel", "widget1", "textLabel1", nullptr, nullptr},
    {"motorSystemLabel", "QLabel", "widget1", "Мотор", nullptr, nullptr},
    {"upperSystemLabel", "QLabel", "widget1", "МикроЭВМ", nullptr, nullptr},
    {"distanceSystemLabel", "QLabel", "widget1", "Дальность", nullptr, nullptr},
    {"telemetrySystemLabel", "QLabel", "widget1", "Телеметрия", nullptr, nullptr},
};

const char *const kCaptionStyle =
    "QLabel { color : blue; font: 75 9pt \"MS Shell Dlg 2\"; font-weight: bold; }";

QVariant optional(const char *s)
{
    return s ? QVariant(QString::fromUtf8(s)) : QVariant();
}

bool isInside(const QWidget *w, const QString &ancestor)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (p->objectName() == ancestor)
            return true;
    return false;
}

QString designedText(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    if (auto *box = qobject_cast<QGroupBox *>(w))
        return box->title();
    if (auto *edit = qobject_cast<QDateTimeEdit *>(w))
        return edit->displayFormat();
    if (auto *tabs = qobject_cast<QTabWidget *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr)) {
        const int index = tabs->indexOf(w);
        if (index >= 0)
            return tabs->tabText(index);
    }
    return QStringLiteral("<no text>");
}

} // namespace

Q_DECLARE_METATYPE(QMargins)

class TestUiForm1Layout : public QObject
{
    Q_OBJECT

private:
    QMainWindow window;
    Ui::Form1 ui;

    // A fresh window for tests that show, focus or resize it.
    struct Shown
    {
        QMainWindow window;
        Ui::Form1 ui;
    };
    std::unique_ptr<Shown> showWindow(QSize size);

    template<class T>
    T *widget(const char *name)
    {
        auto *w = window.findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qWarning("no widget %s", name);
        return w;
    }

private slots:
    void initTestCase();

    void designedWidget_data();
    void designedWidget();
    void nothingBeyondTheDesign();

    void windowAndPanes();
    void tabsInOrderFirstCurrent();

    void startState_data();
    void startState();

    void labelKind_data();
    void labelKind();

    void font_data();
    void font();

    void sizes_data();
    void sizes();

    void fixedPlacement_data();
    void fixedPlacement();

    void layoutSpacing_data();
    void layoutSpacing();

    void frequencySliderAndRangeBar();
    void plotsAndDateEditor();

    void tabKeyOrder();
    void directionShortcutsWhateverHasFocus_data();
    void directionShortcutsWhateverHasFocus();

    void windowNotBelowMinimum_data();
    void windowNotBelowMinimum();
    void nothingCutAtStartSize();
    void tabBarWholeAtDesignWidth();
    void tabSwitchLeavesRightPaneAlone();

    void builtWithTheStationsLook();
    void scaleNumbersPlain_data();
    void scaleNumbersPlain();
    void windowScalesPlainAndTitled();
};

void TestUiForm1Layout::initTestCase()
{
    ui.setupUi(&window);
}

std::unique_ptr<TestUiForm1Layout::Shown> TestUiForm1Layout::showWindow(QSize size)
{
    auto shown = std::make_unique<Shown>();
    shown->ui.setupUi(&shown->window);
    // The scales as the window's constructor sets them.
    setUpWindowScales(&shown->ui);
    shown->window.resize(size);
    shown->window.show();
    if (!QTest::qWaitForWindowExposed(&shown->window))
        qWarning("window not exposed");
    // Shortcuts and focus follow the application's active window; without a
    // window manager (Xvfb) the platform never activates it on its own.
    QApplication::setActiveWindow(&shown->window);
    return shown;
}

void TestUiForm1Layout::designedWidget_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("inside");
    QTest::addColumn<QVariant>("text");
    QTest::addColumn<QVariant>("toolTip");
    QTest::addColumn<QVariant>("shortcut");
    for (const DesignedWidget &d : kDesignedWidgets)
        QTest::newRow(d.name) << QString::fromLatin1(d.className) << QString::fromLatin1(d.inside)
                              << optional(d.text) << optional(d.toolTip) << optional(d.shortcut);
}

void TestUiForm1Layout::designedWidget()
{
    QFETCH(QString, className);
    QFETCH(QString, inside);
    QFETCH(QVariant, text);
    QFETCH(QVariant, toolTip);
    QFETCH(QVariant, shortcut);

    const QString name = QString::fromLatin1(QTest::currentDataTag());
    const QList<QWidget *> found = window.findChildren<QWidget *>(name);
    QCOMPARE(found.size(), 1);
    QWidget *w = found.first();
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    if (inside == QLatin1String("Form1"))
        QCOMPARE(w->parentWidget(), &window);
    else
        QVERIFY2(isInside(w, inside), qPrintable(name + " is not inside " + inside));

    if (text.isValid())
        QCOMPARE(designedText(w), text.toString());
    if (toolTip.isValid())
        QCOMPARE(w->toolTip(), toolTip.toString());
    if (shortcut.isValid()) {
        auto *button = qobject_cast<QAbstractButton *>(w);
        QVERIFY(button);
        QCOMPARE(button->shortcut().toString(QKeySequence::PortableText), shortcut.toString());
    }
}

void TestUiForm1Layout::nothingBeyondTheDesign()
{
    QSet<QString> designed;
    for (const DesignedWidget &d : kDesignedWidgets)
        designed.insert(QString::fromLatin1(d.name));
    QStringList extra;
    for (QWidget *w : window.findChildren<QWidget *>())
        if (!isToolkitInternal(w) && !designed.contains(w->objectName()))
            extra << w->objectName();
    QVERIFY2(extra.isEmpty(), qPrintable(extra.join(QLatin1Char(' '))));
    // The indicators are the constructor's: the frames start empty.
    for (const char *frame : {"groupBox1", "groupBox2", "groupBoxsp"})
        QVERIFY2(widget<QWidget>(frame)->findChildren<QWidget *>().isEmpty(), frame);
}

void TestUiForm1Layout::windowAndPanes()
{
    QCOMPARE(window.objectName(), QStringLiteral("Form1"));
    QCOMPARE(window.windowTitle(), QStringLiteral("TVIZA"));
    QCOMPARE(window.windowModality(), Qt::NonModal);
    QCOMPARE(window.size(), QSize(1013, 762));
    QCOMPARE(window.minimumSize(), QSize(818, 699));
    QCOMPARE(window.baseSize(), QSize(800, 600));
    QCOMPARE(window.sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(window.sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(window.centralWidget(), ui.widget);
    QCOMPARE(window.statusBar(), ui.statusBar);
    QVERIFY(!window.findChild<QMenuBar *>());

    QCOMPARE(ui.splitter->orientation(), Qt::Horizontal);
    QCOMPARE(ui.splitter->count(), 2);
    QCOMPARE(ui.splitter->widget(0), ui.tabWidget2);
    QCOMPARE(ui.splitter->widget(1), ui.widget1);
    QCOMPARE(ui.gridLayout_6->itemAtPosition(0, 0)->widget(), ui.splitter);
}

void TestUiForm1Layout::tabsInOrderFirstCurrent()
{
    const QList<QWidget *> pages = {ui.TabPage, ui.tab, ui.tab1, ui.tabHeight, ui.tab_2};
    QCOMPARE(ui.tabWidget2->count(), pages.size());
    for (int i = 0; i < pages.size(); ++i)
        QCOMPARE(ui.tabWidget2->widget(i), pages.at(i));
    QCOMPARE(ui.tabWidget2->currentIndex(), 0);

    // A second set-up on the same window (another language) keeps the texts.
    ui.retranslateUi(&window);
    QCOMPARE(ui.tabWidget2->tabText(2), QStringLiteral("Ветер"));
    QCOMPARE(ui.launchdateTimeEdit->displayFormat(), QStringLiteral("H:mm:ss"));
    QCOMPARE(ui.btnLeftAlways->shortcut(), QKeySequence(Qt::SHIFT + Qt::Key_Left));
}

void TestUiForm1Layout::startState_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("takesFocus");

    //                                  enabled checkable checked focus
    QTest::newRow("allowFinish") << false << true << false << true;
    QTest::newRow("searchButton") << false << false << false << true;
    QTest::newRow("startButton") << true << false << false << true;
    QTest::newRow("configButton") << true << false << false << true;
    QTest::newRow("changeRZOType") << true << false << false << true;
    QTest::newRow("armButton") << true << false << false << true;
    QTest::newRow("dtResetButton") << true << false << false << true;
    QTest::newRow("telegrammButton") << true << false << false << true;
    QTest::newRow("checkBox5") << true << true << false << true;
    QTest::newRow("lockAfterLaunch") << true << true << false << true;
    QTest::newRow("checkBox3") << true << true << false << true;
    QTest::newRow("autoDistance") << true << true << true << true;
    QTest::newRow("farnearBox") << true << true << false << true;
    QTest::newRow("cbAtt") << true << true << false << true;
    QTest::newRow("cbHalfDeg") << true << true << false << true;
    QTest::newRow("AimButton") << true << false << false << false;
    QTest::newRow("SolarAimButton") << true << false << false << false;
    QTest::newRow("LockButton") << true << true << false << false;
    QTest::newRow("PllButton") << true << true << false << false;
    QTest::newRow("ButtonUp") << true << false << false << false;
    QTest::newRow("btnLeftAlways") << true << true << false << false;
    QTest::newRow("btnLeftOnce") << true << false << false << false;
    QTest::newRow("btnStop") << true << false << false << false;
    QTest::newRow("btnRightOnce") << true << false << false << false;
    QTest::newRow("btnRightAlways") << true << true << false << false;
    QTest::newRow("ButtonDown") << true << false << false << false;
}

void TestUiForm1Layout::startState()
{
    QFETCH(bool, enabled);
    QFETCH(bool, checkable);
    QFETCH(bool, checked);
    QFETCH(bool, takesFocus);

    auto *button = widget<QAbstractButton>(QTest::currentDataTag());
    QVERIFY(button);
    QCOMPARE(button->isEnabled(), enabled);
    QCOMPARE(button->isCheckable(), checkable);
    QCOMPARE(button->isChecked(), checked);
    QCOMPARE(button->focusPolicy() != Qt::NoFocus, takesFocus);
    if (auto *push = qobject_cast<QPushButton *>(button))
        QVERIFY(!push->isFlat());
    if (auto *box = qobject_cast<QCheckBox *>(button))
        QVERIFY(!box->isTristate());
}

void TestUiForm1Layout::labelKind_data()
{
    QTest::addColumn<bool>("caption");
    const char *const captions[] = {
        "textLabel1_3_5", "textLabel1_3_2_3", "textLabel1_3_3_3", "textLabel1_3_3_3_2",
        "textLabel1_3_3_3_2_4", "textLabel1_3_3_3_3", "textLabel1_3_6", "textLabel1_3_2_4",
        "textLabel1_3_6_2", "sunAz", "sunAlt", "zondTypeText", "AtextLabel", "textLabel1_3_2_3_2",
        "textLabel1_3_3_3_4", "textLabel1_3_3_3_2_2", "textLabel1_3_3_3_3_2", "textLabel1_3_3_3_3_2_2",
        "textLabel1_3_3_3_3_2_3", "textLabel1_3_3_3_3_2_4", "textLabel1_3_7", "textLabel1_3",
        "textLabel1_3_2", "textLabel1_3_3", "textLabel1_3_3prev"};
    const char *const values[] = {
        "tempLabel", "pLabel", "hLabel", "windLabel", "windSpeedLabel", "clLabel", "azLabel", "elLabel",
        "pointDistLabel", "sunAzLabel", "sunAltLabel", "zondTypeLabel", "aLabel", "bLabel", "cLabel",
        "r1Label", "r2Label", "kLabel", "nLabel", "mLabel", "indexLabel", "longLabel", "latLabel",
        "altLabel", "altLabelPrev", "vSpeedLabel", "textLabel4_4", "distLabel", "textLabel4_4_4",
        "calcTempLabel", "calcHumLabel", "baseFreqLabel", "tempFreqLabel", "humFreqLabel"};
    for (const char *name : captions)
        QTest::newRow(name) << true;
    for (const char *name : values)
        QTest::newRow(name) << false;
}

void TestUiForm1Layout::labelKind()
{
    QFETCH(bool, caption);
    auto *label = widget<QLabel>(QTest::currentDataTag());
    QVERIFY(label);
    QVERIFY(!label->wordWrap());
    if (caption) {
        QCOMPARE(label->styleSheet(), QString::fromLatin1(kCaptionStyle));
        QVERIFY(!label->autoFillBackground());
        QCOMPARE(label->font().pointSize(), 9);
        QVERIFY(label->font().bold());
        QVERIFY(!label->font().italic());
    } else {
        QCOMPARE(label->frameShape(), QFrame::WinPanel);
        QCOMPARE(label->frameShadow(), QFrame::Sunken);
    }
}

void TestUiForm1Layout::font_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<bool>("bold");

    const QString any;
    const QString shell = QStringLiteral("MS Shell Dlg 2");
    QTest::newRow("tabWidget2") << any << 9 << true;
    QTest::newRow("textLabel1_3_5") << shell << 9 << true;
    QTest::newRow("textLabel1_3_7") << shell << 9 << true;
    QTest::newRow("aLabel") << any << 9 << true;
    QTest::newRow("AimButton") << any << 9 << true;
    QTest::newRow("label_6") << any << 20 << false;
    QTest::newRow("azduLabel") << any << 12 << true;
    QTest::newRow("vSpeedLabel") << any << 12 << true;
    QTest::newRow("distLabel") << any << 12 << true;
    QTest::newRow("textLabel4_2_6") << any << 9 << true;
    QTest::newRow("buttonGroup1") << any << 9 << true;
    QTest::newRow("farnearBox") << any << 9 << true;
    QTest::newRow("LockButton") << any << 11 << true;
    QTest::newRow("label_7") << any << 7 << true;
    QTest::newRow("freqControl") << any << 11 << true;
    QTest::newRow("qwtSlider1") << any << 7 << true;
    QTest::newRow("PllButton") << any << 9 << true;
    QTest::newRow("qwtPlot4") << any << 9 << false;
    QTest::newRow("qwtPlot3") << QStringLiteral("MS Serif") << 6 << false;
    QTest::newRow("qwtPlot3_2") << any << 8 << false;
    QTest::newRow("qwtPlotHeight") << any << 9 << false;
    QTest::newRow("checkBox3") << any << 9 << true;
    QTest::newRow("upperSystemLabel") << any << 9 << true;
}

void TestUiForm1Layout::font()
{
    QFETCH(QString, family);
    QFETCH(int, pointSize);
    QFETCH(bool, bold);
    auto *w = widget<QWidget>(QTest::currentDataTag());
    QVERIFY(w);
    if (!family.isEmpty())
        QCOMPARE(w->font().family(), family);
    QCOMPARE(w->font().pointSize(), pointSize);
    QCOMPARE(w->font().bold(), bold);
}

void TestUiForm1Layout::sizes_data()
{
    QTest::addColumn<int>("horizontal");
    QTest::addColumn<int>("vertical");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");

    const int big = QWIDGETSIZE_MAX;
    const int P = QSizePolicy::Preferred, F = QSizePolicy::Fixed, M = QSizePolicy::Minimum;
    const int ME = QSizePolicy::MinimumExpanding, E = QSizePolicy::Expanding, MX = QSizePolicy::Maximum;
    QTest::newRow("tabWidget2") << E << E << QSize(350, 0) << QSize(512, big);
    QTest::newRow("groupBox4_3") << P << P << QSize(0, 200) << QSize(big, big);
    QTest::newRow("groupBox4_4") << F << M << QSize(280, 220) << QSize(big, 300);
    QTest::newRow("groupBox") << F << F << QSize(280, 220) << QSize(big, 220);
    QTest::newRow("groupBox_2") << P << F << QSize(0, 25) << QSize(big, 70);
    QTest::newRow("checkBox5") << M << F << QSize(0, 15) << QSize(big, 15);
    QTest::newRow("allowFinish") << M << F << QSize(0, 15) << QSize(big, 15);
    QTest::newRow("azLabel") << P << P << QSize(50, 0) << QSize(big, big);
    QTest::newRow("elLabel") << ME << P << QSize(50, 0) << QSize(big, big);
    QTest::newRow("label_2") << P << F << QSize(0, 35) << QSize(big, 35);
    QTest::newRow("label_3") << F << F << QSize(100, 25) << QSize(big, 18);
    QTest::newRow("label_6") << F << F << QSize(189, 41) << QSize(big, big);
    QTest::newRow("launchdateTimeEdit") << M << F << QSize(0, 20) << QSize(big, 25);
    QTest::newRow("armButton") << M << F << QSize(0, 25) << QSize(big, 20);
    QTest::newRow("groupBox4") << P << MX << QSize(0, 0) << QSize(big, big);
    QTest::newRow("indexLabel") << P << F << QSize(0, 20) << QSize(big, big);
    QTest::newRow("textLabel1_3_3prev") << P << F << QSize(0, 20) << QSize(big, big);
    QTest::newRow("groupBox9") << P << F << QSize(0, 200) << QSize(big, 210);
    QTest::newRow("groupBox1") << F << F << QSize(180, 180) << QSize(big, big);
    QTest::newRow("groupBox2") << F << F << QSize(180, 180) << QSize(big, big);
    QTest::newRow("azduLabel") << P << F << QSize(50, 20) << QSize(big, big);
    QTest::newRow("textLabel4_2_6") << M << F << QSize(0, 0) << QSize(big, big);
    QTest::newRow("vSpeedLabel") << F << F << QSize(60, 25) << QSize(big, big);
    QTest::newRow("buttonGroup1") << P << F << QSize(0, 110) << QSize(big, big);
    QTest::newRow("ButtonUp") << M << F << QSize(0, 0) << QSize(25, 25);
    QTest::newRow("btnStop") << M << F << QSize(0, 0) << QSize(25, 25);
    QTest::newRow("label_7") << F << P << QSize(130, 90) << QSize(130, 90);
    QTest::newRow("gridGroupBox_4") << P << F << QSize(0, 90) << QSize(big, big);
    QTest::newRow("textLabel4_2_4") << P << F << QSize(0, 11) << QSize(big, big);
    QTest::newRow("textLabel4_4_4") << F << F << QSize(90, 20) << QSize(big, 20);
    QTest::newRow("humFreqLabel") << F << F << QSize(90, 20) << QSize(big, big);
    QTest::newRow("label_4") << P << P << QSize(0, 10) << QSize(big, big);
    QTest::newRow("groupBox3") << ME << F << QSize(0, 120) << QSize(big, 120);
    QTest::newRow("freqControl") << P << F << QSize(0, 20) << QSize(200, 50);
    QTest::newRow("qwtSlider1") << F << F << QSize(140, 50) << QSize(200, 100);
    QTest::newRow("PllButton") << M << F << QSize(0, 0) << QSize(75, 50);
    QTest::newRow("groupBoxsp") << F << F << QSize(150, 70) << QSize(150, 70);
    QTest::newRow("qwtPlot1") << ME << P << QSize(0, 40) << QSize(big, 300);
    QTest::newRow("qwtPlot3") << E << E << QSize(0, 460) << QSize(big, big);
    QTest::newRow("qwtPlot3_2") << E << E << QSize(0, 460) << QSize(big, big);
    QTest::newRow("motorSystemLabel") << P << P << QSize(0, 0) << QSize(big, 25);
    QTest::newRow("telemetrySystemLabel") << P << P << QSize(0, 0) << QSize(big, 25);
}

void TestUiForm1Layout::sizes()
{
    QFETCH(int, horizontal);
    QFETCH(int, vertical);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);
    auto *w = widget<QWidget>(QTest::currentDataTag());
    QVERIFY(w);
    QCOMPARE(int(w->sizePolicy().horizontalPolicy()), horizontal);
    QCOMPARE(int(w->sizePolicy().verticalPolicy()), vertical);
    QCOMPARE(w->minimumSize(), minimum);
    QCOMPARE(w->maximumSize(), maximum);
}

void TestUiForm1Layout::fixedPlacement_data()
{
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("layout80") << QRect(10, 20, 178, 164);
    QTest::newRow("verticalLayoutWidget_2") << QRect(10, 20, 191, 191);
    QTest::newRow("gridLayoutWidget") << QRect(10, 0, 185, 61);
    QTest::newRow("groupBox4") << QRect(130, 20, 234, 188);
    QTest::newRow("zondTypeText") << QRect(10, 20, 30, 20);
    QTest::newRow("zondTypeLabel") << QRect(50, 20, 150, 20);
    const char *const captions[] = {"AtextLabel", "textLabel1_3_2_3_2", "textLabel1_3_3_3_4",
                                    "textLabel1_3_3_3_2_2", "textLabel1_3_3_3_3_2", "textLabel1_3_3_3_3_2_2",
                                    "textLabel1_3_3_3_3_2_3", "textLabel1_3_3_3_3_2_4"};
    const char *const values[] = {"aLabel", "bLabel", "cLabel", "r1Label", "r2Label", "kLabel", "nLabel", "mLabel"};
    // The captions are wider than the 43 px drawn for the Windows dialog
    // font, so that "N (11)" is not cut with the wider substitute fonts; the
    // fields still start at 70.
    for (int i = 0; i < 8; ++i) {
        QTest::newRow(captions[i]) << QRect(10, 50 + 20 * i, 58, 19);
        QTest::newRow(values[i]) << QRect(70, 50 + 20 * i, 71, 19);
    }
}

void TestUiForm1Layout::fixedPlacement()
{
    QFETCH(QRect, geometry);
    auto *w = widget<QWidget>(QTest::currentDataTag());
    QVERIFY(w);
    QCOMPARE(w->geometry(), geometry);
    // Placed by hand, not by a layout of its parent.
    QVERIFY(!w->parentWidget()->layout());
}

void TestUiForm1Layout::layoutSpacing_data()
{
    QTest::addColumn<int>("horizontalSpacing");
    QTest::addColumn<int>("verticalSpacing");
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<int>("constraint");

    const QMargins own(3, 3, 3, 3), none(0, 0, 0, 0), one(1, 1, 1, 1);
    const int dflt = QLayout::SetDefaultConstraint;
    // layouts of widgets keep 3 around, nested ones 0; spacing 1 everywhere
    QTest::newRow("gridLayout_6") << 1 << 1 << own << dflt;
    QTest::newRow("gridLayout") << 1 << 1 << own << dflt;
    QTest::newRow("gridLayout2") << 1 << 1 << none << dflt;
    QTest::newRow("vboxLayout") << 1 << 1 << none << dflt;
    QTest::newRow("gridLayout3") << 1 << 1 << none << dflt;
    QTest::newRow("gridLayout4") << 1 << 1 << own << dflt;
    QTest::newRow("gridLayout5") << 1 << 1 << none << dflt;
    QTest::newRow("gridLayout6") << 1 << 1 << own << dflt;
    QTest::newRow("gridLayout8") << 1 << 1 << own << dflt;
    QTest::newRow("_2") << 1 << 1 << own << dflt;
    QTest::newRow("_3") << 1 << 1 << none << dflt;
    QTest::newRow("verticalLayout_2") << 1 << 1 << none << dflt;
    QTest::newRow("gridLayout_2") << 0 << 0 << none << dflt;
    QTest::newRow("horizontalLayout") << 0 << 0 << none << int(QLayout::SetMinimumSize);
    QTest::newRow("horizontalLayout_2") << 1 << 1 << none << dflt;
    QTest::newRow("gridLayout1") << 1 << 1 << none << dflt;
    QTest::newRow("vboxLayout3") << 1 << 1 << none << dflt;
    QTest::newRow("hboxLayout") << 1 << 1 << none << int(QLayout::SetFixedSize);
    QTest::newRow("gridLayout11") << 1 << 1 << one << dflt;
    QTest::newRow("gridLayout_3") << 1 << 1 << none << dflt;
    QTest::newRow("gridLayout12") << 1 << 1 << one << dflt;
    QTest::newRow("vboxLayout6") << 0 << 0 << none << dflt;
    QTest::newRow("vboxLayout7") << 0 << 0 << none << dflt;
    QTest::newRow("hboxLayout4") << 0 << 0 << none << dflt;
    QTest::newRow("hboxLayout5") << 1 << 1 << QMargins(0, 1, 0, 0) << dflt;
    QTest::newRow("verticalLayout") << 0 << 0 << none << dflt;
    QTest::newRow("gridLayout_4") << 1 << 1 << one << int(QLayout::SetMinimumSize);
    QTest::newRow("gridLayout_5") << 1 << 1 << none << dflt;
    QTest::newRow("gridLayout13") << 1 << 1 << one << dflt;
    QTest::newRow("vboxLayout9") << 1 << 1 << none << dflt;
}

void TestUiForm1Layout::layoutSpacing()
{
    QFETCH(int, horizontalSpacing);
    QFETCH(int, verticalSpacing);
    QFETCH(QMargins, margins);
    QFETCH(int, constraint);
    auto *layout = window.findChild<QLayout *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(layout);
    if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        QCOMPARE(grid->horizontalSpacing(), horizontalSpacing);
        QCOMPARE(grid->verticalSpacing(), verticalSpacing);
    } else {
        QCOMPARE(layout->spacing(), horizontalSpacing);
    }
    QCOMPARE(layout->contentsMargins(), margins);
    QCOMPARE(int(layout->sizeConstraint()), constraint);
}

void TestUiForm1Layout::frequencySliderAndRangeBar()
{
    QwtSlider *slider = ui.qwtSlider1;
    // the designed bounds; the constructor narrows them to 1665..1695
    QCOMPARE(slider->lowerBound(), 1660.0);
    QCOMPARE(slider->upperBound(), 1700.0);
    QCOMPARE(slider->value(), 1680.0);
    QCOMPARE(slider->orientation(), Qt::Horizontal);
    QCOMPARE(slider->scalePosition(), QwtSlider::LeadingScale);
    QVERIFY(slider->hasTrough());
    QVERIFY(slider->hasGroove());
    QVERIFY(slider->hasMouseTracking());
    QVERIFY(slider->stepAlignment());
    QVERIFY(slider->isTracking());
    QCOMPARE(ui.freqControl->alignment(), Qt::AlignCenter);

    QCOMPARE(ui.scrollBar1->orientation(), Qt::Horizontal);
    QCOMPARE(ui.scrollBar1->minimum(), 0);
    QCOMPARE(ui.scrollBar1->maximum(), 6600);
}

void TestUiForm1Layout::plotsAndDateEditor()
{
    QCOMPARE(ui.qwtPlot1->frameShadow(), QFrame::Sunken);
    QCOMPARE(ui.qwtPlot1->sizePolicy().verticalStretch(), 40);
    QCOMPARE(ui.qwtPlot3->property("xBottomAxis"), QVariant(true));
    QCOMPARE(ui.qwtPlot3_2->property("xBottomAxis"), QVariant(true));
    QCOMPARE(ui.qwtPlot3_2->property("yLeftAxis"), QVariant(false));
    QCOMPARE(ui.qwtPlot3_2->property("yRightAxis"), QVariant(false));
    for (QwtPlot *plot : {ui.qwtPlot1, ui.qwtPlot3, ui.qwtPlot3_2, ui.qwtPlot4, ui.qwtPlotHeight})
        QVERIFY2(plot->itemList().isEmpty(), qPrintable(plot->objectName()));

    const QPalette palette = ui.launchdateTimeEdit->palette();
    QCOMPARE(palette.color(QPalette::Active, QPalette::Base), QColor(227, 227, 227));
    QCOMPARE(palette.color(QPalette::Inactive, QPalette::Base), QColor(227, 227, 227));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::Base), QColor(240, 240, 240));

    QCOMPARE(ui.label_3->styleSheet(), QStringLiteral("QLabel { color : red;  font-weight: bold;}"));
    QCOMPARE(ui.label_6->alignment(), Qt::AlignCenter);
    QCOMPARE(ui.label_7->alignment(), Qt::AlignCenter);
    QCOMPARE(ui.label_7->layoutDirection(), Qt::LeftToRight);
    QCOMPARE(ui.textLabel2->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(ui.upperSystemLabel->lineWidth(), 4);
    QCOMPARE(ui.upperSystemLabel->margin(), 0);
    QVERIFY(ui.textLabel4_2_4->font().kerning());
    QCOMPARE(ui.textLabel4_2_2->sizePolicy().verticalStretch(), 14);
    QCOMPARE(ui.textLabel4_2_5->sizePolicy().verticalStretch(), 10);
    QCOMPARE(ui.groupBox10->alignment(), int(Qt::AlignHCenter | Qt::AlignTop));
    QCOMPARE(ui.groupBox->alignment(), int(Qt::AlignCenter));
    QCOMPARE(ui.groupBox4_3->alignment(), int(Qt::AlignHCenter));
}

void TestUiForm1Layout::tabKeyOrder()
{
    auto shown = showWindow(QSize(1280, 720));
    Ui::Form1 &u = shown->ui;
    u.qwtSlider1->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(u.qwtSlider1));

    // Walk the whole Tab cycle once.
    QList<QWidget *> visited;
    for (int presses = 0; presses < 100; ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == u.qwtSlider1)
            break;
        visited << QApplication::focusWidget();
    }
    QVERIFY(visited.size() >= 4);
    // slider, raw-signal box and tab bar follow each other; the tab bar
    // leads into the first page, where the two buttons come in this order
    QCOMPARE(visited.at(0), static_cast<QWidget *>(u.checkBox3));
    QCOMPARE(visited.at(1), static_cast<QWidget *>(u.tabWidget2->tabBar()));
    const int config = visited.indexOf(u.configButton);
    QVERIFY(config > 1);
    QCOMPARE(visited.value(config + 1), static_cast<QWidget *>(u.startButton));
    for (QWidget *w : visited)
        QVERIFY2(u.tabWidget2->isAncestorOf(w) == (w != u.checkBox3 && !u.widget1->isAncestorOf(w)),
                 qPrintable(w->objectName()));

    // The antenna controls never take the focus, so their keys always reach them.
    const QList<QWidget *> neverFocused = {u.ButtonUp, u.btnLeftAlways, u.btnLeftOnce, u.btnStop,
                                           u.btnRightOnce, u.btnRightAlways, u.ButtonDown, u.LockButton,
                                           u.PllButton, u.AimButton, u.SolarAimButton};
    for (QWidget *w : neverFocused)
        QVERIFY2(!visited.contains(w), qPrintable(w->objectName()));
}

void TestUiForm1Layout::directionShortcutsWhateverHasFocus_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("button");

    const int shift = Qt::ShiftModifier;
    QTest::newRow("up, slider focused") << "qwtSlider1" << int(Qt::Key_Up) << "ButtonUp";
    QTest::newRow("left, slider focused") << "qwtSlider1" << int(Qt::Key_Left) << "btnLeftOnce";
    QTest::newRow("down, raw-signal box focused") << "checkBox3" << int(Qt::Key_Down) << "ButtonDown";
    QTest::newRow("right, tab bar focused") << "qt_tabwidget_tabbar" << int(Qt::Key_Right) << "btnRightOnce";
    QTest::newRow("shift+left, start focused") << "startButton" << (shift | Qt::Key_Left) << "btnLeftAlways";
    QTest::newRow("shift+right, config focused") << "configButton" << (shift | Qt::Key_Right) << "btnRightAlways";
}

void TestUiForm1Layout::directionShortcutsWhateverHasFocus()
{
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(QString, button);

    auto shown = showWindow(QSize(1280, 720));
    auto *target = shown->window.findChild<QWidget *>(focused);
    auto *pad = shown->window.findChild<QAbstractButton *>(button);
    QVERIFY(target && pad);
    target->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), target);

    QSignalSpy clicks(pad, &QAbstractButton::clicked);
    const auto modifiers = Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask);
    QTest::keyClick(target, Qt::Key(key & ~Qt::KeyboardModifierMask), modifiers);
    QTRY_COMPARE(clicks.count(), 1);
    // the pad never takes the focus away from where the operator left it
    QCOMPARE(QApplication::focusWidget(), target);
    QCOMPARE(pad->isChecked(), pad->isCheckable());
}

void TestUiForm1Layout::windowNotBelowMinimum_data()
{
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("tiny") << QSize(100, 100) << QSize(818, 699);
    QTest::newRow("narrow") << QSize(640, 900) << QSize(818, 900);
    QTest::newRow("low") << QSize(1280, 480) << QSize(1280, 699);
    QTest::newRow("settings default") << QSize(1280, 720) << QSize(1280, 720);
}

void TestUiForm1Layout::windowNotBelowMinimum()
{
    QFETCH(QSize, requested);
    QFETCH(QSize, expected);
    auto shown = showWindow(requested);
    QCOMPARE(shown->window.size(), expected);
    // The whole height is usable down to the smallest window.
    const QSize needed = shown->window.layout()->totalMinimumSize();
    QVERIFY2(needed.height() <= 699, sizeRow(needed).constData());
}

void TestUiForm1Layout::nothingCutAtStartSize()
{
    auto shown = showWindow(QSize(1280, 720));
    const QSize needed = shown->window.layout()->totalMinimumSize();
    QVERIFY2(needed.width() <= 1280 && needed.height() <= 720, sizeRow(needed).constData());

    // On every page, no caption, button, check box or group box title is
    // drawn in less room than its letters take, and the tab bar shows its
    // five tabs whole, without scroll buttons.
    const QStringList cut = textsCut(&shown->window);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String(", "))));
}

// The tab bar at the design's pane width (the splitter gives the tabs their
// 512 pixel maximum at 1280 wide): every text whole, no scroll buttons.
void TestUiForm1Layout::tabBarWholeAtDesignWidth()
{
    auto shown = showWindow(QSize(1280, 720));
    Ui::Form1 &u = shown->ui;
    QTRY_VERIFY2_WITH_TIMEOUT(u.tabWidget2->isVisible(), "the window was not shown within 5 s", 5000);
    QCOMPARE(u.tabWidget2->width(), 512);
    QTabBar *bar = u.tabWidget2->tabBar();
    QCOMPARE(bar->count(), 5);
    QVERIFY2(tabBarCut(bar).isEmpty(), qPrintable(tabBarCut(bar)));
}

void TestUiForm1Layout::tabSwitchLeavesRightPaneAlone()
{
    auto shown = showWindow(QSize(1280, 720));
    Ui::Form1 &u = shown->ui;
    QTRY_VERIFY(u.widget1->isVisible());
    const QRect pane = u.widget1->geometry();
    const QRect tabs = u.tabWidget2->geometry();
    const QRect plot = u.qwtPlot1->geometry();

    const QString picture = qEnvironmentVariable("WEXA_SCREENSHOT");
    for (int i = 0; i < u.tabWidget2->count(); ++i) {
        u.tabWidget2->setCurrentIndex(i);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(u.widget1->isVisible());
        QCOMPARE(u.widget1->geometry(), pane);
        QCOMPARE(u.tabWidget2->geometry(), tabs);
        QCOMPARE(u.qwtPlot1->geometry(), plot);
        if (!picture.isEmpty()) {
            QFileInfo file(picture);
            const QString name = i == 0 ? picture
                                        : file.path() + '/' + file.completeBaseName() + '-' + QString::number(i + 1)
                                              + '.' + file.suffix();
            QVERIFY(shown->window.grab().save(name));
        }
    }
}

// The tests' main sets the look the station's main sets (style first, then
// the fonts: a style set after them drops the tab bars' narrow face).
void TestUiForm1Layout::builtWithTheStationsLook()
{
    QVERIFY(dynamic_cast<FrameCacheStyle *>(QApplication::style()));
    QCOMPARE(QApplication::font("QTabBar").family(), QStringLiteral("Arial Narrow"));
    auto shown = showWindow(QSize(1280, 720));
    QCOMPARE(QFontInfo(shown->ui.tabWidget2->tabBar()->font()).family(),
             QFontInfo(QFont(QStringLiteral("Arial Narrow"), 9)).family());
}

void TestUiForm1Layout::scaleNumbersPlain_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("frequency") << 1670.0 << "1670";
    QTest::newRow("flight seconds") << 7200.0 << "7200";
    QTest::newRow("negative") << -100.0 << "-100";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("fraction") << 0.5 << "0.5";
    QTest::newRow("half a megahertz") << 1682.5 << "1682.5";
    QTest::newRow("a million") << 1e6 << "1e+06";
}

void TestUiForm1Layout::scaleNumbersPlain()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    // Whatever the operator's locale: no group separator, a decimal point.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString shown = PlainScaleDraw().label(value).text();
    QLocale::setDefault(before);
    QCOMPARE(shown, text);
}

// Every flight plot's axes say what they carry and its unit; the scale
// numbers of the plots and the frequency slider carry no separators.
void TestUiForm1Layout::windowScalesPlainAndTitled()
{
    QMainWindow w;
    Ui::Form1 u;
    u.setupUi(&w);
    setUpWindowScales(&u);
    u.qwtPlotHeight->setAxisScale(QwtPlot::xBottom, 0, 7200);
    u.qwtSlider1->setScale(1665, 1695);
    for (QwtPlot *plot : {u.qwtPlot4, u.qwtPlot3, u.qwtPlot3_2, u.qwtPlotHeight}) {
        for (int axis : {int(QwtPlot::yLeft), int(QwtPlot::xBottom)}) {
            const QString title = plot->axisTitle(axis).text();
            QVERIFY2(title.contains(QLatin1String(", ")), qPrintable(plot->objectName() + ": " + title));
            for (double tick : plot->axisScaleDiv(axis).ticks(QwtScaleDiv::MajorTick)) {
                const QString label = plot->axisScaleDraw(axis)->label(tick).text();
                QVERIFY2(!label.contains(QLatin1Char(',')), qPrintable(plot->objectName() + ": " + label));
            }
        }
    }
    QCOMPARE(u.qwtPlotHeight->axisScaleDraw(QwtPlot::xBottom)->label(7200).text(), QStringLiteral("7200"));
    QCOMPARE(static_cast<const QwtSlider *>(u.qwtSlider1)->scaleDraw()->label(1670).text(), QStringLiteral("1670"));
    // The echo plot's hidden axes carry no titles.
    QVERIFY(u.qwtPlot1->axisTitle(QwtPlot::yLeft).text().isEmpty());
    QCOMPARE(u.qwtPlot1->axisScaleDraw(QwtPlot::yLeft)->label(1000).text(), QStringLiteral("1000"));
}

WEXA_TEST_MAIN(TestUiForm1Layout)
#include "tst_ui_form1_layout.moc"
