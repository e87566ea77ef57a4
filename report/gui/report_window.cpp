#include "report_window.h"

#include "output_set.h"

#include "diagrams.h"
#include "physics.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace report {

namespace {

const char *const kOutputs[] = {kProfileSuffix, kTempSuffix, kBufrSuffix};

// One of the program's own outputs, never read through a link or from
// something that is not a file (then it counts as not the program's own).
QByteArray fileBytes(const QString &path, bool &exists)
{
    exists = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    QByteArray bytes;
    QString error;
    if (exists && !readInputFile(path, bytes, error, kMaxFlightFileBytes * 4, false))
        return QByteArrayLiteral("\0(not readable)");
    return bytes;
}

// The operator's words for a sounding without data from the ground up.
QString missingBottomWindowNote(const Profile &p)
{
    QString t = QStringLiteral("Нет данных от земли до %1 с").arg(p.missingBottomUntil, 0, 'f', 0);
    t += p.surfaceFromInfo ? QStringLiteral(" (нет строки выпуска): слой передан как отсутствующий, у земли — данные файла info")
                           : QStringLiteral(": слой передан как отсутствующий");
    return t;
}

QString number(double v, int decimals)
{
    return isMissing(v) ? QStringLiteral("—") : QString::number(v, 'f', decimals);
}

QString duration(double seconds)
{
    const int s = static_cast<int>(seconds + 0.5);
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

struct Computed
{
    bool ok = false;
    QString error;
    ReportProducts products;
    Sounding sounding;
};

} // namespace

ReportWindow::ReportWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Телеграммы"));
    pages = new QStackedWidget(this);
    setCentralWidget(pages);
    buildFlightPage();
    buildSoundingPage();
    status = new QLabel(this);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusBar()->addWidget(status, 1);

    QToolBar *bar = addToolBar(QStringLiteral("Телеграммы"));
    bar->setMovable(false);
    QAction *list = bar->addAction(QStringLiteral("Список полётов"));
    connect(list, &QAction::triggered, this, [this] { pages->setCurrentIndex(0); });
    QAction *open = bar->addAction(QStringLiteral("Открыть..."));
    connect(open, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Открыть полёт"), QString(),
                                                          QStringLiteral("Полёты (*.info)"));
        if (!path.isEmpty())
            openFlight(baseNameOf(path));
    });
    QAction *saveAction = bar->addAction(QStringLiteral("Сохранить"));
    saveAction->setShortcut(QKeySequence::Save);
    connect(saveAction, &QAction::triggered, this, [this] { save(); });

    askReplace = [this](const QStringList &paths) {
        return QMessageBox::question(this, QStringLiteral("Сохранить"),
                                     QStringLiteral("Эти файлы записаны не этой программой для этого полёта:\n%1\nЗаменить их?")
                                         .arg(paths.join(QLatin1Char('\n'))))
            == QMessageBox::Yes;
    };
    resize(1280, 720);
}

ReportWindow::~ReportWindow()
{
    ++generation;
    for (QThread *t : workers) {
        t->wait();
        delete t;
    }
}

void ReportWindow::buildFlightPage()
{
    flights = new QTableWidget(0, 5);
    flights->setHorizontalHeaderLabels({QStringLiteral("Выпуск"), QStringLiteral("Длительность"), QStringLiteral("Высота, км"),
                                        QStringLiteral("Телеграммы"), QStringLiteral("Полёт")});
    flights->setSelectionBehavior(QAbstractItemView::SelectRows);
    flights->setSelectionMode(QAbstractItemView::SingleSelection);
    flights->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flights->horizontalHeader()->setStretchLastSection(true);
    flights->verticalHeader()->hide();
    connect(flights, &QTableWidget::cellActivated, this, [this](int, int) { openSelectedFlight(); });
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(flights);
    auto *openButton = new QPushButton(QStringLiteral("Открыть"));
    connect(openButton, &QPushButton::clicked, this, &ReportWindow::openSelectedFlight);
    layout->addWidget(openButton, 0, Qt::AlignRight);
    pages->addWidget(page);
}

