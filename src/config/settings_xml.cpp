#include "config/settings_xml.h"

#include "config/value_conversion.h"
#include "core/c_format.h"

#include <QDomDocument>
#include <QTextStream>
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

// The same document: node kinds, names, values, attributes (in any order)
// and children.
bool sameTree(const QDomNode &a, const QDomNode &b)
{
    if (a.nodeType() != b.nodeType() || a.nodeName() != b.nodeName() || a.nodeValue() != b.nodeValue())
        return false;
    const QDomNamedNodeMap aa = a.attributes(), ba = b.attributes();
    if (aa.count() != ba.count())
        return false;
    for (int i = 0; i < aa.count(); ++i) {
        const QDomNode attribute = aa.item(i);
        if (ba.namedItem(attribute.nodeName()).nodeValue() != attribute.nodeValue()
            || ba.namedItem(attribute.nodeName()).isNull())
            return false;
    }
    QDomNode ac = a.firstChild(), bc = b.firstChild();
    for (; !ac.isNull() && !bc.isNull(); ac = ac.nextSibling(), bc = bc.nextSibling()) {
        if (!sameTree(ac, bc))
            return false;
    }
    return ac.isNull() && bc.isNull();
}

} // namespace

int read(const QByteArray &text, StationValues &values, const QString &defaultTelegrammPath,
         QList<QByteArray> &journal)
{
    QDomDocument doc;
    if (!doc.setContent(text)) {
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
            values.nettelemetryPort = xmlInt(attr(e, "nettelemetryPort", QStringLiteral("-1")));
            values.nettelemetryServer = attr(e, "nettelemetryServer", StationValues::defaultNettelemetryServer());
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
    if (!doc.setContent(base))
        return NotWellFormed;
    QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("Config"))
        return NoConfigRoot;

    QDomElement lastZond, lastMeteo;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == QLatin1String("Zond"))
            lastZond = e;
        else if (e.tagName() == QLatin1String("Meteo"))
            lastMeteo = e;
    }
    if (!lastZond.isNull())
        root.removeChild(lastZond);
    if (!lastMeteo.isNull())
        root.removeChild(lastMeteo);

    QDomElement m = doc.createElement(QStringLiteral("Meteo"));
    m.setAttribute(QStringLiteral("temperature"), values.meteoValues.temperature);
    m.setAttribute(QStringLiteral("pressure"), values.meteoValues.pressure);
    m.setAttribute(QStringLiteral("humidity"), values.meteoValues.humidity);
    m.setAttribute(QStringLiteral("windspeed"), values.meteoValues.windspeed);
    m.setAttribute(QStringLiteral("winddirection"), values.meteoValues.winddirection);
    m.setAttribute(QStringLiteral("cloudiness"), values.meteoValues.cloudiness);
    root.appendChild(m);
    QDomElement z = doc.createElement(QStringLiteral("Zond"));
    z.setAttribute(QStringLiteral("A"), values.zondValues.A);
    z.setAttribute(QStringLiteral("B"), values.zondValues.B);
    z.setAttribute(QStringLiteral("C"), values.zondValues.C);
    z.setAttribute(QStringLiteral("R1"), values.zondValues.R1);
    z.setAttribute(QStringLiteral("R2"), values.zondValues.R2);
    z.setAttribute(QStringLiteral("K"), values.zondValues.K);
    z.setAttribute(QStringLiteral("N"), values.zondValues.N);
    z.setAttribute(QStringLiteral("M"), values.zondValues.M);
    root.appendChild(z);

    QByteArray text;
    {
        QTextStream stream(&text, QIODevice::WriteOnly);
        stream.setCodec("UTF-8");
        doc.save(stream, 1);
        stream.flush();
    }
    // The parser accepts some declarations the writer cannot write back (an
    // apostrophe in the version, say), and takes the encoding from an
    // instruction that only looks like a declaration ("<?xmlfoo ...
    // encoding=...?>") while the writer writes UTF-8: such a document is not
    // written, so a loadable settings.xml is never replaced by one that does
    // not load or reads other values.
    QDomDocument back;
    if (!back.setContent(text) || !sameTree(doc, back))
        return NotWellFormed;
    out = text;
    return Ok;
}

} // namespace settings_xml
