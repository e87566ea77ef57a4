#include "server_config.h"

#include "../wis2/wigos_id.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>

namespace wexa_server {

bool NetworkBlock::contains(const std::array<uint8_t, 16> &peer) const
{
    int bits = prefixBits;
    for (int i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
        const uint8_t mask = bits >= 8 ? 0xff : uint8_t(0xff << (8 - bits));
        if ((peer[i] & mask) != (address[i] & mask))
            return false;
    }
    return true;
}

std::optional<std::array<uint8_t, 16>> parsePeerAddress(const QString &text)
{
    QHostAddress address;
    if (text.isEmpty() || !address.setAddress(text))
        return std::nullopt;
    std::array<uint8_t, 16> out{};
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4); // also for ::ffff:a.b.c.d
    if (isV4) {
        out[10] = out[11] = 0xff;
        out[12] = uint8_t(v4 >> 24); out[13] = uint8_t(v4 >> 16);
        out[14] = uint8_t(v4 >> 8);  out[15] = uint8_t(v4);
        return out;
    }
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    for (int i = 0; i < 16; ++i)
        out[i] = v6[i];
    return out;
}

std::optional<NetworkBlock> parseNetworkBlock(const QString &text)
{
    const int slash = text.indexOf(QLatin1Char('/'));
    const QString host = slash < 0 ? text : text.left(slash);
    const auto address = parsePeerAddress(host);
    if (!address)
        return std::nullopt;
    QHostAddress probe(host);
    const bool isV4 = probe.protocol() == QAbstractSocket::IPv4Protocol;
    const int maxBits = isV4 ? 32 : 128;
    int bits = maxBits;
    if (slash >= 0) {
        const QString prefix = text.mid(slash + 1);
        if (prefix.isEmpty() || prefix.size() > 3 || !QRegularExpression(QStringLiteral("^[0-9]+$")).match(prefix).hasMatch())
            return std::nullopt;
        bits = prefix.toInt();
        if (bits < 0 || bits > maxBits)
            return std::nullopt;
    }
    NetworkBlock block;
    block.address = *address;
    block.prefixBits = isV4 ? 96 + bits : bits;
    return block;
}

bool StationEntry::acceptsPeer(const std::array<uint8_t, 16> &peer) const
{
    if (networks.isEmpty())
        return true;
    for (const NetworkBlock &block : networks)
        if (block.contains(peer))
            return true;
    return false;
}

const StationEntry *ServerConfig::station(const QString &index) const
{
    for (const StationEntry &entry : stations)
        if (entry.index == index)
            return &entry;
    return nullptr;
}

namespace {

bool toNumber(const QString &text, double &value)
{
    bool ok = false;
    value = text.toDouble(&ok); // QString::toDouble is C-locale
    return ok;
}

bool toInt(const QString &text, qint64 &value, qint64 low, qint64 high)
{
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok && value >= low && value <= high;
}

} // namespace