void ReportWindow::buildSoundingPage()
{
    skewT = new SkewTPlot;
    skewT->setObjectName(QStringLiteral("skewT"));
    heightTime = new HeightTimePlot;
    heightTime->setObjectName(QStringLiteral("heightTime"));
    wind = new WindProfilePlot;
    plots = new QTabWidget;
    plots->setObjectName(QStringLiteral("plots"));
    plots->addTab(skewT, QStringLiteral("Аэрологическая диаграмма"));
    plots->addTab(heightTime, QStringLiteral("Высота — время"));
    plots->addTab(wind, QStringLiteral("Ветер"));

    levels = new QTableWidget(0, 9);
    levels->setHorizontalHeaderLabels({QStringLiteral("Уровень"), QStringLiteral("P, гПа"), QStringLiteral("H, гпм"),
                                       QStringLiteral("T, °C"), QStringLiteral("Td, °C"), QStringLiteral("U, %"),
                                       QStringLiteral("dd, °"), QStringLiteral("ff, м/с"), QStringLiteral("t, с")});
    levels->setEditTriggers(QAbstractItemView::NoEditTriggers);
    levels->setSelectionBehavior(QAbstractItemView::SelectRows);
    levels->verticalHeader()->hide();
    levels->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    levels->horizontalHeader()->setStretchLastSection(true);
    temp = new QPlainTextEdit;
    temp->setReadOnly(true);
    temp->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    // Quality control: a span of time bad for one quantity.
    side = new QTabWidget;
    side->setObjectName(QStringLiteral("side"));
    auto *qc = new QWidget;
    qcPage = qc;
    auto *qcLayout = new QVBoxLayout(qc);
    auto *row = new QHBoxLayout;
    markQuantity = new QComboBox;
    for (QcQuantity q : {QcQuantity::Temperature, QcQuantity::Humidity, QcQuantity::Wind})
        markQuantity->addItem(qcQuantityName(q), static_cast<int>(q));
    markFrom = new QDoubleSpinBox;
    markTo = new QDoubleSpinBox;
    for (QDoubleSpinBox *b : {markFrom, markTo}) {
        b->setRange(0, 100000);
        b->setDecimals(1);
        b->setSuffix(QStringLiteral(" с"));
    }
    markQuantity->setObjectName(QStringLiteral("markQuantity"));
    markFrom->setObjectName(QStringLiteral("markFrom"));
    markTo->setObjectName(QStringLiteral("markTo"));
    auto *markButton = new QPushButton(QStringLiteral("Отметить как ошибочное"));
    markButton->setObjectName(QStringLiteral("markButton"));
    row->addWidget(markQuantity);
    row->addWidget(new QLabel(QStringLiteral("с")));
    row->addWidget(markFrom);
    row->addWidget(new QLabel(QStringLiteral("по")));
    row->addWidget(markTo);
    row->addWidget(markButton);
    qcLayout->addLayout(row);
    auto *hint = new QLabel(QStringLiteral("Интервал выбирается мышью на аэрологической диаграмме (слой по давлению), "
                                           "на графике «Высота — время» или строками таблицы уровней."));
    hint->setWordWrap(true);
    qcLayout->addWidget(hint);
    markList = new QListWidget;
    markList->setObjectName(QStringLiteral("marks"));
    qcLayout->addWidget(markList);
    auto *removeButton = new QPushButton(QStringLiteral("Снять отметку"));
    qcLayout->addWidget(removeButton, 0, Qt::AlignRight);
    connect(markButton, &QPushButton::clicked, this, [this] {
        addMark({static_cast<QcQuantity>(markQuantity->currentData().toInt()), markFrom->value(), markTo->value()});
    });
    connect(removeButton, &QPushButton::clicked, this, [this] {
        if (markList->currentRow() >= 0)
            removeMark(markList->currentRow());
    });
    // A span chosen in a plot goes to the fields, and the page with the
    // button is shown.
    auto choose = [this](double a, double b) {
        markFrom->setValue(a);
        markTo->setValue(b);
        side->setCurrentIndex(side->indexOf(qcPage));
    };
    connect(heightTime, &HeightTimePlot::spanChosen, this, choose);
    // A layer of the diagram is the time the ascent spent in it.
    connect(skewT, &SkewTPlot::layerChosen, this, [this, choose](double high, double low) {
        double a = 0, b = 0;
        if (haveProducts && ascentSecondsBetween(current.profile, high, low, a, b))
            choose(a, b);
        else
            setStatus(QStringLiteral("Между %1 и %2 гПа нет уровней подъёма").arg(high, 0, 'f', 1).arg(low, 0, 'f', 1));
    });
    connect(levels, &QTableWidget::itemSelectionChanged, this, [this] {
        double a = 1e12, b = -1;
        for (const QModelIndex &i : levels->selectionModel()->selectedRows(8)) {
            // The level's own time, not the rounded one shown.
            bool ok = false;
            const double t = i.data(Qt::UserRole).toDouble(&ok);
            if (ok && std::isfinite(t)) {
                a = std::min(a, t);
                b = std::max(b, t);
            }
        }
        if (b >= 0) {
            markFrom->setValue(a);
            markTo->setValue(b);
        }
    });

    side->addTab(levels, QStringLiteral("Уровни"));
    side->addTab(temp, QStringLiteral("Телеграмма TEMP"));
    side->addTab(qc, QStringLiteral("Контроль"));
    auto *split = new QSplitter;
    split->addWidget(plots);
    split->addWidget(side);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    pages->addWidget(split);
}

