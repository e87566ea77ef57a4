#include "config/settings_xml.h"

#include "config/settings_document.h"
#include "config/value_conversion.h"
#include "config/wigos_id.h"
#include "core/c_format.h"

#include <QDomDocument>
#include <cmath>

using conversion::xmlBool;
using conversion::xmlDouble;
using conversion::xmlInt;

namespace settings_xml {

namespace {

QString attr(const QDomElement &e, const char *name, const QString &fallback = QString())
{
    return e.attribute(QLatin1String(name), fallback);
}

// The nesting is checked by a streaming pass first: the document parser
// recurses per level and would exhaust the stack on a deep enough file.
bool parseSettings(const QByteArray &bytes, QDomDocument &doc, Outline *outline = nullptr)
{
    Outline found = settings_xml::outline(bytes);
    if (found.tooDeep)
        return false;
    if (!doc.setContent(bytes))
        return false;
    if (outline)
        *outline = std::move(found);
    return true;
}

} // namespace

int read(const QByteArray &text, StationValues &values, const QString &defaultTelegrammPath,
         QList<QByteArray> &journal)
{
    QDomDocument doc;
    if (!parseSettings(text, doc)) {
        journal.append(QByteArrayLiteral("Error in file contents.\n"));
        return NotWellFormed;
    }
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("Config")) {
        journal.append(QByteArrayLiteral("No root config element.\n"));
        return NoConfigRoot;
    }

    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement())
            continue;
        const QDomElement e = node.toElement();
        const QString tag = e.tagName();
        if (tag == QLatin1String("DeltaError")) {
            values.errorT = xmlDouble(attr(e, "errorT"));
            values.errorH = xmlDouble(attr(e, "errorH"));
        } else if (tag == QLatin1String("CommonOptions")) {
            values.hideFrequencyLabels = xmlBool(attr(e, "hideFrequencyLabels", QStringLiteral("0")));
            values.noFallWindows = xmlBool(attr(e, "noFallWindows", QStringLiteral("0")));
            values.indicatorType = xmlInt(attr(e, "indicatorType", QStringLiteral("0")));
            values.vSpeedUnits = xmlInt(attr(e, "vSpeedUnits", QStringLiteral("0")));
            values.tlmLogActive = xmlBool(attr(e, "tlmLogActive", QStringLiteral("0")));
            values.tuTest = xmlBool(attr(e, "tuTest", QStringLiteral("1")));
            values.stopFlightCount = xmlInt(attr(e, "stopFlightCount", QStringLiteral("4")));
            values.minDistanceWindow = xmlInt(attr(e, "minDistanceWindow", QStringLiteral("60")));
            values.telemetryEnabled = xmlBool(attr(e, "telemetryEnabled", QStringLiteral("1")));
            values.telegrammPath = attr(e, "telegrammPath", defaultTelegrammPath);
        } else if (tag == QLatin1String("OperatorAids")) {
            readOperatorAidsSection(e, values.operatorAids);
        } else if (tag == QLatin1String("Autosearch")) {
            values.stopThreshold = xmlDouble(attr(e, "stopThreshold", QStringLiteral("6.0")));
        } else if (tag == QLatin1String("Zond")) {
            values.zondValues.A = attr(e, "A");
            values.zondValues.B = attr(e, "B");
            values.zondValues.C = attr(e, "C");
            values.zondValues.R1 = attr(e, "R1");
            values.zondValues.R2 = attr(e, "R2");
            values.zondValues.K = attr(e, "K");
            values.zondValues.N = attr(e, "N");
            values.zondValues.M = attr(e, "M");
        } else if (tag == QLatin1String("Meteo")) {
            values.meteoValues.temperature = attr(e, "temperature");
            values.meteoValues.pressure = attr(e, "pressure");
            values.meteoValues.humidity = attr(e, "humidity");
            values.meteoValues.windspeed = attr(e, "windspeed");
            values.meteoValues.winddirection = attr(e, "winddirection");
            values.meteoValues.cloudiness = attr(e, "cloudiness");
        } else if (tag == QLatin1String("Station")) {
            values.telemetryEnabled = xmlBool(attr(e, "telemetryEnabled", QStringLiteral("1")));
            values.stationValues.index = attr(e, "index");
            values.stationValues.latitude = attr(e, "latitude");
            values.stationValues.longitude = attr(e, "longitude");
            values.stationValues.altitude = attr(e, "altitude");
            values.stationValues.north = attr(e, "north");
            values.stationValues.vangleshift = attr(e, "vangleshift");
            values.stationValues.exeeding = attr(e, "exeeding", QStringLiteral("10"));
            values.allowSChange = xmlBool(attr(e, "allowSChange", QStringLiteral("0")));
            values.mbVadd100 = xmlInt(attr(e, "100mbVadd", QStringLiteral("90000")));
            values.forceSelectSonde = xmlBool(attr(e, "forceSelectSonde", QStringLiteral("1")));
            values.distanceDataCheckDisabled = xmlBool(attr(e, "distanceDataCheckDisabled", QStringLiteral("0")));
            values.overStationAngle = xmlDouble(attr(e, "overStationAngle", QStringLiteral("95.0")));
            values.newOverStationAngle = xmlDouble(attr(e, "new_overStationAngle", QStringLiteral("85.0")));
            values.writeCRDWithoutLock = xmlBool(attr(e, "writeCRDWithoutLock", QStringLiteral("0")));
            values.meteoUploadEnabled = xmlBool(attr(e, "meteoUploadEnabled", QStringLiteral("0")));
            values.nettelemetryPort = xmlInt(attr(e, "nettelemetryPort", QStringLiteral("-1")));
            values.nettelemetryServer = attr(e, "nettelemetryServer", StationValues::defaultNettelemetryServer());
            values.wigosId = attr(e, "wigosId").trimmed();
            if (!values.wigosId.isEmpty() && !wigos::isStationIdForm(values.wigosId)) {
                // Control characters would break the journal's line; the
                // value is shown without them.
                QString shown = values.wigosId.left(40);
                for (QChar &c : shown)
                    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                        c = QLatin1Char('?');
                journal.append("Station wigosId \"" + shown.toUtf8()
                               + "\" is not a WIGOS station identifier of the form "
                               + wigos::stationIdFormText().toUtf8()
                               + ": ignored, the report's BUFR carries 0-20000-0-<index>.\n");
                values.wigosId.clear();
            }
            if (!values.distanceDataCheckDisabled)
                journal.append(QByteArrayLiteral("Distance data check enabled!\n"));
            if (std::fabs(values.overStationAngle - 95.0) > 1.0)
                journal.append(cFormat("overStationAngle: %f\n", values.overStationAngle));
        } else if (tag == QLatin1String("Stylesheet")) {
            values.stylesheet = attr(e, "data");
            values.startHeight = xmlInt(attr(e, "startHeight", QStringLiteral("720")));
            values.startWidth = xmlInt(attr(e, "startWidth", QStringLiteral("1280")));
        } else if (tag == QLatin1String("Distance")) {
            values.distanceValues.window = attr(e, "window");
            values.distanceValues.correction = attr(e, "correction");
            values.distanceValues.delay = attr(e, "delay");
            values.P = static_cast<float>(xmlDouble(attr(e, "P", QStringLiteral("0.1"))));
            values.distanceFilterType = xmlInt(attr(e, "distanceFilterType", QStringLiteral("0")));
            values.distanceFilterTau = static_cast<float>(xmlDouble(attr(e, "distanceFilterTau", QStringLiteral("0.1"))));
        } else if (tag == QLatin1String("StartPoint")) {
            values.startPointValues.distance = attr(e, "distance");
            values.startPointValues.azimuth = attr(e, "azimuth");
            values.startPointValues.elevation = attr(e, "elevation");
        }
    }
    journal.append(QByteArrayLiteral("loading OK.\n"));
    return Ok;
}

