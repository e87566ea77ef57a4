// The launch-preparation pages driven through their real widgets offscreen:
// sonde type selection, sonde coefficients, surface weather, cloud code,
// sonde check and the chain that runs them.

#include "test_station.h"
#include "text_fit.h"

#include "config/station_settings.h"
#include "ui/clouds.h"
#include "ui/form2.h"
#include "ui/launch_data_chain.h"
#include "ui/launch_values.h"
#include "ui/mydialogcheck.h"
#include "ui/mydialogground.h"
#include "ui/mydialogsonde.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDomDocument>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// Answers modal dialogs in order: every time a dialog window is shown, a
// single-shot timer takes QApplication::activeModalWidget() and runs the next
// scripted step on it. Steps name the class they expect.
class ModalScript : public QObject
{
public:
    using Action = std::function<void(QWidget *)>;

    ModalScript() { qApp->installEventFilter(this); }
    ~ModalScript() override { qApp->removeEventFilter(this); }

    void add(const QString &className, Action action) { m_steps.append({className, std::move(action)}); }
    bool finished() const { return m_steps.isEmpty(); }

    QStringList failures;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            QDialog *dialog = qobject_cast<QDialog *>(watched);
            if (dialog && dialog->isWindow())
                QTimer::singleShot(0, this, [this] { answer(); });
        }
        return false;
    }

private:
    void answer()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        const QString className = QString::fromLatin1(w->metaObject()->className());
        if (m_steps.isEmpty() || m_steps.first().className != className) {
            failures << QStringLiteral("unexpected %1").arg(className);
            // A page that re-opens itself without end would hang the run.
            if (failures.size() > 20)
                qFatal("modal dialogs keep coming: %s", qPrintable(failures.join(QLatin1Char(','))));
            if (className == QLatin1String("QMessageBox"))
                static_cast<QMessageBox *>(w)->buttons().first()->click();
            else
                static_cast<QDialog *>(w)->reject();
            return;
        }
        const Step step = m_steps.takeFirst();
        step.action(w);
    }

    struct Step
    {
        QString className;
        Action action;
    };
    QList<Step> m_steps;
};

template <class T>
T *child(QWidget *w, const QString &name)
{
    T *c = w->findChild<T *>(name);
    if (!c)
        qFatal("no child %s in %s", qPrintable(name), w->metaObject()->className());
    return c;
}

void click(QWidget *w, const QString &name)
{
    child<QAbstractButton>(w, name)->click();
}

void typeInto(QWidget *w, const QString &name, const QString &text)
{
    QLineEdit *edit = child<QLineEdit>(w, name);
    edit->clear();
    QTest::keyClicks(edit, text);
}

// "ok", "cancel"/"back" (the page's second button), "esc" or "close".
void leavePage(QWidget *w, const QString &how)
{
    if (how == QLatin1String("ok"))
        click(w, QStringLiteral("buttonOk"));
    else if (how == QLatin1String("cancel"))
        click(w, QStringLiteral("buttonCancel"));
    else if (how == QLatin1String("back"))
        click(w, QStringLiteral("pushButton"));
    else if (how == QLatin1String("esc"))
        QTest::keyClick(w, Qt::Key_Escape);
    else if (how == QLatin1String("close"))
        w->close();
    else
        qFatal("unknown way to leave: %s", qPrintable(how));
}

QPushButton *buttonWithText(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == text)
            return qobject_cast<QPushButton *>(b);
    }
    return nullptr;
}

// Standard output of this process collected into a file while it lives.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        m_file.open();
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
    }
    QByteArray finish()
    {
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

QString fieldOf(const QByteArray &xml, const QString &element, const QString &attribute)
{
    QDomDocument doc;
    if (!doc.setContent(xml))
        return QStringLiteral("<not xml>");
    QDomElement found;
    for (QDomElement e = doc.documentElement().firstChildElement(element); !e.isNull(); e = e.nextSiblingElement(element))
        found = e;
    if (!found.hasAttribute(attribute))
        return QStringLiteral("<missing>");
    return found.attribute(attribute);
}

QString *zondField(const QString &lineEdit)
{
    ZondRecord *z = StationSettings::instance()->zond;
    const QHash<QString, QString *> map = {
        {QStringLiteral("alineEdit"), &z->A},   {QStringLiteral("blineEdit"), &z->B},
        {QStringLiteral("clineEdit"), &z->C},   {QStringLiteral("r1lineEdit"), &z->R1},
        {QStringLiteral("r2lineEdit"), &z->R2}, {QStringLiteral("klineEdit"), &z->K},
        {QStringLiteral("nlineEdit"), &z->N},   {QStringLiteral("mlineEdit"), &z->M}};
    return map.value(lineEdit);
}

QString *meteoField(const QString &attribute)
{
    MeteoRecord *m = StationSettings::instance()->meteo;
    const QHash<QString, QString *> map = {
        {QStringLiteral("temperature"), &m->temperature}, {QStringLiteral("pressure"), &m->pressure},
        {QStringLiteral("humidity"), &m->humidity},       {QStringLiteral("windspeed"), &m->windspeed},
        {QStringLiteral("winddirection"), &m->winddirection}, {QStringLiteral("cloudiness"), &m->cloudiness}};
    return map.value(attribute);
}

// The parts of settings.xml these pages read and write.
QByteArray stationSettingsXml(bool forceSelectSonde = true)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<Config>\n"
                             " <DeltaError errorT=\"0.5\" errorH=\"5\"/>\n"
                             " <Station index=\"26063\" latitude=\"59.97\" longitude=\"30.30\" forceSelectSonde=\"")
        + (forceSelectSonde ? "1" : "0")
        + QByteArrayLiteral("\"/>\n"
                            " <Meteo temperature=\"-5.2\" pressure=\"1012.3\" humidity=\"81\" windspeed=\"3\""
                            " winddirection=\"270\" cloudiness=\"32500\"/>\n"
                            " <Zond A=\"1.2\" B=\"2.3\" C=\"3.4\" R1=\"4.5\" R2=\"5.6\" K=\"6.7\" N=\"7.8\" M=\"8.9\"/>\n"
                            "</Config>\n");
}

bool isRed(QLineEdit *edit)
{
    return edit->palette().color(QPalette::Text) == QColor(Qt::red);
}

} // namespace

class TestUiDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cloudCodeFromClicks_data();
    void cloudCodeFromClicks();
    void cloudOptionsFollowTheirOrder_data();
    void cloudOptionsFollowTheirOrder();

    void sondePageStores_data();
    void sondePageStores();
    void pagesShowStoredCommaAsPoint_data();
    void pagesShowStoredCommaAsPoint();
    void groundPageStoresOnlyWhenAccepted_data();
    void groundPageStoresOnlyWhenAccepted();
    void groundPageTakesCloudCode_data();
    void groundPageTakesCloudCode();

    void checkPageVerdict_data();
    void checkPageVerdict();
    void checkPageDeltas_data();
    void checkPageDeltas();
    void checkPageWarning_data();
    void checkPageWarning();

    void chainTransitions_data();
    void chainTransitions();
    void chainKeepsCheckPage();

    void sondeTypeSelection_data();
    void sondeTypeSelection();
    void refusedSondeTypeIsMarked();

    void designedWindows_data();
    void designedWindows();

private:
    void startStation(const QByteArray &settingsXml, const QByteArray &sondesIni);
    std::unique_ptr<TestStation> m_station;
};

void TestUiDialogs::startStation(const QByteArray &settingsXml, const QByteArray &sondesIni)
{
    m_station.reset(new TestStation);
    m_station->writeDefaultStation();
    m_station->writeSettings(settingsXml);
    m_station->writeSondes(sondesIni);
    m_station->writeManifest();
    m_station->activate();
    QSettings(QStringLiteral("KVL_METEO"), QStringLiteral("VENTAROM")).clear();
    StationSettings *s = StationSettings::instance();
    QCOMPARE(s->load(), int(StationSettings::Ok));
    s->loadSondes();
}

void TestUiDialogs::init()
{
    startStation(stationSettingsXml(), TestStation::defaultSondesIni());
    QCOMPARE(StationSettings::instance()->sondeDefs.size(), 3);
    QCOMPARE(StationSettings::instance()->errorT, 0.5);
}

void TestUiDialogs::cleanup()
{
    m_station.reset();
}

// ---- cloud code ---------------------------------------------------------

void TestUiDialogs::cloudCodeFromClicks_data()
{
    QTest::addColumn<QStringList>("steps"); // "click:<button>", "tab:<n>", "type:<text>"
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown");

    QTest::newRow("nothing clicked leaves the code empty") << QStringList() << QString() << QStringLiteral("/////");
    QTest::newRow("the already checked amount gives 9 and four slashes")
        << QStringList{QStringLiteral("click:radioButton1_3_2")} << QStringLiteral("9////") << QStringLiteral("9////");
    QTest::newRow("amount 4, cumulus, 600-1000, no middle, high not visible")
        << QStringList{QStringLiteral("click:radioButton2_2"), QStringLiteral("click:radioButton24"),
                       QStringLiteral("click:radioButton16"), QStringLiteral("click:radioButton22_2"),
                       QStringLiteral("click:radioButton32_2_2")}
        << QStringLiteral("3250/") << QStringLiteral("3250/");
    QTest::newRow("going back to not visible gives a slash again")
        << QStringList{QStringLiteral("click:radioButton23"), QStringLiteral("click:radioButton32"),
                       QStringLiteral("click:radioButton12"), QStringLiteral("click:radioButton21")}
        << QStringLiteral("9////") << QStringLiteral("9////");
    QTest::newRow("no clouds at all")
        << QStringList{QStringLiteral("click:radioButton1"), QStringLiteral("click:radioButton22"),
                       QStringLiteral("click:radioButton11"), QStringLiteral("click:radioButton22_2"),
                       QStringLiteral("click:radioButton22_2_2")}
        << QStringLiteral("00000") << QStringLiteral("00000");
    QTest::newRow("switching tabs changes nothing")
        << QStringList{QStringLiteral("click:radioButton2"), QStringLiteral("tab:3"), QStringLiteral("tab:1")}
        << QStringLiteral("1////") << QStringLiteral("1////");
    QTest::newRow("typing into the code field is not used")
        << QStringList{QStringLiteral("click:radioButton2"), QStringLiteral("type:77777")}
        << QStringLiteral("1////") << QStringLiteral("77777");
}

void TestUiDialogs::cloudCodeFromClicks()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, code);
    QFETCH(QString, shown);

    Clouds clouds(nullptr);
    QCOMPARE(clouds.windowTitle(), QStringLiteral("Код облачности"));
    clouds.show();
    for (const QString &step : steps) {
        const QString arg = step.section(QLatin1Char(':'), 1);
        if (step.startsWith(QLatin1String("click:"))) {
            QRadioButton *b = child<QRadioButton>(&clouds, arg);
            // A real click, so the tab holding the button must be current.
            child<QTabWidget>(&clouds, QStringLiteral("bgLowCl"))->setCurrentWidget(b->parentWidget()->parentWidget());
            QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, b->height() / 2));
        } else if (step.startsWith(QLatin1String("tab:"))) {
            child<QTabWidget>(&clouds, QStringLiteral("bgLowCl"))->setCurrentIndex(arg.toInt());
        } else {
            typeInto(&clouds, QStringLiteral("lineEdit15"), arg);
        }
    }
    QCOMPARE(clouds.cloudCode, code);
    QCOMPARE(child<QLineEdit>(&clouds, QStringLiteral("lineEdit15"))->text(), shown);
}

void TestUiDialogs::cloudOptionsFollowTheirOrder_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("place"); // character of the code the group fills
    QTest::addColumn<int>("options");

    QTest::newRow("Nh amount") << QStringLiteral("bgClQuantity") << 0 << 10;
    QTest::newRow("CL low clouds") << QStringLiteral("buttonGroup3") << 1 << 11;
    QTest::newRow("h base height") << QStringLiteral("bgClHeight") << 2 << 11;
    QTest::newRow("CM middle clouds") << QStringLiteral("bgMiddleCl") << 3 << 11;
    QTest::newRow("CH high clouds") << QStringLiteral("bgHighCl") << 4 << 11;
}

void TestUiDialogs::cloudOptionsFollowTheirOrder()
{
    QFETCH(QString, group);
    QFETCH(int, place);
    QFETCH(int, options);

    Clouds clouds(nullptr);
    const QList<QRadioButton *> buttons =
        child<QGroupBox>(&clouds, group)->findChildren<QRadioButton *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(buttons.size(), options);
    // The last option is the one checked when the dialog opens.
    for (int i = 0; i < options; ++i)
        QCOMPARE(buttons.at(i)->isChecked(), i == options - 1);
    for (int i = 0; i < options; ++i) {
        buttons.at(i)->click();
        const QChar expected = i == 10 ? QLatin1Char('/') : QLatin1Char(char('0' + i));
        QCOMPARE(clouds.cloudCode.size(), 5);
        QCOMPARE(clouds.cloudCode.at(place), expected);
    }
}

// ---- sonde coefficient page --------------------------------------------

