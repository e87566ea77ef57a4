#pragma once

#include "app/platform.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// A virtual X display of its own (Xvfb picks a free number).
class VirtualDisplay
{
public:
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

private:
    QProcess m_server;
    QString m_name;
};
