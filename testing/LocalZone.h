#pragma once
// The local time zone of a test: set for the cases that need a given zone, and put back as it
// was (set or unset) when the test ends, so the cases after it run in the machine's zone.
#include <QByteArray>
#include <ctime>

namespace testing_support {

class LocalZone
{
public:
    LocalZone()
        : had_(qEnvironmentVariableIsSet("TZ"))
        , before_(qgetenv("TZ"))
    {
    }
    ~LocalZone()
    {
        if (had_)
            qputenv("TZ", before_);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

    // the C library and Qt read the local time of `zone` (an IANA name) from now on
    void set(const char* zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

private:
    bool had_;
    QByteArray before_;
};

} // namespace testing_support
