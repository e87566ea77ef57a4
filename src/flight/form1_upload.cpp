// Uploads of the run's coordinate and meteo texts to the data server. The
// uploader lives in its own thread; postForm() only prepares and queues, so
// a slow or dead server never holds up the window.
#include "app/form1.h"

#include "app/event_log.h"
#include "config/station_settings.h"
#include "flight/request_manager.h"

void Form1::uploadCoordinateText()
{
    if (uploader && StationSettings::instance()->telemetryEnabled)
        uploader->uploadCoordinates(crdText);
}

void Form1::uploadMeteoText()
{
    // The meteo upload is the station's own choice (Station meteoUploadEnabled, off by default).
    if (uploader && StationSettings::instance()->telemetryEnabled && StationSettings::instance()->meteoUploadEnabled)
        uploader->uploadMeteo(tuText);
}

void Form1::connectUploader()
{
    if (!uploader)
        return;
    // The outcome comes from the uploader's thread; it is logged here, on the
    // GUI thread: the first failure of a streak and the recovery, nothing more.
    connect(uploader, &RequestManager::uploadFailed, this,
            [this](const QString &reason) {
                const QByteArray line = uploadStreak.failed(reason);
                if (!line.isEmpty())
                    EventLog::instance()->write(line);
            },
            Qt::QueuedConnection);
    connect(uploader, &RequestManager::uploadSucceeded, this,
            [this]() {
                const QByteArray line = uploadStreak.succeeded();
                if (!line.isEmpty())
                    EventLog::instance()->write(line);
            },
            Qt::QueuedConnection);
}
