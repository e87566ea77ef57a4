#pragma once

// The report program's window: the flights of the archive, and for one
// flight its diagrams, its levels and its messages, with quality-control
// marks that rebuild the sounding at once and Save that writes the files.

#include "flight_list.h"
#include "levels.h"
#include "report_run.h"

#include <QMainWindow>
#include <QMap>

#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QStackedWidget;
class QTableWidget;
class QTabWidget;
class QThread;

namespace report {

class SkewTPlot;
class HeightTimePlot;
class WindProfilePlot;

class ReportWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit ReportWindow(QWidget *parent = nullptr);
    ~ReportWindow() override;

    // The list of the flights in these folders.
    void showFlightList(const QStringList &folders);
    // Reads the flight and its marks and starts the computation; false with
    // the reason in the status line when its files cannot be read.
    bool openFlight(const QString &baseName, bool firstPart = false);
    // What the station's run wrote before the window opened, for the status line.
    void setRunOutcome(const RunOutcome &outcome);

    void addMark(const QcMark &mark);
    void removeMark(int index);
    // Writes the profile and both messages beside the flight; asks first
    // when a file there was not written by this program for this flight.
    bool save();

    // Answers "replace these files?"; a dialogue by default (tests set their own).
    void setReplaceQuestion(std::function<bool(const QStringList &)> ask) { askReplace = std::move(ask); }

    bool isBusy() const { return computing; }
    const QcMarks &marks() const { return currentMarks; }
    const ReportProducts &products() const { return current; }
    const Sounding &sounding() const { return currentSounding; }
    QString flightBaseName() const { return request.baseName; }
    // The station's metadata and headings for the messages of every flight opened.
    void setSettings(const ReportSettings &s) { request.settings = s; }
    QString statusText() const;
    QTableWidget *flightTable() const { return flights; }
    QTableWidget *levelTable() const { return levels; }
    QPlainTextEdit *tempView() const { return temp; }

signals:
    // A computation has finished (ok: the products are there).
    void recomputed(bool ok);

private:
    void buildFlightPage();
    void buildSoundingPage();
    void recompute();
    void showResult();
    void showMarks();
    bool storeMarks();
    void setStatus(const QString &text);
    void openSelectedFlight();

    QStackedWidget *pages = nullptr;
    QTableWidget *flights = nullptr;
    std::vector<FlightEntry> flightEntries;
    QTabWidget *plots = nullptr;
    QTabWidget *side = nullptr;
    QWidget *qcPage = nullptr;
    SkewTPlot *skewT = nullptr;
    HeightTimePlot *heightTime = nullptr;
    WindProfilePlot *wind = nullptr;
    QTableWidget *levels = nullptr;
    QPlainTextEdit *temp = nullptr;
    QListWidget *markList = nullptr;
    QComboBox *markQuantity = nullptr;
    QDoubleSpinBox *markFrom = nullptr, *markTo = nullptr;
    QLabel *status = nullptr;

    RunRequest request;
    FlightInput input;
    QcMarks currentMarks;
    ReportProducts current;
    Sounding currentSounding;
    bool haveProducts = false;
    // Whether each output file is one this program wrote for this flight
    // (or does not exist): by suffix.
    QMap<QString, bool> ownFile;
    bool ownershipKnown = false;
    bool computing = false;
    bool again = false;
    quint64 generation = 0;
    QList<QThread *> workers;
    std::function<bool(const QStringList &)> askReplace;
};

} // namespace report
