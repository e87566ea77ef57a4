#pragma once

// The data server's configuration: where it listens, which database it
// keeps, and the stations of the network it accepts uploads from.
//
// The file is INI-like text, read the same in every locale:
//
//   [server]            listen, port, web_root, tile_url, max_body_bytes,
//                       uploads_per_minute, max_event_clients, store_threads
//   [database]          backend (sqlite | postgresql), path (SQLite file),
//                       host (PostgreSQL host or socket directory), port,
//                       name, user, password_file
//   [wis2]              WIS2 publication (docs/wis2.md); its keys are
//                       checked by the WIS2 module
//   [station 26063]     one section per station, named by its index:
//                       wigos (checked for the WIGOS form), name, latitude, longitude, altitude,
//                       networks (CIDR blocks, blank- or comma-separated;
//                       none: from anywhere)
//
// "#" or ";" starts a comment line. Unknown keys are errors, so a typo never
// silently leaves a station open.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <cstdint>
#include <optional>

namespace wexa_server {

// One network block: IPv4 addresses are kept as IPv4-mapped IPv6.
struct NetworkBlock
{
    std::array<uint8_t, 16> address{};
    int prefixBits = 0; // over the 128-bit form
    bool contains(const std::array<uint8_t, 16> &peer) const;
};
// "192.0.2.0/24", "2001:db8::/32", "127.0.0.1" (a host). Nothing on error.
std::optional<NetworkBlock> parseNetworkBlock(const QString &text);
// A peer address as text ("127.0.0.1", "::1", "::ffff:127.0.0.1").
std::optional<std::array<uint8_t, 16>> parsePeerAddress(const QString &text);

struct StationEntry
{
    QString index;            // the station's index, as it sends it in "fname"
    QString wigosId;          // optional WIGOS station identifier
    QString name;             // optional, for the page
    std::optional<double> latitude, longitude, altitude; // optional, degrees / m
    QVector<NetworkBlock> networks; // empty: any peer
    bool acceptsPeer(const std::array<uint8_t, 16> &peer) const;
};

enum class Backend { SQLite, PostgreSQL };

struct DatabaseConfig
{
    Backend backend = Backend::SQLite;
    QString path = QStringLiteral("wexa-server.sqlite");
    QString host;   // PostgreSQL: host name or socket directory
    int port = 5432;
    QString name = QStringLiteral("wexa");
    QString user;
    QString passwordFile; // the password is read from this file, never from the configuration
};

struct ServerConfig
{
    QString listen = QStringLiteral("127.0.0.1");
    int port = 8080;
    QString webRoot;          // the page's files; empty: the built-in default
    QString tileUrl;          // e.g. "https://tiles.example/{z}/{x}/{y}.png"; empty: no tiles
    qint64 maxBodyBytes = 8 * 1024 * 1024;
    int uploadsPerMinute = 240; // per station and upload path
    int maxEventClients = 64;
    int storeThreads = 0;     // database connections for uploads; 0: 1 on SQLite, 4 on PostgreSQL
    DatabaseConfig database;
    QVector<StationEntry> stations;
    // The [wis2] section as written, for the WIS2 module to check.
    struct Key { int line = 0; QString key, value; };
    QVector<Key> wis2Keys;

    const StationEntry *station(const QString &index) const;
};

// Parses the configuration text; false with "line N: reason" in error.
bool parseServerConfig(const QByteArray &text, ServerConfig &config, QString &error);
bool loadServerConfig(const QString &path, ServerConfig &config, QString &error);

} // namespace wexa_server