void ReportWindow::showFlightList(const QStringList &folders)
{
    flightEntries = listFlights(folders);
    flights->setRowCount(static_cast<int>(flightEntries.size()));
    for (int r = 0; r < static_cast<int>(flightEntries.size()); ++r) {
        const FlightEntry &e = flightEntries[r];
        QString messages = e.hasTemp && e.hasBufr ? QStringLiteral("есть") : e.hasTemp || e.hasBufr ? QStringLiteral("частично") : QStringLiteral("нет");
        if (e.hasMarks)
            messages += QStringLiteral(", отметки");
        const QStringList cells = {e.launch.toString(QStringLiteral("dd.MM.yyyy HH:mm")), duration(e.duration),
                                   QString::number(e.topHeight / 1000, 'f', 1), messages, QFileInfo(e.baseName).fileName()};
        for (int c = 0; c < cells.size(); ++c)
            flights->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    flights->resizeColumnsToContents();
    pages->setCurrentIndex(0);
    setStatus(flightEntries.empty() ? QStringLiteral("Полётов нет: %1").arg(folders.join(QStringLiteral(", ")))
                                    : QStringLiteral("Полётов: %1 (%2)").arg(flightEntries.size()).arg(folders.join(QStringLiteral(", "))));
}

void ReportWindow::openSelectedFlight()
{
    const int r = flights->currentRow();
    if (r >= 0 && r < static_cast<int>(flightEntries.size()))
        openFlight(flightEntries[r].baseName);
}

bool ReportWindow::openFlight(const QString &baseName, bool firstPart)
{
    RunRequest r;
    r.baseName = baseName;
    r.firstPart = firstPart;
    r.zone = request.zone;
    r.settings = request.settings;
    FlightInput in;
    QStringList notes;
    QString error;
    QcMarks stored;
    if (!readFlight(r, in, notes, error) || !loadQcMarks(baseName, stored, error)) {
        setStatus(QStringLiteral("Полёт %1 не открыт: %2").arg(baseName, error));
        return false;
    }
    ++generation; // a computation for the flight before is of no use now
    request = r;
    input = std::move(in);
    currentMarks = stored;
    haveProducts = false;
    ownershipKnown = false;
    ownFile.clear();
    setWindowTitle(QStringLiteral("Телеграммы — %1").arg(QFileInfo(baseName).fileName()));
    pages->setCurrentIndex(1);
    showMarks();
    setStatus(QStringLiteral("Расчёт: %1").arg(baseName));
    recompute();
    return true;
}

void ReportWindow::setRunOutcome(const RunOutcome &outcome)
{
    if (outcome.ok) {
        // Written just now by this program for this flight.
        for (const char *s : kOutputs)
            ownFile[QLatin1String(s)] = true;
        ownershipKnown = true;
        setStatus(QStringLiteral("Записано: %1").arg(outcome.written.join(QStringLiteral(", "))));
    } else {
        setStatus(QStringLiteral("Телеграммы не записаны: %1").arg(outcome.error));
    }
}

void ReportWindow::recompute()
{
    if (computing) {
        again = true; // the newest marks go in as soon as this one ends
        return;
    }
    computing = true;
    again = false;
    const quint64 mine = generation;
    RunRequest r = request;
    r.marks = currentMarks;
    auto result = std::make_shared<Computed>();
    QThread *worker = QThread::create([r, in = input, result] {
        result->ok = makeProducts(in, r, result->products, result->error);
        if (result->ok)
            result->sounding = analyseProfile(result->products.profile);
    });
    workers << worker;
    connect(worker, &QThread::finished, this, [this, worker, mine, result] {
        workers.removeOne(worker);
        worker->deleteLater();
        computing = false;
        if (mine == generation && !again) {
            if (result->ok) {
                current = std::move(result->products);
                currentSounding = std::move(result->sounding);
                haveProducts = true;
                showResult();
            } else {
                haveProducts = false;
                setStatus(QStringLiteral("Телеграммы не составлены: %1").arg(result->error));
            }
            emit recomputed(result->ok);
        } else {
            recompute();
        }
    });
    worker->start();
}

void ReportWindow::showResult()
{
    if (!ownershipKnown) {
        // Files that equal what this program makes of the flight with its
        // stored marks are its own.
        for (const char *s : kOutputs) {
            bool exists = false;
            const QByteArray bytes = fileBytes(request.baseName + QLatin1String(s), exists);
            const QByteArray &mine = s == kProfileSuffix ? current.profileText : s == kTempSuffix ? current.tempText : current.bufr;
            ownFile[QLatin1String(s)] = !exists || bytes == mine;
        }
        ownershipKnown = true;
    }
    showMarks();
    skewT->show(current.profile, currentSounding, currentMarks);
    heightTime->show(current.profile, currentMarks);
    wind->show(current.profile);
    temp->setPlainText(QString::fromUtf8(current.tempText));

    struct Row { QString kind; Level level; };
    std::vector<Row> rows;
    for (const Level &l : currentSounding.standard)
        if (!l.belowGround)
            rows.push_back({QStringLiteral("стандартный"), l});
    for (const Level &l : currentSounding.significantTemperature)
        rows.push_back({QStringLiteral("особый T, U"), l});
    for (const Level &l : currentSounding.significantWind)
        rows.push_back({QStringLiteral("особый ветер"), l});
    for (const Level &l : currentSounding.tropopauses)
        rows.push_back({QStringLiteral("тропопауза"), l});
    for (const MaxWind &m : currentSounding.maxWinds)
        rows.push_back({QStringLiteral("макс. ветер"), m.level});
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.level.pressure > b.level.pressure; });
    levels->setUpdatesEnabled(false);
    levels->clearSelection();
    levels->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const Level &l = rows[r].level;
        const QStringList cells = {rows[r].kind, number(l.pressure, 1), number(l.geopotential, 0), number(l.temperature, 1),
                                   number(l.dewPoint, 1), number(l.humidity, 0), number(l.windDirection, 0),
                                   number(l.windSpeed, 1), number(l.seconds, 0)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c == 8)
                item->setData(Qt::UserRole, l.seconds);
            if (c > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            levels->setItem(r, c, item);
        }
    }
    levels->setUpdatesEnabled(true);
    // Whether the files beside the flight are what the window shows.
    bool upToDate = true;
    for (const char *suffix : kOutputs) {
        bool exists = false;
        const QByteArray bytes = fileBytes(request.baseName + QLatin1String(suffix), exists);
        const QByteArray &mine = suffix == kProfileSuffix ? current.profileText : suffix == kTempSuffix ? current.tempText : current.bufr;
        upToDate = upToDate && exists && bytes == mine;
    }
    const QString counts = QStringLiteral("%1: уровней %2, отметок %3").arg(QFileInfo(request.baseName).fileName())
                               .arg(current.profile.levels.size()).arg(currentMarks.size());
    QString text = upToDate ? QStringLiteral("%1; файлы телеграмм совпадают с показанным: %2{%3,%4,%5}")
                                  .arg(counts, request.baseName, QLatin1String(kProfileSuffix), QLatin1String(kTempSuffix), QLatin1String(kBufrSuffix))
                            : QStringLiteral("%1; не сохранено — «Сохранить» запишет профиль и телеграммы").arg(counts);
    if (current.profile.missingBottomUntil > 0)
        text = missingBottomWindowNote(current.profile) + QStringLiteral("; ") + text;
    // What the self-check found and what the messages lack, named by group.
    if (!current.checkFailures.isEmpty())
        text += QStringLiteral("\nСамоконтроль не пройден: %1").arg(current.checkFailures.join(QStringLiteral("; ")));
    if (!current.warnings.isEmpty())
        text += QStringLiteral("\nПредупреждения: %1").arg(current.warnings.join(QStringLiteral("; ")));
    setStatus(text);
}