int rewrite(const QByteArray &base, const StationValues &values, QByteArray &out)
{
    out.clear();
    QDomDocument doc;
    Outline outline;
    if (!parseSettings(base, doc, &outline))
        return NotWellFormed;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("Config"))
        return NoConfigRoot;

    Changes changes;
    QDomElement lastZond, lastMeteo;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == QLatin1String("Zond"))
            lastZond = e;
        else if (e.tagName() == QLatin1String("Meteo"))
            lastMeteo = e;
    }
    if (!lastZond.isNull())
        changes.dropped << lastZond;
    if (!lastMeteo.isNull())
        changes.dropped << lastMeteo;
    const MeteoRecord &meteo = values.meteoValues;
    changes.appended << NewElement{QStringLiteral("Meteo"),
                                   {{QStringLiteral("temperature"), meteo.temperature},
                                    {QStringLiteral("pressure"), meteo.pressure},
                                    {QStringLiteral("humidity"), meteo.humidity},
                                    {QStringLiteral("windspeed"), meteo.windspeed},
                                    {QStringLiteral("winddirection"), meteo.winddirection},
                                    {QStringLiteral("cloudiness"), meteo.cloudiness}}};
    const ZondRecord &zond = values.zondValues;
    changes.appended << NewElement{QStringLiteral("Zond"),
                                   {{QStringLiteral("A"), zond.A},
                                    {QStringLiteral("B"), zond.B},
                                    {QStringLiteral("C"), zond.C},
                                    {QStringLiteral("R1"), zond.R1},
                                    {QStringLiteral("R2"), zond.R2},
                                    {QStringLiteral("K"), zond.K},
                                    {QStringLiteral("N"), zond.N},
                                    {QStringLiteral("M"), zond.M}}};
    // Written in a fixed order and form, so saving the same values twice gives
    // the same bytes; a document that would not read back as meant (an
    // instruction that only looks like a declaration, characters the encoding
    // and the markup cannot carry) is not written, so a loadable settings.xml
    // is never replaced by one that does not load or reads other values.
    out = write(doc, base, outline, changes);
    return out.isEmpty() ? NotWellFormed : Ok;
}

} // namespace settings_xml
