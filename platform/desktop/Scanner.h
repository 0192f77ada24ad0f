#pragma once
// Scanning one page through SANE. Every call opens its own SANE session (the device list
// is read from the configuration at that moment) and closes it before returning.
#include <QImage>
#include <QList>
#include <QString>

namespace desktop {

struct ScanDevice
{
    QString name; // the SANE device name ("test:0")
    QString vendor;
    QString model;
    QString type;
};

enum class ScanMode { Lineart, Gray, Color };

struct ScanRequest
{
    QString device; // empty: the first device listed
    ScanMode mode = ScanMode::Color;
    int resolution = 0; // dots per inch; 0 keeps the device's setting
};

// The colour modes of the program's scanner settings: 0 black and white, 1 and 2 grey levels,
// 3 to 5 colours.
ScanMode scanModeOfColourMode(int colourMode);

// The devices SANE lists; empty when there are none or SANE cannot start (`error` says why).
QList<ScanDevice> scanDevices(QString* error = nullptr);

struct ScanResult
{
    QImage image; // null when nothing was scanned
    QString error; // empty on success
    int resolution = 0; // the resolution the device scanned at (dots per inch)
};

// Scans one page: lineart as a one-bit image, grey as 8-bit greyscale, colour as RGB.
ScanResult scanPage(const ScanRequest& request);

} // namespace desktop