void ReportWindow::showMarks()
{
    markList->clear();
    for (const QcMark &m : currentMarks) {
        QString text = QStringLiteral("%1: %2 – %3 с").arg(qcQuantityName(m.quantity), number(m.from, 1), number(m.to, 1));
        // The layer the ascent passed in the span, as the aerologist reads it.
        double high = 0, low = 0;
        if (haveProducts && ascentPressuresBetween(current.profile, m.from, m.to, high, low))
            text += QStringLiteral(" (%1 – %2 гПа)").arg(number(high, 1), number(low, 1));
        markList->addItem(text);
    }
}

bool ReportWindow::storeMarks()
{
    const QString path = request.baseName + QLatin1String(kQcSuffix);
    QString error;
    if (currentMarks.empty() && !QFileInfo::exists(path))
        return true;
    if (!writeFileAtomically(path, qcFileText(currentMarks), error)) {
        appendReportLog(request.baseName, QStringLiteral("quality-control marks not stored: %1").arg(error));
        setStatus(QStringLiteral("Отметки не сохранены: %1").arg(error));
        return false;
    }
    appendReportLog(request.baseName, QStringLiteral("quality-control marks stored: %1 in %2").arg(currentMarks.size()).arg(path));
    return true;
}

void ReportWindow::addMark(const QcMark &given)
{
    // To the tenth of a second the file keeps, so that the flight opened
    // again gives exactly this result; outwards, so that every level of
    // the chosen span stays in it (a value typed to the tenth stays as it is).
    QcMark mark = given;
    mark.from = std::floor(mark.from * 10 + 1e-6) / 10;
    mark.to = std::ceil(mark.to * 10 - 1e-6) / 10;
    if (request.baseName.isEmpty() || !(mark.to >= mark.from) || mark.from < 0)
        return;
    currentMarks.push_back(mark);
    // Stored at once: the station may end this program at its next offer.
    storeMarks();
    showMarks();
    recompute();
}