void TestUiDialogs::sondePageStores_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("leaveBy");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("result");

    QTest::newRow("comma typed, Далее") << "alineEdit" << "1,25" << "ok" << "1.25" << int(QDialog::Accepted);
    QTest::newRow("Отмена still stores") << "r1lineEdit" << "4,75" << "cancel" << "4.75" << int(QDialog::Rejected);
    QTest::newRow("Esc still stores") << "mlineEdit" << "0,001" << "esc" << "0.001" << int(QDialog::Rejected);
    QTest::newRow("close button still stores") << "nlineEdit" << "-2,5" << "close" << "-2.5" << int(QDialog::Rejected);
    QTest::newRow("every comma replaced") << "klineEdit" << "1,2,3" << "ok" << "1.2.3" << int(QDialog::Accepted);
    QTest::newRow("not a number kept as typed") << "blineEdit" << "abc" << "ok" << "abc" << int(QDialog::Accepted);
    QTest::newRow("empty kept empty") << "r2lineEdit" << "" << "cancel" << "" << int(QDialog::Rejected);
    QTest::newRow("third coefficient") << "clineEdit" << "9,5" << "ok" << "9.5" << int(QDialog::Accepted);
}

void TestUiDialogs::sondePageStores()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, leaveBy);
    QFETCH(QString, stored);
    QFETCH(int, result);

    static const QHash<QString, QString> attributeOf = {
        {QStringLiteral("alineEdit"), QStringLiteral("A")},   {QStringLiteral("blineEdit"), QStringLiteral("B")},
        {QStringLiteral("clineEdit"), QStringLiteral("C")},   {QStringLiteral("r1lineEdit"), QStringLiteral("R1")},
        {QStringLiteral("r2lineEdit"), QStringLiteral("R2")}, {QStringLiteral("klineEdit"), QStringLiteral("K")},
        {QStringLiteral("nlineEdit"), QStringLiteral("N")},   {QStringLiteral("mlineEdit"), QStringLiteral("M")}};
    const QString untouchedB = StationSettings::instance()->zond->B;

    ModalScript script;
    script.add(QStringLiteral("MyDialogSonde"), [&](QWidget *w) {
        typeInto(w, field, typed);
        typeInto(w, QStringLiteral("lineSondeSerial"), QStringLiteral("SN-07,1"));
        leavePage(w, leaveBy);
    });
    MyDialogSonde page(nullptr);
    QCOMPARE(page.windowTitle(), QStringLiteral("Установки"));
    QCOMPARE(page.exec(), result);
    QVERIFY2(script.finished() && script.failures.isEmpty(), qPrintable(script.failures.join(QLatin1Char(','))));

    QCOMPARE(*zondField(field), stored);
    QCOMPARE(fieldOf(m_station->readFile(QStringLiteral("settings.xml")), QStringLiteral("Zond"), attributeOf.value(field)), stored);
    if (field != QLatin1String("blineEdit"))
        QCOMPARE(fieldOf(m_station->readFile(QStringLiteral("settings.xml")), QStringLiteral("Zond"), QStringLiteral("B")), untouchedB);
    // The serial number lives in memory only, as typed.
    QCOMPARE(StationSettings::instance()->sondeNumber, QStringLiteral("SN-07,1"));
    QVERIFY(!m_station->readFile(QStringLiteral("settings.xml")).contains("SN-07"));

    MyDialogSonde again(nullptr);
    QCOMPARE(child<QLineEdit>(&again, field)->text(), stored);
    QCOMPARE(child<QLineEdit>(&again, QStringLiteral("lineSondeSerial"))->text(), QStringLiteral("SN-07,1"));
}

void TestUiDialogs::pagesShowStoredCommaAsPoint_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("inFile");
    QTest::addColumn<QString>("shown");

    QTest::newRow("sonde coefficient") << "sonde" << "Zond" << "A" << "alineEdit" << "1,2" << "1.2";
    QTest::newRow("surface temperature") << "ground" << "Meteo" << "temperature" << "templineEdit" << "-5,2" << "-5.2";
    QTest::newRow("wind speed") << "ground" << "Meteo" << "windspeed" << "windSplineEdit" << "3,5" << "3.5";
    QTest::newRow("cloud code is not a number") << "ground" << "Meteo" << "cloudiness" << "cllineEdit" << "3,2//" << "3,2//";
    QTest::newRow("check page surface humidity") << "check" << "Meteo" << "humidity" << "hlineEdit" << "81,5" << "81.5";
}

void TestUiDialogs::pagesShowStoredCommaAsPoint()
{
    QFETCH(QString, page);
    QFETCH(QString, element);
    QFETCH(QString, attribute);
    QFETCH(QString, field);
    QFETCH(QString, inFile);
    QFETCH(QString, shown);

    QDomDocument doc;
    QVERIFY(doc.setContent(stationSettingsXml()));
    doc.documentElement().firstChildElement(element).setAttribute(attribute, inFile);
    startStation(doc.toByteArray(), TestStation::defaultSondesIni());

    std::unique_ptr<QDialog> dialog;
    if (page == QLatin1String("sonde"))
        dialog.reset(new MyDialogSonde(nullptr));
    else if (page == QLatin1String("ground"))
        dialog.reset(new MyDialogGround(nullptr));
    else
        dialog.reset(new MyDialogCheck(nullptr));
    QCOMPARE(child<QLineEdit>(dialog.get(), field)->text(), shown);
    // The correction is made in the settings' own text.
    const QString inMemory = element == QLatin1String("Zond") ? *zondField(field) : *meteoField(attribute);
    QCOMPARE(inMemory, shown);
}

// ---- surface weather page -----------------------------------------------

void TestUiDialogs::groundPageStoresOnlyWhenAccepted_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("leaveBy");
    QTest::addColumn<QString>("stored"); // in memory and in settings.xml afterwards

    QTest::newRow("Далее stores temperature with a point") << "templineEdit" << "temperature" << "12,5" << "ok" << "12.5";
    QTest::newRow("pressure") << "plineEdit" << "pressure" << "998,7" << "ok" << "998.7";
    QTest::newRow("humidity") << "hlineEdit" << "humidity" << "64,5" << "ok" << "64.5";
    QTest::newRow("wind direction field") << "windDirlineEdit" << "winddirection" << "180,5" << "ok" << "180.5";
    QTest::newRow("wind speed field") << "windSplineEdit" << "windspeed" << "7,5" << "ok" << "7.5";
    QTest::newRow("cloud code stored as typed") << "cllineEdit" << "cloudiness" << "3,2//" << "ok" << "3,2//";
    QTest::newRow("Назад stores nothing") << "templineEdit" << "temperature" << "12,5" << "back" << "-5.2";
    QTest::newRow("Esc stores nothing") << "hlineEdit" << "humidity" << "10" << "esc" << "81";
    QTest::newRow("close button stores nothing") << "cllineEdit" << "cloudiness" << "99999" << "close" << "32500";
}

