#pragma once

#include "app/platform.h"
#include "test_station.h"

#include <QByteArray>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// In a test function of a test that runs the built station program on a
// virtual display: skips it where Xvfb or xdotool is missing, and fails it
// when WEXA_BINARY names no program.
#define WEXA_REQUIRE_STATION_ON_DISPLAY()                                                                    \
    do {                                                                                                     \
        if (!VirtualDisplay::toolsPresent())                                                                 \
            QSKIP("Xvfb and xdotool are needed (scripts/install-deps installs them)");                       \
        QVERIFY2(QFile::exists(qEnvironmentVariable("WEXA_BINARY")), "WEXA_BINARY names no station binary"); \
    } while (false)

// A virtual X display of its own (Xvfb picks a free number).
class VirtualDisplay
{
public:
    // How the sonde type selection gets the keys typed into it.
    enum class SelectionKeys {
        // The dialog is given the keyboard first (windowfocus --sync), then
        // the keys go to whatever has the focus.
        FocusFirst,
        // The keys are sent to the dialog's window (--window).
        ToWindow,
    };

    // Xvfb and xdotool are both installed.
    static bool toolsPresent()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
               && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
    }

    ~VirtualDisplay()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(3000))
                m_server.kill();
            m_server.waitForFinished(1000);
        }
    }
    // -noreset: the server would otherwise reset whenever its last client
    // leaves (a station killed, each title search), and a station that
    // connects during a reset is turned away ("could not connect to display").
    bool start()
    {
        // The server keeps the wall clock when this process runs on the
        // tests' accelerated one (faketime's library and its settings).
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LD_PRELOAD"));
        for (const QString &name : env.keys())
            if (name.startsWith(QLatin1String("FAKETIME")))
                env.remove(name);
        m_server.setProcessEnvironment(env);
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), QStringLiteral("1280x800x24"),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                QStringLiteral("-noreset")});
        if (!m_server.waitForStarted(5000))
            return false;
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(10000))
            number += m_server.readAllStandardOutput();
        number = number.trimmed();
        if (number.isEmpty())
            return false;
        m_name = QStringLiteral(":") + QString::fromLatin1(number);
        return true;
    }
    QString name() const { return m_name; }

    // This process's environment for a Qt program shown on this display.
    QProcessEnvironment clientEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_name);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

    // Runs xdotool on this display; its standard output.
    QByteArray xdotool(const QStringList &arguments) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_name);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), arguments);
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(1000);
            return QByteArray();
        }
        return p.readAllStandardOutput();
    }
    // The first window titled `title` (or whose title begins with it), or ""
    // when none. The titles are read as the station's own quit messages read
    // them: xdotool's search decodes WM_NAME through the locale and misses
    // the Russian titles without a UTF-8 locale.
    QByteArray findWindow(const QString &title, bool prefix = false) const
    {
        const QByteArray previous = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_name.toLatin1());
        const QList<quint64> ids = platform::findWindows(title, prefix);
        qputenv("DISPLAY", previous);
        return ids.isEmpty() ? QByteArray() : QByteArray::number(ids.first());
    }
    // findWindow() until it finds one, for at most `timeoutMs` (the event
    // loop runs meanwhile); "" on the time-out.
    QByteArray waitForWindow(const QString &title, int timeoutMs, bool prefix = false) const
    {
        QByteArray window;
        waitUntil([&] { return !(window = findWindow(title, prefix)).isEmpty(); }, timeoutMs);
        return window;
    }

    // A click of the left button at `point` of `window`, as the mouse does.
    void click(const QByteArray &window, const QPoint &point) const
    {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(window),
                 QString::number(point.x()), QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    // Answers the station's sonde type selection `selection` as an operator
    // does: types `sondeName` and presses Return.
    void answerSondeSelection(const QByteArray &selection, const QString &sondeName, SelectionKeys keys) const
    {
        const QString id = QString::fromLatin1(selection);
        if (keys == SelectionKeys::FocusFirst) {
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
            xdotool({QStringLiteral("type"), sondeName});
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        } else {
            xdotool({QStringLiteral("type"), QStringLiteral("--window"), id, sondeName});
            xdotool({QStringLiteral("key"), QStringLiteral("--window"), id, QStringLiteral("Return")});
        }
    }

private:
    QProcess m_server;
    QString m_name;
};
