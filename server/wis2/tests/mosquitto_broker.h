#pragma once

// A real mosquitto for the tests: its own configuration, password file
// (made with mosquitto_passwd) and persistence in a temporary directory, on
// a free port of 127.0.0.1. Stopped (gracefully, so that it keeps its
// sessions) by stop() and by the destructor, also when a test fails.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class MosquittoBroker
{
public:
    MosquittoBroker();
    ~MosquittoBroker();

    // The first start picks the port; a restart keeps it and the sessions.
    bool start(QString *error);
    void stop();
    bool isRunning() const;

    int port() const { return m_port; }
    QString user() const { return QStringLiteral("wexa-test"); }
    QString password() const { return m_password; }
    // A file holding the password, as the server reads it.
    QString passwordFile() const { return m_dir.path() + QStringLiteral("/publisher-password"); }
    QString directory() const { return m_dir.path(); }
    QString log() const;

private:
    bool writeFiles(QString *error);
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_password;
    bool m_written = false;
};

// A port nobody listens on right now.
int freeTcpPort();