void TestUiDialogs::groundPageStoresOnlyWhenAccepted()
{
    QFETCH(QString, field);
    QFETCH(QString, attribute);
    QFETCH(QString, typed);
    QFETCH(QString, leaveBy);
    QFETCH(QString, stored);

    const QByteArray before = m_station->readFile(QStringLiteral("settings.xml"));
    ModalScript script;
    script.add(QStringLiteral("MyDialogGround"), [&](QWidget *w) {
        typeInto(w, field, typed);
        leavePage(w, leaveBy);
    });
    MyDialogGround page(nullptr);
    QCOMPARE(page.windowTitle(), QStringLiteral("Установки"));
    QCOMPARE(page.exec(), leaveBy == QLatin1String("ok") ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QVERIFY2(script.finished() && script.failures.isEmpty(), qPrintable(script.failures.join(QLatin1Char(','))));

    QCOMPARE(*meteoField(attribute), stored);
    const QByteArray after = m_station->readFile(QStringLiteral("settings.xml"));
    if (leaveBy == QLatin1String("ok"))
        QCOMPARE(fieldOf(after, QStringLiteral("Meteo"), attribute), stored);
    else
        QCOMPARE(after, before);
}

void TestUiDialogs::groundPageTakesCloudCode_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("leaveCloudsBy"); // "ok" or "cancel"
    QTest::addColumn<QString>("code");

    QTest::newRow("Отмена without a click empties the field") << QStringList() << "cancel" << "";
    QTest::newRow("Отмена after a click takes the code")
        << QStringList{QStringLiteral("radioButton2_2")} << "cancel" << "3////";
    QTest::newRow("ОК takes the code")
        << QStringList{QStringLiteral("radioButton2_2"), QStringLiteral("radioButton24"), QStringLiteral("radioButton16"),
                       QStringLiteral("radioButton22_2"), QStringLiteral("radioButton32_2_2")}
        << "ok" << "3250/";
}

void TestUiDialogs::groundPageTakesCloudCode()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, leaveCloudsBy);
    QFETCH(QString, code);

    QString fieldAfterClouds;
    ModalScript script;
    script.add(QStringLiteral("MyDialogGround"), [&](QWidget *w) {
        QCOMPARE(child<QLineEdit>(w, QStringLiteral("cllineEdit"))->text(), QStringLiteral("32500"));
        click(w, QStringLiteral("bClCode")); // returns when the cloud dialog is closed
        fieldAfterClouds = child<QLineEdit>(w, QStringLiteral("cllineEdit"))->text();
        leavePage(w, QStringLiteral("ok"));
    });
    script.add(QStringLiteral("Clouds"), [&](QWidget *w) {
        for (const QString &name : clicks)
            click(w, name);
        click(w, leaveCloudsBy == QLatin1String("ok") ? QStringLiteral("pushButton14") : QStringLiteral("pushButton15"));
    });
    MyDialogGround page(nullptr);
    QCOMPARE(page.exec(), int(QDialog::Accepted));
    QVERIFY2(script.finished() && script.failures.isEmpty(), qPrintable(script.failures.join(QLatin1Char(','))));
    QCOMPARE(fieldAfterClouds, code);
    QCOMPARE(StationSettings::instance()->meteo->cloudiness, code);
    QCOMPARE(fieldOf(m_station->readFile(QStringLiteral("settings.xml")), QStringLiteral("Meteo"), QStringLiteral("cloudiness")), code);
}

// ---- sonde check page ----------------------------------------------------

void TestUiDialogs::checkPageVerdict_data()
{
    QTest::addColumn<QString>("surfaceT");
    QTest::addColumn<QString>("surfaceH");
    QTest::addColumn<double>("errorT");
    QTest::addColumn<double>("errorH");
    QTest::addColumn<QString>("sondeT");
    QTest::addColumn<QString>("sondeH");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<bool>("tempRed");
    QTest::addColumn<bool>("humRed");
    QTest::addColumn<QString>("tempDev");
    QTest::addColumn<QString>("humDev");

    const QString ok = QStringLiteral("Данные в допуске.");
    const QString bad = QStringLiteral("Данные не в допуске!");
    QTest::newRow("both within") << "-5.2" << "81" << 0.5 << 5.0 << "-5.0" << "79" << ok << false << false << "0.2" << "-2";
    QTest::newRow("temperature difference equal to the tolerance")
        << "-5.2" << "81" << 0.5 << 5.0 << "-4.7" << "81" << ok << false << false << "0.5" << "0";
    QTest::newRow("equal to the tolerance where binary subtraction overshoots")
        << "-30.0" << "50" << 0.1 << 5.0 << "-29.9" << "50" << ok << false << false << "0.1" << "0";
    QTest::newRow("humidity difference equal to the tolerance")
        << "-5.2" << "81" << 0.5 << 5.0 << "-5.2" << "76" << ok << false << false << "0" << "-5";
    QTest::newRow("temperature just out") << "-5.2" << "81" << 0.5 << 5.0 << "-4.6" << "81" << bad << true << false << "0.6" << "0";
    QTest::newRow("humidity out, temperature stays black")
        << "-5.2" << "81" << 0.5 << 5.0 << "-5.2" << "90.5" << bad << false << true << "0" << "9.5";
    QTest::newRow("no telemetry compares 0 with the surface")
        << "-5.2" << "81" << 0.5 << 5.0 << "" << "" << bad << true << true << "5.2" << "-81";
    QTest::newRow("no telemetry at a surface of 0 is within")
        << "0" << "0" << 0.5 << 5.0 << "" << "" << ok << false << false << "0" << "0";
    QTest::newRow("placeholder counts as 0") << "0.3" << "4" << 0.5 << 5.0 << "/////" << "-------------" << ok << false << false << "-0.3" << "-4";
    QTest::newRow("six significant digits") << "0" << "0" << 100.0 << 100.0 << "12.3456789" << "1e-7" << ok << false << false << "12.3457" << "1e-07";
}