void ReportWindow::removeMark(int index)
{
    if (index < 0 || index >= static_cast<int>(currentMarks.size()))
        return;
    currentMarks.erase(currentMarks.begin() + index);
    storeMarks();
    showMarks();
    recompute();
}

bool ReportWindow::save()
{
    if (!haveProducts || computing) {
        setStatus(QStringLiteral("Нечего сохранять: расчёт не закончен"));
        return false;
    }
    QStringList foreign;
    for (const char *s : kOutputs)
        if (!ownFile.value(QLatin1String(s), true))
            foreign << request.baseName + QLatin1String(s);
    // The flight's log says what the window wrote, as it does for a run.
    const QString mode = QStringLiteral("%1, window, %2 marks").arg(request.firstPart ? QStringLiteral("* 100") : QStringLiteral("*"))
                             .arg(currentMarks.size());
    if (!foreign.isEmpty() && !askReplace(foreign)) {
        appendReportLog(request.baseName, QStringLiteral("report (%1) not saved: kept %2").arg(mode, foreign.join(QStringLiteral(", "))));
        setStatus(QStringLiteral("Не сохранено: файлы оставлены как были"));
        return false;
    }
    // The three together or none (the files before stay whole on a failure).
    OutputSet set;
    for (const char *s : kOutputs)
        set.add(request.baseName + QLatin1String(s),
                s == kProfileSuffix ? current.profileText : s == kTempSuffix ? current.tempText : current.bufr);
    addExtraOutputs(set, request.baseName, current);
    QString error;
    if (!set.commit(error)) {
        appendReportLog(request.baseName, QStringLiteral("report (%1) not written: %2; the earlier files are as they were").arg(mode, error));
        setStatus(QStringLiteral("Ошибка записи: %1; прежние файлы не изменены").arg(error));
        return false;
    }
    for (const char *s : kOutputs)
        ownFile[QLatin1String(s)] = true;
    removeStaleCheckMark(request.baseName, current);
    const QStringList written = set.paths();
    // A failed self-check goes on the same line: the files are written and
    // marked, the operator decides.
    const QString check = current.checkFailures.isEmpty()
        ? QString()
        : QStringLiteral("; self-check failed: %1").arg(current.checkFailures.join(QStringLiteral("; ")));
    appendReportLog(request.baseName, QStringLiteral("report (%1) written: %2 levels, %3%4")
                                          .arg(mode).arg(current.profile.levels.size()).arg(written.join(QStringLiteral(", ")), check));
    setStatus(QStringLiteral("Записано: %1 (журнал %2)").arg(written.join(QStringLiteral(", ")), request.baseName + QLatin1String(kLogSuffix)));
    return true;
}

void ReportWindow::setStatus(const QString &text)
{
    status->setText(text);
}

QString ReportWindow::statusText() const
{
    return status->text();
}

} // namespace report