bool parseServerConfig(const QByteArray &text, ServerConfig &config, QString &error)
{
    config = ServerConfig();
    enum class Section { None, Server, Database, Station, Wis2 } section = Section::None;
    StationEntry *station = nullptr;
    const QList<QByteArray> lines = text.split('\n');
    static const QRegularExpression stationHeader(QStringLiteral("^station\\s+([0-9A-Za-z_-]{1,32})$"));
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = QString::fromUtf8(lines[n]).trimmed();
        auto fail = [&](const QString &reason) {
            error = QStringLiteral("line %1: %2").arg(n + 1).arg(reason);
            return false;
        };
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')))
                return fail(QStringLiteral("a section header ends with \"]\""));
            const QString name = line.mid(1, line.size() - 2).trimmed();
            station = nullptr;
            if (name == QLatin1String("server")) {
                section = Section::Server;
            } else if (name == QLatin1String("database")) {
                section = Section::Database;
            } else if (name == QLatin1String("wis2")) {
                section = Section::Wis2;
            } else if (const auto m = stationHeader.match(name); m.hasMatch()) {
                if (config.station(m.captured(1)))
                    return fail(QStringLiteral("station %1 is listed twice").arg(m.captured(1)));
                section = Section::Station;
                config.stations.append(StationEntry());
                station = &config.stations.last();
                station->index = m.captured(1);
            } else {
                return fail(QStringLiteral("unknown section [%1]").arg(name));
            }
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return fail(QStringLiteral("expected key = value"));
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        qint64 number = 0;
        double real = 0;
        switch (section) {
        case Section::None:
            return fail(QStringLiteral("key outside a section"));
        case Section::Server:
            if (key == QLatin1String("listen")) config.listen = value;
            else if (key == QLatin1String("port")) {
                if (!toInt(value, number, 0, 65535)) return fail(QStringLiteral("port must be 0...65535"));
                config.port = int(number);
            } else if (key == QLatin1String("web_root")) config.webRoot = value;
            else if (key == QLatin1String("tile_url")) config.tileUrl = value;
            else if (key == QLatin1String("max_body_bytes")) {
                if (!toInt(value, number, 1024, qint64(1) << 30)) return fail(QStringLiteral("max_body_bytes must be 1024...1073741824"));
                config.maxBodyBytes = number;
            } else if (key == QLatin1String("uploads_per_minute")) {
                if (!toInt(value, number, 1, 100000)) return fail(QStringLiteral("uploads_per_minute must be 1...100000"));
                config.uploadsPerMinute = int(number);
            } else if (key == QLatin1String("store_threads")) {
                if (!toInt(value, number, 0, 32)) return fail(QStringLiteral("store_threads must be 0...32"));
                config.storeThreads = int(number);
            } else if (key == QLatin1String("max_event_clients")) {
                if (!toInt(value, number, 1, 10000)) return fail(QStringLiteral("max_event_clients must be 1...10000"));
                config.maxEventClients = int(number);
            } else return fail(QStringLiteral("unknown key %1 in [server]").arg(key));
            break;
        case Section::Database:
            if (key == QLatin1String("backend")) {
                if (value == QLatin1String("sqlite")) config.database.backend = Backend::SQLite;
                else if (value == QLatin1String("postgresql")) config.database.backend = Backend::PostgreSQL;
                else return fail(QStringLiteral("backend is sqlite or postgresql"));
            } else if (key == QLatin1String("path")) config.database.path = value;
            else if (key == QLatin1String("host")) config.database.host = value;
            else if (key == QLatin1String("port")) {
                if (!toInt(value, number, 1, 65535)) return fail(QStringLiteral("port must be 1...65535"));
                config.database.port = int(number);
            } else if (key == QLatin1String("name")) config.database.name = value;
            else if (key == QLatin1String("user")) config.database.user = value;
            else if (key == QLatin1String("password_file")) config.database.passwordFile = value;
            else if (key == QLatin1String("password"))
                return fail(QStringLiteral("the password goes into a file named by password_file, not here"));
            else return fail(QStringLiteral("unknown key %1 in [database]").arg(key));
            break;
        case Section::Wis2:
            config.wis2Keys.append({n + 1, key, value});
            break;
        case Section::Station:
            if (key == QLatin1String("wigos")) {
                if (!isWigosStationIdForm(value))
                    return fail(QStringLiteral("wigos is a WIGOS station identifier 0-issuer-issue-local (for example 0-20000-0-%1)").arg(station->index));
                station->wigosId = value;
            }
            else if (key == QLatin1String("name")) station->name = value;
            else if (key == QLatin1String("latitude") || key == QLatin1String("longitude") || key == QLatin1String("altitude")) {
                if (!toNumber(value, real)) return fail(QStringLiteral("%1 must be a number").arg(key));
                if (key == QLatin1String("latitude")) {
                    if (real < -90 || real > 90) return fail(QStringLiteral("latitude must be -90...90"));
                    station->latitude = real;
                } else if (key == QLatin1String("longitude")) {
                    if (real < -180 || real > 360) return fail(QStringLiteral("longitude must be -180...360"));
                    station->longitude = real;
                } else station->altitude = real;
            } else if (key == QLatin1String("networks")) {
                const QStringList blocks = value.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
                for (const QString &b : blocks) {
                    const auto block = parseNetworkBlock(b);
                    if (!block) return fail(QStringLiteral("not a network: %1").arg(b));
                    station->networks.append(*block);
                }
            } else return fail(QStringLiteral("unknown key %1 in a station").arg(key));
            break;
        }
    }
    return true;
}

bool loadServerConfig(const QString &path, ServerConfig &config, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    if (!parseServerConfig(file.readAll(), config, error)) {
        error = path + QStringLiteral(": ") + error;
        return false;
    }
    return true;
}

} // namespace wexa_server