void TestUiDialogs::checkPageVerdict()
{
    QFETCH(QString, surfaceT);
    QFETCH(QString, surfaceH);
    QFETCH(double, errorT);
    QFETCH(double, errorH);
    QFETCH(QString, sondeT);
    QFETCH(QString, sondeH);
    QFETCH(QString, verdict);
    QFETCH(bool, tempRed);
    QFETCH(bool, humRed);
    QFETCH(QString, tempDev);
    QFETCH(QString, humDev);

    StationSettings *s = StationSettings::instance();
    s->meteo->temperature = surfaceT;
    s->meteo->humidity = surfaceH;
    s->errorT = errorT;
    s->errorH = errorH;

    MyDialogCheck page(nullptr);
    QCOMPARE(child<QLineEdit>(&page, QStringLiteral("sondeErrorLabel"))->text(), QString());
    QCOMPARE(child<QLineEdit>(&page, QStringLiteral("templineEdit"))->text(), surfaceT);
    // Telemetry arrives as pairs; the verdict after the second covers both.
    page.setSondeTemperature(sondeT);
    page.setSondeHumidity(sondeH);
    QCOMPARE(child<QLineEdit>(&page, QStringLiteral("calcTempLabel"))->text(), sondeT);
    QCOMPARE(child<QLineEdit>(&page, QStringLiteral("calcHumLabel"))->text(), sondeH);
    QCOMPARE(child<QLineEdit>(&page, QStringLiteral("sondeErrorLabel"))->text(), verdict);
    QCOMPARE(isRed(child<QLineEdit>(&page, QStringLiteral("calcTempLabel"))), tempRed);
    QCOMPARE(isRed(child<QLineEdit>(&page, QStringLiteral("calcHumLabel"))), humRed);
    QCOMPARE(child<QLineEdit>(&page, QStringLiteral("tempDev"))->text(), tempDev);
    QCOMPARE(child<QLineEdit>(&page, QStringLiteral("humDev"))->text(), humDev);
    // Only the value texts change colour.
    QVERIFY(!isRed(child<QLineEdit>(&page, QStringLiteral("templineEdit"))));
    QVERIFY(!isRed(child<QLineEdit>(&page, QStringLiteral("sondeErrorLabel"))));

    // A value back in tolerance turns black again.
    page.setSondeTemperature(surfaceT);
    QVERIFY(!isRed(child<QLineEdit>(&page, QStringLiteral("calcTempLabel"))));
}

void TestUiDialogs::checkPageDeltas_data()
{
    QTest::addColumn<QString>("surfaceT");
    QTest::addColumn<QString>("surfaceH");
    QTest::addColumn<QString>("sondeT"); // "-" : no telemetry at all
    QTest::addColumn<QString>("sondeH");
    QTest::addColumn<double>("deltaT");
    QTest::addColumn<double>("deltaH");

    QTest::newRow("no telemetry yet") << "-5.2" << "81" << "-" << "-" << -999.0 << -999.0;
    QTest::newRow("empty telemetry texts") << "-5.2" << "81" << "" << "" << -999.0 << -999.0;
    QTest::newRow("surface minus sonde") << "-5.2" << "81" << "-4.0" << "70" << -1.2 << 11.0;
    QTest::newRow("placeholder only for temperature") << "-5.2" << "81" << "/////" << "75" << -999.0 << 6.0;
    QTest::newRow("surface not a number") << "warm" << "81" << "-4.0" << "80.5" << -999.0 << 0.5;
    QTest::newRow("zero is a number") << "0" << "0" << "0" << "0" << 0.0 << 0.0;
}

void TestUiDialogs::checkPageDeltas()
{
    QFETCH(QString, surfaceT);
    QFETCH(QString, surfaceH);
    QFETCH(QString, sondeT);
    QFETCH(QString, sondeH);
    QFETCH(double, deltaT);
    QFETCH(double, deltaH);

    StationSettings *s = StationSettings::instance();
    s->meteo->temperature = surfaceT;
    s->meteo->humidity = surfaceH;
    MyDialogCheck page(nullptr);
    if (sondeT != QLatin1String("-"))
        page.setSondeTemperature(sondeT);
    if (sondeH != QLatin1String("-"))
        page.setSondeHumidity(sondeH);
    QVERIFY2(qAbs(page.temperatureDelta() - deltaT) < 1e-9, qPrintable(QString::number(page.temperatureDelta())));
    QVERIFY2(qAbs(page.humidityDelta() - deltaH) < 1e-9, qPrintable(QString::number(page.humidityDelta())));
}

void TestUiDialogs::checkPageWarning_data()
{
    QTest::addColumn<QString>("sondeT");
    QTest::addColumn<QString>("sondeH");
    QTest::addColumn<QString>("answer"); // "" no box expected, "Да", "Нет", "esc+Нет"
    QTest::addColumn<bool>("openAfterOk");
    QTest::addColumn<int>("result");

    QTest::newRow("within tolerance accepts without a box") << "-5.0" << "80" << "" << false << int(QDialog::Accepted);
    QTest::newRow("out, Да accepts") << "3.0" << "80" << "Да" << false << int(QDialog::Accepted);
    QTest::newRow("out, Нет keeps the page open") << "3.0" << "80" << "Нет" << true << int(QDialog::Rejected);
    QTest::newRow("humidity out, Нет keeps the page open") << "-5.2" << "20" << "Нет" << true << int(QDialog::Rejected);
    QTest::newRow("Esc does not answer the box") << "-5.2" << "20" << "esc+Нет" << true << int(QDialog::Rejected);
    QTest::newRow("no telemetry warns") << "" << "" << "Да" << false << int(QDialog::Accepted);
}

void TestUiDialogs::checkPageWarning()
{
    QFETCH(QString, sondeT);
    QFETCH(QString, sondeH);
    QFETCH(QString, answer);
    QFETCH(bool, openAfterOk);
    QFETCH(int, result);

    bool stillOpen = false;
    bool boxVisibleAfterEsc = false;
    QString boxLooks;
    ModalScript script;
    script.add(QStringLiteral("MyDialogCheck"), [&](QWidget *w) {
        click(w, QStringLiteral("buttonOk")); // the warning, if any, is answered inside
        stillOpen = w->isVisible();
        if (stillOpen)
            leavePage(w, QStringLiteral("back"));
    });
    if (!answer.isEmpty()) {
        script.add(QStringLiteral("QMessageBox"), [&](QWidget *w) {
            QMessageBox *box = static_cast<QMessageBox *>(w);
            QPushButton *yes = buttonWithText(box, QStringLiteral("Да"));
            QPushButton *no = buttonWithText(box, QStringLiteral("Нет"));
            boxLooks = QStringLiteral("%1|%2|%3|%4")
                           .arg(box->windowTitle(), box->text())
                           .arg(box->buttons().size())
                           .arg(box->defaultButton() && box->defaultButton() == yes);
            if (answer.startsWith(QLatin1String("esc+"))) {
                QTest::keyClick(box, Qt::Key_Escape);
                boxVisibleAfterEsc = box->isVisible();
            }
            (answer.endsWith(QStringLiteral("Нет")) ? no : yes)->click();
        });
    }

    MyDialogCheck page(nullptr);
    page.setSondeTemperature(sondeT);
    page.setSondeHumidity(sondeH);
    QCOMPARE(page.exec(), result);
    QVERIFY2(script.finished() && script.failures.isEmpty(), qPrintable(script.failures.join(QLatin1Char(','))));
    QCOMPARE(stillOpen, openAfterOk);
    if (!answer.isEmpty())
        QCOMPARE(boxLooks, QStringLiteral("Предупреждение|Параметры телеметрии не в допуске. Продолжить?|2|1"));
    if (answer.startsWith(QLatin1String("esc+")))
        QVERIFY(boxVisibleAfterEsc);
}

