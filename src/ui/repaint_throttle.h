#pragma once
// Caps how often a window's changed parts reach the screen.
//
// Qt paints a window when its update request comes round in the event loop,
// and re-runs the layouts of a widget whose label text changed when their
// layout requests come round. The angle service reports twenty times a
// second and every report changes a dozen indicators, so without a cap the
// window is laid out and painted (its text shaped, its group-box frames and
// displays redrawn) at every report. The values are still set at every
// report; only the layout and painting are gathered: a request that comes
// sooner than the interval after the last delivery is held back and
// delivered when the interval is over, with every change made meanwhile laid
// out and painted together. Exposure, showing and resizing the window lay
// out and paint at once as before (they do not go through these requests).
//
// A layout request that reaches a tab widget makes Qt lay the tab widget out
// again and repaint all of it, pages and tab bar, although a label on a page
// changing its text leaves the tab widget's size hints as they were. Such a
// request is dropped while the tab widget's and its tab bar's hints are the
// ones of its last layout; a change of any of them lets it through.
//
// A value field written through setFieldText() asks for no layout when its
// text changes; at the delivery, before the layouts run, each field written
// since the last one is asked for its size hints, and only a field whose
// hints moved sets its layouts going (see ui/value_field.h).

#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QVector>

#include "ui/value_field.h"

#include <qwt_interval.h>
#include <qwt_scale_div.h>

#include <functional>

class QLabel;
class QString;
class QTabWidget;
class QwtPlot;
class QwtScaleEngine;
class QWidget;

class RepaintThrottle : public QObject
{
    Q_OBJECT

public:
    // Watches window and its child widgets; parented to window.
    RepaintThrottle(QWidget *window, int minimumIntervalMs);
    ~RepaintThrottle() override;

    int minimumIntervalMs() const { return intervalMs; }
    // A plot whose data changed is replotted right before the next paint
    // instead of at every change: the range channel renews the echo profile
    // ten times a second, and a replot re-runs the plot's scale layout.
    void replotAtPaint(QwtPlot *plot);
    // Replots `plot` as QwtPlot::replot does; when every axis of the plot is
    // scaled to its items and the scales that gives are the ones shown, only
    // the canvas is drawn again: dividing the scales anew and laying out the
    // plot's axes would change nothing. Returns whether the axes were kept.
    // What the axes' engines divided at the last replot (see
    // replotKeepingAxes()).
    struct AxesMemo
    {
        struct Axis
        {
            bool valid = false;
            QwtInterval interval;
            const QwtScaleEngine *engine = nullptr;
            int attributes = 0;
            double lower = 0, upper = 0, reference = 0, base = 0;
            int maxMajor = 0, maxMinor = 0;
            QwtScaleDiv div;
        };
        Axis axes[4];
    };
    // With `memo`, an axis whose items span what they spanned at the last
    // replot, with the same engine settings, is not divided anew: the last
    // division stands for it.
    static bool replotKeepingAxes(QwtPlot *plot, AxesMemo *memo = nullptr);
    // Called right before each paint of the window it lets through: values
    // computed only for the screen are brought up to date there.
    void setBeforePaint(std::function<void()> hook) { beforePaint = std::move(hook); }
    // QLabel::setText() for a value field of the window: the field repaints
    // with the next delivery as after setText(), and its layouts run at that
    // delivery only if the new text moved its size hints.
    void setFieldText(QLabel *field, const QString &text);
    // Layouts set going by a field's moved hints so far (for tests and
    // figures).
    long long fieldsRelaidOut() const { return relaidOut; }
    // Fields whose hints were worked out at a delivery, and those taken as
    // unchanged because their text kept its number shape (for tests and
    // figures).
    long long fieldHintsMeasured() const { return hintsMeasured; }
    long long fieldHintsKept() const { return hintsKept; }
    // Update and layout requests held back so far (for tests and figures).
    long long heldBack() const { return held; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool holdUpdate();
    bool holdLayout(QWidget *widget);
    bool tabWidgetUnchanged(QTabWidget *tabs);
    void scheduleDelivery();
    void deliver();
    void replotPending();
    bool checkFields();

    QWidget *window;
    int intervalMs;
    QElapsedTimer sinceLast;
    QTimer deferred;
    bool delivering = false;
    bool updateHeld = false;
    QVector<QPointer<QWidget>> layoutsHeld;
    QVector<QPointer<QwtPlot>> plotsPending;
    QHash<const QwtPlot *, AxesMemo> axesMemos;
    struct TabHints
    {
        QPointer<QTabWidget> tabs;
        QSize hint, minimum, bar;
    };
    QVector<TabHints> tabHints;
    struct FieldWritten
    {
        QPointer<QLabel> field;
        FieldHints before;
    };
    QVector<FieldWritten> fieldsWritten;
    // What a field's hints were last worked out from, and the hints: a text
    // of the same number shape in the same font and room has the same
    // hints (plainDigitsOf()), so they are not worked out again.
    struct FieldMeasure
    {
        QString text;
        QString shape;
        FieldHints hints;
        QFont font;
        QSize minimum, maximum;
        QMargins margins;
        int frameWidth = 0, margin = 0, indent = 0;
        int alignment = 0;
        int plainDigits = 0;
    };
    bool measureHolds(const QLabel *field, const FieldMeasure &m) const;
    QHash<const QLabel *, FieldMeasure> measures;
    long long hintsMeasured = 0;
    long long hintsKept = 0;
    long long held = 0;
    long long relaidOut = 0;
    std::function<void()> beforePaint;
};
