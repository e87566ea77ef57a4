#include "mosquitto_broker.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

int freeTcpPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

MosquittoBroker::MosquittoBroker()
{
    m_password = QString::number(QRandomGenerator::system()->generate64(), 36);
}

MosquittoBroker::~MosquittoBroker()
{
    stop();
}

QString MosquittoBroker::log() const
{
    QFile f(m_dir.path() + QStringLiteral("/mosquitto.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool MosquittoBroker::writeFiles(QString *error)
{
    m_port = freeTcpPort();
    const QString dir = m_dir.path();
    QProcess maker;
    maker.start(QStringLiteral(WEXA_MOSQUITTO_PASSWD),
                 {QStringLiteral("-b"), QStringLiteral("-c"), dir + QStringLiteral("/passwd"), user(), m_password});
    if (!maker.waitForFinished(20000) || maker.exitCode() != 0) {
        if (error) *error = QStringLiteral("mosquitto_passwd: %1").arg(QString::fromUtf8(maker.readAllStandardError()));
        return false;
    }
    QFile pw(passwordFile());
    if (!pw.open(QIODevice::WriteOnly) || pw.write(m_password.toUtf8() + '\n') < 0)
        return false;
    pw.close();
    // Running as root, mosquitto would change to its own user, who cannot
    // read this directory: it stays the user we are.
    const struct passwd *me = getpwuid(getuid());
    QFile conf(dir + QStringLiteral("/mosquitto.conf"));
    if (!conf.open(QIODevice::WriteOnly))
        return false;
    conf.write(QStringLiteral(
        "listener %1 127.0.0.1\n"
        "allow_anonymous false\n"
        "password_file %2/passwd\n"
        "persistence true\n"
        "persistence_location %2/\n"
        "autosave_interval 1\n"
        "max_queued_messages 0\n"
        "max_inflight_messages 0\n"
        "log_dest file %2/mosquitto.log\n"
        "log_type all\n"
        "user %3\n").arg(m_port).arg(dir, QString::fromLocal8Bit(me ? me->pw_name : "root")).toUtf8());
    m_written = true;
    return true;
}

bool MosquittoBroker::start(QString *error)
{
    if (!m_dir.isValid()) {
        if (error) *error = QStringLiteral("no temporary directory");
        return false;
    }
    if (!m_written && !writeFiles(error))
        return false;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QStringLiteral(WEXA_MOSQUITTO), {QStringLiteral("-c"), m_dir.path() + QStringLiteral("/mosquitto.conf")});
    if (!m_process->waitForStarted(10000)) {
        if (error) *error = QStringLiteral("mosquitto does not start: %1").arg(m_process->errorString());
        return false;
    }
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running) {
            if (error) *error = QStringLiteral("mosquitto ended: %1").arg(log());
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        if (probe.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    if (error) *error = QStringLiteral("mosquitto does not listen on %1").arg(m_port);
    return false;
}

void MosquittoBroker::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate(); // SIGTERM: mosquitto saves its sessions
        if (!m_process->waitForFinished(15000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

bool MosquittoBroker::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}