// ---- the launch data chain ----------------------------------------------

void TestUiDialogs::chainTransitions_data()
{
    // Steps: "S:ok|cancel|esc", "G:ok|back|esc[:typed temperature]", "C:ok|back|esc", "B:Да|Нет".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("telemetryT"); // empty: the main window has no check page yet
    QTest::addColumn<QString>("telemetryH");
    // Page visits with the surface temperature they show on entry, and every
    // re-application of the settings with the temperature then in settings.xml.
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("deltaT");
    QTest::addColumn<double>("deltaH");

    QTest::newRow("cancelling the sonde page ends the chain")
        << QStringList{"S:cancel"} << "" << "" << QStringList{"S"} << false << -999.0 << -999.0;
    QTest::newRow("straight through without telemetry")
        << QStringList{"S:ok", "G:ok:-4,5", "C:ok", "B:Да"} << "" << ""
        << QStringList{"S", "L:-5.2", "G:-5.2", "L:-4.5", "C:-4.5", "B", "L:-4.5"} << true << -999.0 << -999.0;
    QTest::newRow("back from the surface page opens a fresh sonde page")
        << QStringList{"S:ok", "G:back:9", "S:ok", "G:ok:-5,0", "C:ok"} << "-4.9" << "80"
        << QStringList{"S", "L:-5.2", "G:-5.2", "S", "L:-5.2", "G:-5.2", "L:-5.0", "C:-5.0", "L:-5.0"} << true << -0.1 << 1.0;
    QTest::newRow("back to the sonde page and cancel keeps the deltas")
        << QStringList{"S:ok", "G:back:9", "S:cancel"} << "-4.9" << "80"
        << QStringList{"S", "L:-5.2", "G:-5.2", "S"} << false << -999.0 << -999.0;
    QTest::newRow("back from the check page opens a fresh surface page")
        << QStringList{"S:ok", "G:ok:-5,0", "C:back", "G:ok:-4,8", "C:ok"} << "-4.9" << "80"
        << QStringList{"S", "L:-5.2", "G:-5.2", "L:-5.0", "C:-5.0", "G:-5.0", "L:-4.8", "C:-4.8", "L:-4.8"} << true << -4.8 + 4.9 << 1.0;
    QTest::newRow("Esc on the check and surface pages goes back")
        << QStringList{"S:ok", "G:ok:-5,0", "C:esc", "G:esc", "S:esc"} << "-4.9" << "80"
        << QStringList{"S", "L:-5.2", "G:-5.2", "L:-5.0", "C:-5.0", "G:-5.0", "S"} << false << -999.0 << -999.0;
    QTest::newRow("Нет in the warning keeps the check page, then back")
        << QStringList{"S:ok", "G:ok", "C:ok", "B:Нет", "G:ok:-4,0", "C:ok", "B:Да"} << "-4.0" << "30"
        << QStringList{"S", "L:-5.2", "G:-5.2", "L:-5.2", "C:-5.2", "B", "G:-5.2", "L:-4.0", "C:-4.0", "B", "L:-4.0"}
        << true << 0.0 << 51.0;
}

void TestUiDialogs::chainTransitions()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, telemetryT);
    QFETCH(QString, telemetryH);
    QFETCH(QStringList, log);
    QFETCH(bool, accepted);
    QFETCH(double, deltaT);
    QFETCH(double, deltaH);

    QStringList seen;
    ModalScript script;
    for (int i = 0; i < steps.size(); ++i) {
        const QStringList parts = steps.at(i).split(QLatin1Char(':'));
        const QString page = parts.at(0);
        const QString how = parts.value(1);
        const QString typed = parts.value(2);
        const bool boxFollows = i + 1 < steps.size() && steps.at(i + 1).startsWith(QLatin1String("B:"));
        if (page == QLatin1String("S")) {
            script.add(QStringLiteral("MyDialogSonde"), [&seen, how](QWidget *w) {
                seen << QStringLiteral("S");
                leavePage(w, how);
            });
        } else if (page == QLatin1String("G")) {
            script.add(QStringLiteral("MyDialogGround"), [&seen, how, typed](QWidget *w) {
                seen << QStringLiteral("G:") + child<QLineEdit>(w, QStringLiteral("templineEdit"))->text();
                if (!typed.isEmpty())
                    typeInto(w, QStringLiteral("templineEdit"), typed);
                leavePage(w, how);
            });
        } else if (page == QLatin1String("C")) {
            script.add(QStringLiteral("MyDialogCheck"), [&seen, how, boxFollows](QWidget *w) {
                seen << QStringLiteral("C:") + child<QLineEdit>(w, QStringLiteral("templineEdit"))->text();
                leavePage(w, how);
                // "Нет" in the warning leaves the page open; the operator then goes back.
                if (boxFollows && w->isVisible())
                    leavePage(w, QStringLiteral("back"));
            });
        } else {
            script.add(QStringLiteral("QMessageBox"), [&seen, how](QWidget *w) {
                seen << QStringLiteral("B");
                buttonWithText(static_cast<QMessageBox *>(w), how)->click();
            });
        }
    }

    MyDialogCheck *checkDialog = nullptr;
    if (!telemetryT.isEmpty()) {
        // The main window created its page earlier and feeds it telemetry.
        checkDialog = new MyDialogCheck(nullptr);
        checkDialog->setSondeTemperature(telemetryT);
        checkDialog->setSondeHumidity(telemetryH);
    }
    MyDialogCheck *const before = checkDialog;

    LaunchDataChain chain([&] {
        seen << QStringLiteral("L:") + fieldOf(m_station->readFile(QStringLiteral("settings.xml")), QStringLiteral("Meteo"),
                                               QStringLiteral("temperature"));
    });
    const LaunchDataResult r = chain.run(checkDialog);
    std::unique_ptr<MyDialogCheck> owner(checkDialog);

    QVERIFY2(script.finished() && script.failures.isEmpty(), qPrintable(script.failures.join(QLatin1Char(','))));
    QCOMPARE(seen, log);
    QCOMPARE(r.checkAccepted, accepted);
    QVERIFY2(qAbs(r.temperatureDelta - deltaT) < 1e-9, qPrintable(QString::number(r.temperatureDelta)));
    QVERIFY2(qAbs(r.humidityDelta - deltaH) < 1e-9, qPrintable(QString::number(r.humidityDelta)));
    // The check page exists once it was needed, and a kept one is reused.
    if (before)
        QCOMPARE(checkDialog, before);
    QCOMPARE(checkDialog != nullptr, before != nullptr || log.join(QLatin1Char(',')).contains(QLatin1String("C:")));
}

