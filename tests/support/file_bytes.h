#pragma once

// Whole files as bytes: a fixture written, or what a program wrote read back.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtTest>

// The bytes of the file at `path`; empty when it cannot be read.
inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes `bytes` the whole content of the file at `path`; a test failure
// when the file cannot be opened or takes less than all of them.
inline void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}
