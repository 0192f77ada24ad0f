#pragma once
// A Firebird server of a test's own on a loopback address of its own, started and stopped by
// the test (scripts/fb-server.sh) beside the shared test server, for what a program meets when
// its server goes away and comes back. It needs the shared server's account (serverConfig()).
#include "testing/TempDir.h"

#include <QString>
#include <QtGlobal>

namespace testing_support {

class OwnServer
{
public:
    // a server on `address` (127.x.y.z) and the program's port 5143; not yet started
    explicit OwnServer(const QString& address);
    // stops the server when it runs
    ~OwnServer();
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    // starts the server and waits until its port answers; false with the script's words in output()
    bool start();
    // stops the server (its process ends); false with the script's words in output()
    bool stop();
    // the server text of a connection: "127.x.y.z/5143"
    QString server() const;
    const QString& address() const { return address_; }
    const QString& output() const { return output_; }
    // a folder the server may write a database into
    const TempDir& folder() const { return folder_; }

private:
    bool run(const char* command);

    QString address_;
    TempDir folder_;
    QString output_;
    bool running_ = false;
};

} // namespace testing_support