void TestUiDialogs::chainKeepsCheckPage()
{
    MyDialogCheck *checkDialog = nullptr;
    int applied = 0;
    LaunchDataChain chain([&] { ++applied; });

    auto throughAll = [](ModalScript &script, const QString &temperature) {
        script.add(QStringLiteral("MyDialogSonde"), [](QWidget *w) { leavePage(w, QStringLiteral("ok")); });
        script.add(QStringLiteral("MyDialogGround"), [temperature](QWidget *w) {
            typeInto(w, QStringLiteral("templineEdit"), temperature);
            leavePage(w, QStringLiteral("ok"));
        });
        script.add(QStringLiteral("MyDialogCheck"), [](QWidget *w) { leavePage(w, QStringLiteral("ok")); });
    };

    ModalScript first;
    throughAll(first, QStringLiteral("-5,0"));
    first.add(QStringLiteral("QMessageBox"), [](QWidget *w) {
        buttonWithText(static_cast<QMessageBox *>(w), QStringLiteral("Да"))->click();
    });
    const LaunchDataResult r1 = chain.run(checkDialog);
    QVERIFY2(first.finished() && first.failures.isEmpty(), qPrintable(first.failures.join(QLatin1Char(','))));
    QVERIFY(checkDialog);
    std::unique_ptr<MyDialogCheck> owner(checkDialog);
    MyDialogCheck *const kept = checkDialog;
    QCOMPARE(r1.temperatureDelta, -999.0);

    // Telemetry keeps arriving while the page is hidden.
    checkDialog->setSondeTemperature(QStringLiteral("-4.5"));
    checkDialog->setSondeHumidity(QStringLiteral("79"));

    ModalScript second;
    throughAll(second, QStringLiteral("-4,0"));
    const LaunchDataResult r2 = chain.run(checkDialog);
    QVERIFY2(second.finished() && second.failures.isEmpty(), qPrintable(second.failures.join(QLatin1Char(','))));
    QCOMPARE(checkDialog, kept);
    QVERIFY(r2.checkAccepted);
    QVERIFY(qAbs(r2.temperatureDelta - 0.5) < 1e-9);
    QVERIFY(qAbs(r2.humidityDelta - 2.0) < 1e-9);
    QCOMPARE(child<QLineEdit>(checkDialog, QStringLiteral("templineEdit"))->text(), QStringLiteral("-4.0"));
    QCOMPARE(applied, 6);

    // Starting at the check page, as the main window may, shows only that page.
    ModalScript third;
    third.add(QStringLiteral("MyDialogCheck"), [](QWidget *w) { leavePage(w, QStringLiteral("ok")); });
    const LaunchDataResult r3 = chain.run(checkDialog, LaunchDataStep::Check);
    QVERIFY2(third.finished() && third.failures.isEmpty(), qPrintable(third.failures.join(QLatin1Char(','))));
    QVERIFY(r3.checkAccepted);
    QCOMPARE(applied, 7);
}

// ---- sonde type selection -------------------------------------------------

void TestUiDialogs::sondeTypeSelection_data()
{
    QTest::addColumn<bool>("forced");
    QTest::addColumn<QByteArray>("catalogue");
    QTest::addColumn<int>("storedId");
    // One entry per showing: "type:<text>", "index:<n>", "finish", "enter", "esc", "close", joined by "|".
    QTest::addColumn<QStringList>("showings");
    // What each showing offered: current text, "#" item count, "+label" when the forced label shows.
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<int>("selected"); // position cached, -1 none
    QTest::addColumn<int>("printed");  // "Sonde saved!" lines on standard output

    const QByteArray standard = TestStation::defaultSondesIni();
    const QByteArray twins = "[Sonde0]\nName = Twin\nindex = 0\n[Sonde1]\nName = Other\nindex = 1\n"
                             "[Sonde2]\nName = Twin\nindex = 2\n";
    QTest::newRow("free: Esc keeps the stored type, printed once")
        << false << standard << 1 << QStringList{"esc"} << QStringList{"AK2-02#3"} << 1 << 1;
    QTest::newRow("free: Продолжить stores and prints twice")
        << false << standard << 2 << QStringList{"finish"} << QStringList{"I-2012#3"} << 2 << 2;
    QTest::newRow("free: a changed item is stored on close")
        << false << standard << 0 << QStringList{"index:2|close"} << QStringList{"MRZ-3AK#3"} << 2 << 1;
    QTest::newRow("free: unknown stored type offers the first")
        << false << standard << 7 << QStringList{"esc"} << QStringList{"MRZ-3AK#3"} << 0 << 1;
    QTest::newRow("forced: other letter case does not match")
        << true << standard << 1 << QStringList{"type:mrz-3ak|finish|esc", "type:MRZ-3AK|finish"}
        << QStringList{"#3+label", "mrz-3ak#3+label"} << 0 << 2;
    QTest::newRow("forced: Enter does not correct the letter case")
        << true << standard << 1 << QStringList{"type:mrz-3ak|enter|esc", "type:AK2-02|finish"}
        << QStringList{"#3+label", "mrz-3ak#3+label"} << 1 << 2;
    QTest::newRow("forced: empty text shows the page again")
        << true << standard << 0 << QStringList{"esc", "type:AK2-02|esc"} << QStringList{"#3+label", "#3+label"} << 1 << 1;
    QTest::newRow("forced: of equal names the later is stored")
        << true << twins << 0 << QStringList{"type:Twin|finish"} << QStringList{"#3+label"} << 2 << 2;
    QTest::newRow("forced: a typed name never joins the list")
        << true << standard << 0 << QStringList{"type:XYZ|enter|esc", "type:I-2012|finish"}
        << QStringList{"#3+label", "XYZ#3+label"} << 2 << 2;
    QTest::newRow("forced: an empty catalogue is shown once")
        << true << QByteArray("; no sonde types\n") << 0 << QStringList{"esc"} << QStringList{"#0+label"} << -1 << 0;
}

