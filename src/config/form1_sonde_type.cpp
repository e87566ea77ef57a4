// The selected sonde type: its telemetry decoder and its kill command.
#include "app/form1.h"

#include "app/event_log.h"
#include "app/termination_signals.h"
#include "core/c_format.h"
#include "app/platform.h"
#include "config/sonde_decoder_path.h"
#include "config/station_settings.h"
#include "net/client.h"
#include "ui/form2.h"

void Form1::runSondeKillCommand()
{
    const SondeDef *def = StationSettings::instance()->selectedSondeByPosition();
    if (!def) {
        EventLog::instance()->write("No valid sonde type selected: kill command skipped\n");
        return;
    }
    if (!def->KillProcCmd.isEmpty())
        platform::runShellCommand(def->KillProcCmd);
}

void Form1::startSondeDecoder()
{
    StationSettings *s = StationSettings::instance();
    runSondeTypeSelection();
    // The window shows the type just chosen, not the one of the last
    // settings application.
    showSelectedSondeName();
    showFrequencyFields();

    EventLog::instance()->write(cFormat("Selected sonde number is %d\n", s->selectedSondeType()));
    const SondeDef *def = s->selectedSondeByPosition();
    if (TerminationSignals::requested()) {
        // The station is shutting down before it ran: nothing to start.
        EventLog::instance()->write("Shutting down: telemetry decoder not started");
    } else if (!def) {
        // An empty catalogue or an id beyond it: there is no decoder to start.
        EventLog::instance()->write(cFormat("No sonde type at position %d: telemetry decoder not started\n",
                                            s->selectedSondeType()));
    } else {
        EventLog::instance()->write("start " + def->TlmProcessorName.toUtf8());
        const QString filePart = decoderFilePart(def->TlmProcessorName);
        if (!decoderFilePartNamesAFile(filePart)) {
            // The services directory or the one above it; the telemetry link
            // stays blocked as after a failed check.
            EventLog::instance()->write("The telemetry decoder name names no file in the services directory: "
                                        "decoder not started\n");
        } else {
            const QString path = servicesDir + filePart;
            telemetryClient->checkServiceFile(path);
            // Started whatever the check said; the link drops the data of a
            // decoder that failed it.
            decoderStarted.start();
            if (!platform::startDetached(path, &decoderPid))
                decoderPid = 0;
        }
    }
    platform::attachConsole();
    show();
}

void Form1::changeRZOTypeClicked()
{
    platform::postQuitMessage(QStringLiteral("tlmdecoder"));
    runSondeKillCommand();
    startSondeDecoder();
}
