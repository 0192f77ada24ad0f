#pragma once
// A Firebird server of a test's own, started and stopped by the test beside the shared test
// server, for what a program meets when its server goes away and comes back. It listens on a
// loopback address of its own (127.0.x.y, one on which nothing listens yet) and the program's
// port 5143, and runs from a root folder of its own in a temporary folder: links to the
// installed server's files, the settings with that address and port, a copy of the installed
// security database (so the accounts are the shared server's ones, and no other server holds
// the file open) and a lock folder of its own.
#include "testing/TempDir.h"

#include <QString>

#include <memory>

class QProcess;

namespace testing_support {

class OwnServer
{
public:
    // a server on a free loopback address; not yet started
    OwnServer();
    // stops the server when it runs
    ~OwnServer();
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    // starts the server and waits until its port answers; false with the reason in output()
    bool start();
    // stops the server and waits until its process has ended; false with the reason in output()
    bool stop();
    bool running() const;
    // the server text of a connection: "127.x.y.z/5143"
    QString server() const;
    const QString& address() const { return address_; }
    const QString& output() const { return output_; }
    // a folder the server may write a database into
    const TempDir& folder() const { return folder_; }

private:
    bool setUp();
    bool portAnswers() const;
    QString log() const;

    TempDir folder_;
    QString address_;
    QString output_;
    bool setUp_ = false;
    std::unique_ptr<QProcess> process_;
};

} // namespace testing_support
