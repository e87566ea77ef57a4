#pragma once

// The data server's WIS2 addresses (cpp-httplib):
//
//   GET, HEAD /wis2/data/{file}   the BUFR of one version of a sounding,
//                                 read-only ("405" for any other method);
//                                 "410 Gone" once deleted, "404" unknown.
//   POST /wis2/admin/delete       body "data_id=…": withdraws a sounding and
//                                 publishes its deletion; needs
//                                 "Authorization: Bearer {token}" with the
//                                 token of admin_token_file (no token
//                                 configured: always refused).

#include "wis2_module.h"

namespace httplib { class Server; }

namespace wexa_server::wis2 {

// The file names the data addresses serve: nothing but letters, digits,
// ".", "_" and "-" (no path), at most 200 characters.
bool isDataFileName(const QString &name);

// Constant-time comparison, so that a wrong token tells nothing of the right one.
bool sameSecret(const QByteArray &a, const QByteArray &b);

void registerWis2Routes(httplib::Server &server, StoreWorker &worker, Wis2Service &service);

} // namespace wexa_server::wis2
