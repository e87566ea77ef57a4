#include "flight/report_program.h"

#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>

namespace {
// Long enough for a local program to be exec'd; a missing file fails at once.
constexpr int kStartWaitMs = 5000;
constexpr int kKillWaitMs = 3000;
} // namespace

TelegramOffer telegramOffer(bool firstPart)
{
    if (firstPart)
        return {QCoreApplication::translate("Form1", "Первая часть телеграммы"),
                QCoreApplication::translate("Form1", "100 мб пройдено, создать телеграмму ?")};
    return {QCoreApplication::translate("Form1", "Окончание пуска"),
            QCoreApplication::translate("Form1", "Пуск окончен - вы хотите создать телеграмму ?")};
}

bool telegramOfferAccepted(const QString &clickedButtonText)
{
    return clickedButtonText == QLatin1String(kTelegramAcceptButton);
}

QString telegramFlightArgument(const QString &crdFilePath)
{
    QString argument = crdFilePath;
    argument.chop(3);
    return argument;
}

QStringList telegramArguments(const QString &crdFilePath, bool firstPart)
{
    return {telegramFlightArgument(crdFilePath), firstPart ? QStringLiteral("* 100") : QStringLiteral("*")};
}

QByteArray telegramBatchLine(const QString &crdFilePath, bool firstPart)
{
    const QStringList arguments = telegramArguments(crdFilePath, firstPart);
    return QByteArrayLiteral("@.\\services\\telegramm.exe ") + arguments.at(0).toUtf8()
         + arguments.at(1).toUtf8();
}

void discardOutputOf(QProcess &process, std::function<void(qint64 bytes)> capped)
{
    // Both channels go into one pipe of the station's own (QProcess reads
    // its pipes to the end whatever closeReadChannel() says), read here and
    // dropped; past the cap its read end is closed for good.
    struct Drain
    {
        int readEnd = -1;
        int writeEnd = -1; // the station's copy, until the program has its own
        QSocketNotifier *notifier = nullptr;
        qint64 taken = 0;
        ~Drain() { close(); }
        void close()
        {
            if (writeEnd >= 0)
                ::close(writeEnd);
            writeEnd = -1;
            // It may be the one telling of data right now.
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
            notifier = nullptr;
            if (readEnd >= 0)
                ::close(readEnd);
            readEnd = -1;
        }
    };
    QProcess *p = &process;
    auto drain = std::make_shared<Drain>();
    // The pipe for the next start is made ready in advance: QProcess opens
    // the files it is given before it tells of the start.
    auto prepare = [p, drain, capped] {
        drain->close();
        drain->taken = 0;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            p->setStandardOutputFile(QProcess::nullDevice());
            p->setStandardErrorFile(QProcess::nullDevice());
            return;
        }
        drain->readEnd = fds[0];
        drain->writeEnd = fds[1];
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        const QString writeEnd = QStringLiteral("/proc/self/fd/%1").arg(fds[1]);
        if (!QFileInfo::exists(writeEnd)) { // no /proc: the output is dropped unread
            drain->close();
            p->setStandardOutputFile(QProcess::nullDevice());
            p->setStandardErrorFile(QProcess::nullDevice());
            return;
        }
        p->setStandardOutputFile(writeEnd, QIODevice::Append);
        p->setStandardErrorFile(writeEnd, QIODevice::Append);
        drain->notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read);
        QObject::connect(drain->notifier, &QSocketNotifier::activated, p, [drain, capped] {
            char buffer[65536];
            const ssize_t n = ::read(drain->readEnd, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                drain->close(); // every writer has gone
                return;
            }
            if (n > 0)
                drain->taken += n;
            if (drain->taken > kReportOutputCap) {
                drain->close();
                if (capped)
                    capped(drain->taken);
            }
        });
    };
    prepare();
    QObject::connect(p, &QProcess::stateChanged, p, [drain, prepare](QProcess::ProcessState state) {
        if (state == QProcess::Starting)
            return;
        // The program has its own copy of the write end (or none at all).
        if (drain->writeEnd >= 0)
            ::close(drain->writeEnd);
        drain->writeEnd = -1;
        if (state == QProcess::NotRunning)
            prepare();
    });
}

void ReportProcess::setupChildProcess()
{
    ::signal(SIGPIPE, SIG_IGN);
}

bool startReportProgram(QProcess &process, const QString &program, const QStringList &arguments)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(kKillWaitMs);
    }
    process.start(program, arguments, QIODevice::ReadWrite);
    // The start request is asynchronous; wait for the program to be running.
    return process.waitForStarted(kStartWaitMs) && process.state() == QProcess::Running;
}
