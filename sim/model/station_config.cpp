#include "station_config.h"

#include <QFile>
#include <QXmlStreamReader>

#include "sim_format.h"

namespace sim {

namespace {

void readNumber(const QXmlStreamAttributes &attrs, const char *name, double &target)
{
    if (!attrs.hasAttribute(QLatin1String(name)))
        return;
    // Values typed with a decimal comma are stored with a point by the
    // station, but a hand-edited file may still hold one.
    QByteArray text = attrs.value(QLatin1String(name)).toUtf8().trimmed().replace(',', '.');
    double v = 0;
    if (simfmt::parseNumber(std::string_view(text.constData(), static_cast<size_t>(text.size())), v))
        target = v;
}

} // namespace

bool StationConfig::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    return loadXml(file.readAll(), error);
}

bool StationConfig::loadXml(const QByteArray &xml, QString *error)
{
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("Config")) {
        if (error)
            *error = QStringLiteral("not a settings file (no Config root)");
        return false;
    }
    while (reader.readNextStartElement()) {
        const QXmlStreamAttributes attrs = reader.attributes();
        const auto name = reader.name();
        if (name == QLatin1String("Station")) {
            readNumber(attrs, "latitude", latitude);
            readNumber(attrs, "longitude", longitude);
            readNumber(attrs, "altitude", altitude);
            radarAboveStation = 10; // the station's default
            readNumber(attrs, "exeeding", radarAboveStation);
            readNumber(attrs, "north", north);
            readNumber(attrs, "vangleshift", vangleshift);
        } else if (name == QLatin1String("StartPoint")) {
            readNumber(attrs, "azimuth", startAzimuth);
            readNumber(attrs, "elevation", startElevation);
            readNumber(attrs, "distance", startDistance);
        } else if (name == QLatin1String("Meteo")) {
            readNumber(attrs, "temperature", surfaceTemperature);
            readNumber(attrs, "pressure", surfacePressure);
            readNumber(attrs, "humidity", surfaceHumidity);
            readNumber(attrs, "windspeed", surfaceWindSpeed);
            readNumber(attrs, "winddirection", surfaceWindFrom);
        } else if (name == QLatin1String("Zond")) {
            static const char *const names[8] = {"A", "B", "C", "R1", "R2", "K", "N", "M"};
            for (size_t i = 0; i < 8; ++i)
                coefficients[i] = attrs.value(QLatin1String(names[i])).toUtf8();
        }
        reader.skipCurrentElement();
    }
    if (reader.hasError()) {
        if (error)
            *error = QStringLiteral("settings file is not well-formed: %1").arg(reader.errorString());
        return false;
    }
    return true;
}

} // namespace sim
