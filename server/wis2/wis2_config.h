#pragma once

// The [wis2] section of the server's configuration:
//
//   [wis2]
//   centre_id     = ru-example-centre         (WIS2 Topic Hierarchy centre-id)
//   metadata_id   = urn:wmo:md:ru-example-centre:upper-air
//   data_url      = https://data.example.org  (where the server's /wis2/data/ is reached)
//   broker_host   = 127.0.0.1
//   broker_port   = 8883
//   client_id     = wexa-ru-example-centre    (fixed: the broker keeps its session)
//   user          = wexa
//   password_file = /etc/wexa-server/broker-password
//   ca_file       = /etc/ssl/certs/broker-ca.pem   (TLS when set)
//   cert_file, key_file                        (a client certificate, optional)
//   admin_token_file = /etc/wexa-server/admin-token (for the deletion endpoint)
//
// No secret is written in the configuration itself: the password and the
// token are read from files only the server's user can read.

#include "wis2_notification.h"

#include <QString>

namespace wexa_server::wis2 {

struct BrokerConfig
{
    QString host;
    int port = 1883;
    QString clientId;
    QString user;
    QString passwordFile;
    QString caFile, certFile, keyFile;
    int keepaliveSeconds = 30;
    int window = 64;           // notifications handed to the broker and not yet acknowledged
};

struct Wis2Config
{
    bool enabled = false;      // true once [wis2] names a centre
    Dataset dataset;
    BrokerConfig broker;
    QString adminTokenFile;
};

// One key of [wis2]; false with the reason in error.
bool parseWis2Key(const QString &key, const QString &value, Wis2Config &config, QString &error);
// After the section: whatever is missing or does not fit together.
bool checkWis2Config(Wis2Config &config, QString &error);

// The first line of a secret file, without its line end; empty when it
// cannot be read.
QByteArray readSecretFile(const QString &path, QString *error);

} // namespace wexa_server::wis2