void TestUiDialogs::sondeTypeSelection()
{
    QFETCH(bool, forced);
    QFETCH(QByteArray, catalogue);
    QFETCH(int, storedId);
    QFETCH(QStringList, showings);
    QFETCH(QStringList, offered);
    QFETCH(int, selected);
    QFETCH(int, printed);

    startStation(stationSettingsXml(forced), catalogue);
    QSettings(QStringLiteral("KVL_METEO"), QStringLiteral("VENTAROM")).setValue(QStringLiteral("/ZOND_TYPE_ID"), storedId);

    QStringList seen;
    ModalScript script;
    for (const QString &showing : showings) {
        script.add(QStringLiteral("Form2"), [&seen, showing](QWidget *w) {
            QComboBox *box = child<QComboBox>(w, QStringLiteral("zondTypeBox2"));
            seen << box->currentText() + QLatin1Char('#') + QString::number(box->count())
                        + (child<QLabel>(w, QStringLiteral("forceSelectSondeLabel"))->isVisible() ? QStringLiteral("+label") : QString());
            for (const QString &step : showing.split(QLatin1Char('|'))) {
                const QString arg = step.section(QLatin1Char(':'), 1);
                if (step.startsWith(QLatin1String("type:"))) {
                    box->lineEdit()->clear();
                    QTest::keyClicks(box->lineEdit(), arg);
                } else if (step.startsWith(QLatin1String("index:"))) {
                    box->setCurrentIndex(arg.toInt());
                } else if (step == QLatin1String("finish")) {
                    click(w, QStringLiteral("finishButton"));
                } else if (step == QLatin1String("enter")) {
                    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
                } else if (step == QLatin1String("esc")) {
                    QTest::keyClick(w, Qt::Key_Escape);
                } else {
                    w->close();
                }
            }
        });
    }

    StdoutCapture capture;
    runSondeTypeSelection();
    const QByteArray out = capture.finish();

    QVERIFY2(script.finished() && script.failures.isEmpty(), qPrintable(script.failures.join(QLatin1Char(','))));
    QCOMPARE(seen, offered);
    QCOMPARE(StationSettings::instance()->selectedSondeCache, selected);
    if (selected >= 0) {
        QCOMPARE(QSettings(QStringLiteral("KVL_METEO"), QStringLiteral("VENTAROM")).value(QStringLiteral("/ZOND_TYPE_ID")).toInt(),
                 StationSettings::instance()->sondeDefs.at(selected)->index);
    }
    QCOMPARE(out.count("Sonde saved! Data is:"), printed);
    if (printed > 0)
        QVERIFY2(out.contains("Sonde saved! Data is:" + QByteArray::number(selected) + "\n"), out.constData());
}

// ---- designed windows -----------------------------------------------------

void TestUiDialogs::designedWindows_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("title");

    QTest::newRow("Form2") << "Form2" << QSize(394, 109) << "Подготовка к пуску";
    QTest::newRow("MyDialogSonde") << "MyDialogSonde" << QSize(330, 250) << "Установки";
    QTest::newRow("MyDialogGround") << "MyDialogGround" << QSize(330, 250) << "Установки";
    QTest::newRow("MyDialogCheck") << "MyDialogCheck" << QSize(455, 208) << "Установки";
    QTest::newRow("Clouds") << "Clouds" << QSize(441, 411) << "Код облачности";
}

// The windows open at their designed size, and every designed text fits
// where the design puts it (on every tab of a tabbed page). With
// WEXA_DIALOG_SHOTS=<dir> each window is also saved there as <page>.png.
void TestUiDialogs::designedWindows()
{
    QFETCH(QString, page);
    QFETCH(QSize, size);
    QFETCH(QString, title);

    StationSettings::instance()->setSondeNumber(QStringLiteral("123456"));
    std::unique_ptr<QDialog> dialog;
    if (page == QLatin1String("Form2")) {
        dialog.reset(new Form2(nullptr));
    } else if (page == QLatin1String("MyDialogSonde")) {
        dialog.reset(new MyDialogSonde(nullptr));
    } else if (page == QLatin1String("MyDialogGround")) {
        dialog.reset(new MyDialogGround(nullptr));
    } else if (page == QLatin1String("MyDialogCheck")) {
        MyDialogCheck *check = new MyDialogCheck(nullptr);
        check->setSondeTemperature(QStringLiteral("-3.9"));
        check->setSondeHumidity(QStringLiteral("80"));
        dialog.reset(check);
    } else {
        Clouds *clouds = new Clouds(nullptr);
        child<QRadioButton>(clouds, QStringLiteral("radioButton2_2"))->click();
        dialog.reset(clouds);
    }
    dialog->show();
    QCOMPARE(dialog->objectName(), page);
    QCOMPARE(dialog->windowTitle(), title);
    if (dialog->layout()) {
        // A laid-out page may grow where this platform's font needs a few
        // pixels more than the design's; it never shrinks below the design.
        QCOMPARE(dialog->width(), size.width());
        QVERIFY2(dialog->height() >= size.height() && dialog->height() <= size.height() + 25,
                 qPrintable(QString::number(dialog->height())));
    } else {
        QCOMPARE(dialog->size(), size);
    }
    const QStringList cut = textsCut(dialog.get());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String(", "))));

    const QString shots = qEnvironmentVariable("WEXA_DIALOG_SHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        QVERIFY(dialog->grab().save(shots + QLatin1Char('/') + page + QStringLiteral(".png")));
        if (QTabWidget *tabs = dialog->findChild<QTabWidget *>()) {
            for (int i = 1; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                QVERIFY(dialog->grab().save(shots + QLatin1Char('/') + page + QStringLiteral("_tab%1.png").arg(i)));
            }
        }
    }
}

// A catalogue entry refused at load is shown in the selection, marked (red,
// with the reason as its tip) and not selectable; the sound ones are not.
void TestUiDialogs::refusedSondeTypeIsMarked()
{
    startStation(stationSettingsXml(), "[Sonde0]\nName = Good\nindex = 0\n[Sonde1]\nName = Bad\nindex = 1\nProcType = -1\n");
    Form2 form;
    QComboBox *box = child<QComboBox>(&form, QStringLiteral("zondTypeBox2"));
    QCOMPARE(box->count(), 2);
    auto *model = qobject_cast<QStandardItemModel *>(box->model());
    QVERIFY(model);
    QVERIFY(model->item(0)->isEnabled());
    QVERIFY(box->itemData(0, Qt::ToolTipRole).toString().isEmpty());
    QVERIFY(!model->item(1)->isEnabled());
    QCOMPARE(box->itemText(1), QStringLiteral("Bad"));
    QVERIFY2(box->itemData(1, Qt::ToolTipRole).toString().contains(QStringLiteral("ProcType = -1, accepted 0, 1 or 2")),
             qPrintable(box->itemData(1, Qt::ToolTipRole).toString()));
    QCOMPARE(box->itemData(1, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
}

WEXA_TEST_MAIN(TestUiDialogs)
#include "tst_ui_dialogs.moc"
