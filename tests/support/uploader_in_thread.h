#pragma once

#include "flight/request_manager.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

// The uploader in its own thread, as the main window runs it, with its
// outcome collected on this (the GUI) thread. `outcomeOnMyThread` stays true
// while every outcome arrives on the thread of this object.
class UploaderInThread : public QObject
{
public:
    RequestManager *uploader = new RequestManager;
    QThread *thread = new QThread;
    QStringList failures;
    int successes = 0;
    bool outcomeOnMyThread = true;

    UploaderInThread()
    {
        uploader->moveToThread(thread);
        connect(uploader, &RequestManager::uploadFailed, this, [this](const QString &reason) {
            outcomeOnMyThread = outcomeOnMyThread && QThread::currentThread() == QObject::thread();
            failures << reason;
        });
        connect(uploader, &RequestManager::uploadSucceeded, this, [this] {
            outcomeOnMyThread = outcomeOnMyThread && QThread::currentThread() == QObject::thread();
            ++successes;
        });
        thread->start();
    }
    ~UploaderInThread() override { stopUploader(uploader, thread); }
};
