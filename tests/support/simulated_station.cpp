#include "simulated_station.h"

#include "modal_answer.h"
#include "net/client.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

namespace {
// The example station's calibration: T = B / (ln 1000 + ln(R / A)) - C - 273.15
// and U = K + N R + M R^2 give plausible values over the whole atmosphere.
const QByteArray kTestZond = "<Zond A=\"1.2\" B=\"2.3\" C=\"3.4\" R1=\"4.5\" R2=\"5.6\" K=\"6.7\" N=\"7.8\" M=\"8.9\"/>";
const QByteArray kInvertibleZond = "<Zond A=\"0.02\" B=\"3400\" C=\"0\" R1=\"10\" R2=\"0\" K=\"-10\" N=\"20\" M=\"0\"/>";
} // namespace

SimulatedStation::SimulatedStation() : m_previousDirectory(QDir::currentPath())
{
}

SimulatedStation::~SimulatedStation()
{
    w.reset();
    sim.stop();
    QDir::setCurrent(m_previousDirectory);
}

QByteArray SimulatedStation::settings(const QList<QPair<QByteArray, QByteArray>> &edits) const
{
    QByteArray xml = TestStation::defaultSettingsXml();
    xml.replace(kTestZond, kInvertibleZond);
    xml.replace("nettelemetryPort=\"18080\"", "nettelemetryPort=\"" + QByteArray::number(dataServer.port()) + "\"");
    for (const auto &e : edits)
        xml.replace(e.first, e.second);
    return xml;
}

bool SimulatedStation::install(const QByteArray &settingsXml)
{
    station.writeSettings(settingsXml);
    station.writeSondes(TestStation::defaultSondesIni());
    // The simulator plays the services; the station only checks their files.
    station.addServicePrograms();
    const QString report = station.filePath(QStringLiteral("services/telegramm"));
    const QString reportSource = reportProgram.isEmpty() ? SimProcess::standIn(QStringLiteral("telegramm")) : reportProgram;
    if (!QFile::copy(reportSource, report)) {
        failure = QStringLiteral("no report program stand-in beside ") + SimProcess::binary();
        return false;
    }
    QFile::setPermissions(report, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    station.writeManifest();
    station.activate();
    // The report program's batch file goes to the working directory.
    QDir::setCurrent(station.path());

    station.resetUserStore();
    startEventLogIn(station.archiveDir());
    return true;
}

bool SimulatedStation::build(const QByteArray &settingsXml, const QStringList &simArguments,
                             const QString &sondeName)
{
    if (!install(settingsXml))
        return false;
    QStringList args = simArguments;
    args << QStringLiteral("--settings") << station.filePath(QStringLiteral("settings.xml"))
         << QStringLiteral("--truth") << truthPath();
    if (!sim.start(args)) {
        failure = QStringLiteral("the simulator did not start: ") + QString::fromLocal8Bit(sim.diagnostics());
        return false;
    }

    const std::unique_ptr<ModalAnswerer> selection(answerSondeSelection(sondeName, nullptr));
    w.reset(new Form1);
    w->show();
    if (!waitFor([this] { return linksUp(); }, 10000)) {
        failure = QStringLiteral("the links did not come up");
        return false;
    }
    if (!waitFor([this] { return sim.statusNumber("coefficients") >= 1; }, 10000)) {
        failure = QStringLiteral("the simulator received no sonde coefficients");
        return false;
    }
    return true;
}

bool SimulatedStation::linksUp() const
{
    for (const Client *c : {w->angleClient, w->rangeClient, w->driveClient, w->telemetryClient})
        if (!c || !c->connected || c->blocked)
            return false;
    return true;
}

int SimulatedStation::launch()
{
    QAbstractButton *start = button("startButton");
    if (!start || !start->isEnabled())
        return -1;
    start->click();
    if (sim.command("launch") != "ok")
        return -1;
    return w->flightTime.elapsedMs();
}

QAbstractButton *SimulatedStation::button(const char *objectName) const
{
    return w->findChild<QAbstractButton *>(QString::fromLatin1(objectName));
}

QLabel *SimulatedStation::label(const char *objectName) const
{
    return w->findChild<QLabel *>(QString::fromLatin1(objectName));
}

bool SimulatedStation::labelValue(const char *objectName, double &value) const
{
    const QLabel *l = label(objectName);
    if (!l)
        return false;
    bool ok = false;
    value = l->text().trimmed().toDouble(&ok);
    return ok;
}

int SimulatedStation::countLogLines(const QByteArray &log, const QByteArray &text)
{
    int n = 0;
    for (const QByteArray &line : log.split('\n'))
        if (line.contains(text))
            ++n;
    return n;
}
