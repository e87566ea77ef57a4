#include "flight/report_program.h"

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

void discardOutputOf(QProcess &process)
{
    QProcess *p = &process;
    QObject::connect(p, &QProcess::readyReadStandardOutput, p, [p] {
        p->setReadChannel(QProcess::StandardOutput);
        p->skip(p->bytesAvailable());
    });
    QObject::connect(p, &QProcess::readyReadStandardError, p, [p] {
        p->setReadChannel(QProcess::StandardError);
        p->skip(p->bytesAvailable());
    });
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
