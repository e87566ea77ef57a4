#pragma once

// Our own check of a WIS2 notification message against the requirements of
// the WIS2 Notification Message standard (Manual on WIS, Volume II,
// WMO-No. 1060, appendix E; requirement class http://wis.wmo.int/spec/wnm/1/req/core).
// Each finding names the clause it breaks ("/req/core/links E: ...").
// The server checks every message with it before it is queued, and the
// tests check every message a subscriber receives.

#include <QByteArray>
#include <QStringList>

namespace wexa_server::wis2 {

// Empty when the message meets every requirement checked. Beyond the
// requirements it holds our messages to two of the recommendations the
// issue asks for: the integrity (/rec/core/integrity A) and the link's
// length and media type (/rec/core/links B).
QStringList checkNotificationMessage(const QByteArray &json);

// RFC 3339 date and time in UTC ("Z"), with a valid calendar date.
bool isRfc3339Utc(const QString &text);

} // namespace wexa_server::wis2
