#pragma once

// The real wexa-server program for a test: a configuration of the test's
// own, a free port (the server prints the one it took), stopped with
// SIGTERM at the end.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class ServerProcess
{
public:
    ~ServerProcess() { stop(); }

    bool start(const QString &configText, const QString &dir, QString &error)
    {
        static int serial = 0;
        const QString path = dir + QStringLiteral("/server-%1.conf").arg(++serial);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(configText.toUtf8()) < 0) {
            error = QStringLiteral("cannot write the configuration");
            return false;
        }
        f.close();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        m_process->start(QString::fromLocal8Bit(qgetenv("WEXA_SERVER_BINARY")),
                         {QStringLiteral("--config"), path, QStringLiteral("--port"), QStringLiteral("0")});
        if (!m_process->waitForStarted(10000)) {
            error = QStringLiteral("wexa-server does not start: ") + m_process->errorString();
            return false;
        }
        QByteArray out;
        const QRegularExpression listening(QStringLiteral("listening on http://[^:]+:([0-9]+)/"));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            m_process->waitForReadyRead(200);
            out += m_process->readAllStandardOutput();
            const auto m = listening.match(QString::fromUtf8(out));
            if (m.hasMatch()) {
                m_port = m.captured(1).toInt();
                return true;
            }
            if (m_process->state() != QProcess::Running)
                break;
        }
        error = QStringLiteral("wexa-server did not come up: ") + QString::fromUtf8(out + m_process->readAllStandardError());
        return false;
    }

    void stop()
    {
        if (!m_process || m_process->state() == QProcess::NotRunning)
            return;
        m_process->terminate();
        if (!m_process->waitForFinished(15000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }

    QString log() { return m_process ? QString::fromUtf8(m_process->readAllStandardError()) : QString(); }
    int exitCode() const { return m_process ? m_process->exitCode() : -1; }
    int port() const { return m_port; }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }

private:
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
};
