#pragma once

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>
#include <clocale>

#include "ui/station_look.h"

// A station installation in a temporary directory: settings.xml, sondes.ini,
// services/ and the integrity manifest. activate() makes it the application
// directory of this process and clears the settings singleton.
class TestStation
{
public:
    TestStation();
    ~TestStation();

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &relative) const { return m_dir.filePath(relative); }

    void writeFile(const QString &relative, const QByteArray &content);
    QByteArray readFile(const QString &relative) const;
    void writeSettings(const QByteArray &xml) { writeFile(QStringLiteral("settings.xml"), xml); }
    void writeSondes(const QByteArray &ini) { writeFile(QStringLiteral("sondes.ini"), ini); }
    // An executable stand-in in services/ under the platform's file name.
    void addService(const QString &stationName, const QByteArray &content = "#!/bin/sh\nexit 0\n");
    // A stand-in for every program of the service table and the telemetry
    // decoder. `decoder` is the decoder's content.
    void addServicePrograms(const QByteArray &decoder = "#!/bin/sh\nexit 0\n");
    // Writes the manifest over every regular file present now (except itself).
    void writeManifest();

    void activate();

    // An installation made the application directory of this process:
    // `settings`, `sondes`, the service programs (the decoder's content
    // given) and the manifest over them.
    void install(const QByteArray &settings, const QByteArray &sondes = defaultSondesIni(),
                 const QByteArray &decoder = "#!/bin/sh\nexit 0\n");
    // The per-user store as a newly installed station finds it: this
    // station's archive folder, no sonde type chosen yet.
    void resetUserStore() const;
    // The built station program (WEXA_BINARY) installed here for a run as a
    // process of its own: copied in as "wexa" (it finds its installation
    // beside its real path), the manifest written over everything present
    // then, and the per-user store reset (resetUserStore(): the station
    // process shares this process's store). The program's path, or "" when
    // it could not be copied in.
    QString installStationBinary();

    // A plausible complete station: settings, three sonde types, the three
    // services and the decoders, with a manifest over all of them.
    void writeDefaultStation();
    static QByteArray defaultSettingsXml();
    static QByteArray defaultSondesIni();

    // The archive folder of this station (created), ending in year/month.
    QString archiveDir() const;

private:
    QTemporaryDir m_dir;
};

// Sets ARCHIVE_PATH in the per-user store to `dir` and starts the event log
// there, so that a test can read what the station journals.
void startEventLogIn(const QString &dir);
// Everything in the current event log file.
QByteArray eventLogText();

// Lines of a file (without their line feeds); the last line keeps no
// partial tail: `wholeLines` is false when the text does not end in a line
// feed. A file that cannot be read has no lines.
QList<QByteArray> fileLines(const QString &path, bool *wholeLines = nullptr);

// Spins the event loop until `condition` holds or `timeoutMs` passed;
// false on the time-out.
template <typename Condition>
bool waitUntil(Condition condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Waits for and holds, until the process ends, the machine-wide lock of the
// fixed service ports, so that port tests of different build trees never
// run at the same time.
void holdServicePortLock();

#ifdef WEXA_TEST_USES_PORTS
#define WEXA_HOLD_PORT_LOCK() holdServicePortLock()
#else
#define WEXA_HOLD_PORT_LOCK() (void)0
#endif

// Points the per-user settings store at a fresh temporary directory, selects
// the offscreen platform and runs the test object, as QTEST_MAIN does.
#define WEXA_TEST_MAIN(TestObject)                                                    \
    int main(int argc, char **argv)                                                   \
    {                                                                                 \
        WEXA_HOLD_PORT_LOCK();                                                        \
        QTemporaryDir configHome;                                                     \
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());                  \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                           \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                  \
        QApplication app(argc, argv);                                                 \
        std::setlocale(LC_NUMERIC, "C");                                              \
        /* Arguments and names given to other programs are UTF-8, whatever   */       \
        /* locale the suite runs in (a bare environment has none).           */       \
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));             \
        /* The style and fonts the station's main sets, in its order.      */       \
        setUpStationLook();                                                           \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                      \
        TestObject tc;                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                    \
        return QTest::qExec(&tc, argc, argv);                                         \
    }
