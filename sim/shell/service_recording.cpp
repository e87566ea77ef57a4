#include "service_recording.h"

#include <cstdio>

bool ServiceRecording::open(const QString &path, QString *error)
{
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = QStringLiteral("recording %1: %2").arg(path, file_.errorString());
        return false;
    }
    file_.write(kHeader);
    clock_.start();
    return true;
}

void ServiceRecording::note(const char *channel, const char *data, qint64 size)
{
    if (!file_.isOpen() || size < 0)
        return;
    char head[96];
    const int n = std::snprintf(head, sizeof head, "%lld %s %lld\n", static_cast<long long>(clock_.elapsed()),
                                channel, static_cast<long long>(size));
    if (n <= 0 || n >= static_cast<int>(sizeof head))
        return;
    file_.write(head, n);
    file_.write(data, size);
    file_.write("\n", 1);
}

void ServiceRecording::close()
{
    if (file_.isOpen())
        file_.close();
}
