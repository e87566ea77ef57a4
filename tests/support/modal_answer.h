#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

// Answers modal dialogs from inside their own event loops: every 50 ms the
// active modal widget is offered to `answer`, which returns true once it has
// dealt with it. `times` answers are given, then the answerer stops.
//
// A modal dialog that stays unanswered for `giveUpMs` (default 30 s: the
// condition the answer waits for never came) is closed, with a warning that
// names it, so that the test goes on to fail instead of waiting forever;
// gaveUp() tells it.
class ModalAnswerer : public QObject
{
public:
    using Answer = std::function<bool(QWidget *)>;

    explicit ModalAnswerer(Answer answer, int times = 1, QObject *parent = nullptr, int giveUpMs = 30000)
        : QObject(parent), m_answer(std::move(answer)), m_left(times), m_giveUpMs(giveUpMs)
    {
        connect(&m_timer, &QTimer::timeout, this, [this]() {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) {
                m_waiting = nullptr;
                return;
            }
            if (m_gaveUp) {
                // A dialog that comes back after the give-up (a selection
                // the station insists on) is closed too.
                closeModal(modal);
                return;
            }
            if (m_answer(modal)) {
                ++m_given;
                m_waiting = nullptr;
                if (--m_left <= 0)
                    m_timer.stop();
                return;
            }
            if (m_waiting != modal) {
                m_waiting = modal;
                m_since.start();
            } else if (m_since.hasExpired(m_giveUpMs)) {
                qWarning("ModalAnswerer: the modal dialog \"%s\" (%s) was left unanswered for %d ms; closing it",
                         qPrintable(modal->windowTitle()), qPrintable(modal->objectName()), m_giveUpMs);
                m_gaveUp = true;
                m_waiting = nullptr;
                closeModal(modal);
            }
        });
        m_timer.start(50);
    }

    int given() const { return m_given; }
    bool done() const { return m_left <= 0; }
    bool gaveUp() const { return m_gaveUp; }

private:
    static void closeModal(QWidget *modal)
    {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }

    Answer m_answer;
    int m_left;
    int m_given = 0;
    int m_giveUpMs;
    bool m_gaveUp = false;
    QPointer<QWidget> m_waiting;
    QElapsedTimer m_since;
    QTimer m_timer;
};

// Clicks the button whose text is `text` in `dialog`; true when found.
bool clickButtonWithText(QWidget *dialog, const QString &text);

// The last visible message box among the top-level widgets (a box shown
// without a parent, not modal), or null when none is shown.
QMessageBox *visibleMessageBox();

// Answers the sonde type selection of the launch-preparation wizard: picks
// `name` on its page and presses the finish button. A null `name` closes the
// page instead, as an operator who leaves the choice open.
ModalAnswerer *answerSondeSelection(const QString &name, QObject *parent, int times = 1);
// The same answer given once to `modal`: false when it is not the selection
// (or not complete yet).
bool answerSondeSelectionDialog(QWidget *modal, const QString &name);
