/*
 * Lists scanners and scans a page through the SANE C API. scanPage opens a Session and then a
 * Device, sets mode, bit depth and resolution in that order, and collects frames into one QImage
 * until the device reports the last one. The option helpers return an empty string for success and
 * a message otherwise, which ends the scan. Nothing survives between calls: the two guard objects
 * release the device and then SANE on every return path.
 */
#include "platform/desktop/Scanner.h"

#include <QByteArray>
#include <QColor>
#include <cstring>
#include <sane/sane.h>
#include <sane/saneopts.h>

namespace desktop {

namespace {

QString statusText(SANE_Status s)
{
    return QString::fromLocal8Bit(sane_strstatus(s));
}

// One SANE session: initialised when made, ended when it goes.
class Session
{
public:
    // No version is requested and no authorisation callback is given, so a device that asks for a
    // password gets none from here.
    Session() { status_ = sane_init(nullptr, nullptr); }
    ~Session()
    {
        // Only a successful sane_init is paired with sane_exit.
        if (status_ == SANE_STATUS_GOOD)
            sane_exit();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    SANE_Status status() const { return status_; }

private:
    SANE_Status status_;
};

// An open device, closed (and its scan cancelled) when it goes.
class Device
{
public:
    explicit Device(const QByteArray& name) { status_ = sane_open(name.constData(), &handle_); }
    ~Device()
    {
        // The handle is valid only if the open succeeded. Cancelling first ends a scan that an
        // early return left half read, and it does no harm when none is running.
        if (status_ == SANE_STATUS_GOOD) {
            sane_cancel(handle_);
            sane_close(handle_);
        }
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    SANE_Status status() const { return status_; }
    SANE_Handle handle() const { return handle_; }

private:
    SANE_Handle handle_ = nullptr;
    SANE_Status status_;
};

// Finds an option by name, since option numbers differ between devices. Inactive and read-only
// options are treated as absent, so callers see -1 for them. The descriptor belongs to SANE and
// must not be used once the device is closed.
int findOption(SANE_Handle h, const char* name, const SANE_Option_Descriptor** out)
{
    // Option 0 holds the number of options, itself included, which is why the search starts at 1.
    SANE_Int count = 0;
    if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (d && d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap)
            && SANE_OPTION_IS_SETTABLE(d->cap)) {
            *out = d;
            return i;
        }
    }
    return -1;
}

// Sets the scan mode to the first value of the device's list that names it.
QString setMode(SANE_Handle h, ScanMode mode)
{
    const SANE_Option_Descriptor* d = nullptr;
    const int i = findOption(h, SANE_NAME_SCAN_MODE, &d);
    if (i < 0 || d->type != SANE_TYPE_STRING)
        return {}; // a device without modes scans as it can
    // a device without a lineart mode scans it as one-bit grey
    const QStringList wanted = mode == ScanMode::Lineart
        ? QStringList { "Lineart", "Binary", "Halftone", "Gray", "Grey" }
        : mode == ScanMode::Gray ? QStringList { "Gray", "Grey" }
                                 : QStringList { "Color", "Colour" };
    QByteArray value;
    // The outer loop runs over the wanted names, so their order decides and not the device's. For
    // Lineart, a device listing "Color" and "Gray" fails on the first three names and ends with
    // "Gray".
    if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
        for (const QString& w : wanted) {
            for (const SANE_String_Const* s = d->constraint.string_list; *s && value.isEmpty(); ++s)
                if (QString::fromLatin1(*s).compare(w, Qt::CaseInsensitive) == 0)
                    value = *s;
            if (!value.isEmpty())
                break;
        }
    // A text option without a list of values also ends here, as there is nothing to choose from.
    if (value.isEmpty())
        return QStringLiteral("the scanner offers no mode \"%1\"").arg(wanted.front());
    // SANE expects a buffer of the option's full size and may write to it. "Gray" with a size of
    // 32 is padded with zeros to 32 bytes; the minimum of length plus one keeps the terminator.
    value.resize(std::max<qsizetype>(value.size() + 1, d->size), '\0');
    const SANE_Status s = sane_control_option(h, i, SANE_ACTION_SET_VALUE, value.data(), nullptr);
    return s == SANE_STATUS_GOOD ? QString() : statusText(s);
}

// A missing option counts as success, and the device then keeps its own setting.
QString setInt(SANE_Handle h, const char* name, int value)
{
    const SANE_Option_Descriptor* d = nullptr;
    const int i = findOption(h, name, &d);
    if (i < 0)
        return {};
    // Fixed-point options carry 16 fractional bits, so 300 is sent as 300 * 65536 = 19660800.
    SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_FIX(value) : value;
    const SANE_Status s = sane_control_option(h, i, SANE_ACTION_SET_VALUE, &w, nullptr);
    return s == SANE_STATUS_GOOD ? QString() : statusText(s);
}

// Reads an option even if it cannot be set, unlike findOption, so a fixed resolution is still
// reported. Gives 0 when the option is missing or unreadable.
int getInt(SANE_Handle h, const char* name)
{
    const SANE_Option_Descriptor* d = nullptr;
    SANE_Int count = 0;
    sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr);
    for (SANE_Int i = 1; i < count; ++i) {
        d = sane_get_option_descriptor(h, i);
        // Only single-word options fit into the one word read below; an array option is passed
        // over.
        if (d && d->name && std::strcmp(d->name, name) == 0 && d->size == sizeof(SANE_Word)) {
            SANE_Word w = 0;
            if (sane_control_option(h, i, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
                return 0;
            // Adding 0.5 before the cut rounds to the nearest whole number: 299.99 becomes 300.
            return d->type == SANE_TYPE_FIXED ? int(SANE_UNFIX(w) + 0.5) : w;
        }
    }
    return 0;
}

// Reads one frame until its end.
SANE_Status readFrame(SANE_Handle h, QByteArray& data)
{
    char buffer[32768];
    for (;;) {
        SANE_Int got = 0;
        const SANE_Status s = sane_read(h, reinterpret_cast<SANE_Byte*>(buffer), sizeof buffer, &got);
        if (s == SANE_STATUS_EOF)
            return SANE_STATUS_GOOD;
        if (s != SANE_STATUS_GOOD)
            return s;
        data.append(buffer, got);
    }
}

} // namespace

// Values outside the known range are accepted too: negative ones give Lineart, those above 5 give
// Color.
ScanMode scanModeOfColourMode(int colourMode)
{
    if (colourMode <= 0)
        return ScanMode::Lineart;
    return colourMode <= 2 ? ScanMode::Gray : ScanMode::Color;
}

QList<ScanDevice> scanDevices(QString* error)
{
    QList<ScanDevice> out;
    Session session;
    if (session.status() != SANE_STATUS_GOOD) {
        if (error)
            *error = statusText(session.status());
        return out;
    }
    const SANE_Device** list = nullptr;
    // SANE_TRUE restricts the list to devices attached to this machine. The list is SANE's own
    // memory, so its texts are copied into QStrings before the session ends.
    const SANE_Status s = sane_get_devices(&list, SANE_TRUE);
    if (s != SANE_STATUS_GOOD) {
        if (error)
            *error = statusText(s);
        return out;
    }
    for (const SANE_Device** d = list; d && *d; ++d)
        out.append({ QString::fromLocal8Bit((*d)->name), QString::fromLocal8Bit((*d)->vendor),
            QString::fromLocal8Bit((*d)->model), QString::fromLocal8Bit((*d)->type) });
    return out;
}

ScanResult scanPage(const ScanRequest& request)
{
    ScanResult r;
    // Must be declared before the Device below: destruction runs in reverse, and the device has to
    // be closed before sane_exit.
    Session session;
    if (session.status() != SANE_STATUS_GOOD) {
        r.error = statusText(session.status());
        return r;
    }
    QByteArray name = request.device.toLocal8Bit();
    if (name.isEmpty()) {
        const SANE_Device** list = nullptr;
        if (sane_get_devices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list || !list[0]) {
            r.error = QStringLiteral("no scanner found");
            return r;
        }
        name = list[0]->name;
    }
    Device device(name);
    if (device.status() != SANE_STATUS_GOOD) {
        r.error = statusText(device.status());
        return r;
    }
    SANE_Handle h = device.handle();
    // The mode comes first because a change of mode can switch other options on or off; setInt
    // looks its option up afresh afterwards.
    if (QString e = setMode(h, request.mode); !e.isEmpty()) {
        r.error = e;
        return r;
    }
    // lineart is one bit per pixel, grey and colour eight bits per sample
    if (QString e = setInt(h, SANE_NAME_BIT_DEPTH, request.mode == ScanMode::Lineart ? 1 : 8); !e.isEmpty()) {
        r.error = e;
        return r;
    }
    if (request.resolution > 0)
        if (QString e = setInt(h, SANE_NAME_SCAN_RESOLUTION, request.resolution); !e.isEmpty()) {
            r.error = e;
            return r;
        }
    // Read back instead of copied from the request, because a device may round to a value it
    // supports and a request of 0 sets nothing.
    r.resolution = getInt(h, SANE_NAME_SCAN_RESOLUTION);

    // frames until the last one: one grey or RGB frame, or three single-colour frames
    QImage image;
    for (;;) {
        // Each frame needs its own sane_start, and its parameters are reliable only after that.
        SANE_Status s = sane_start(h);
        SANE_Parameters p {};
        if (s == SANE_STATUS_GOOD)
            s = sane_get_parameters(h, &p);
        QByteArray data;
        if (s == SANE_STATUS_GOOD)
            s = readFrame(h, data);
        if (s != SANE_STATUS_GOOD) {
            r.error = statusText(s);
            return r;
        }
        if (p.bytes_per_line <= 0 || p.pixels_per_line <= 0 || (p.depth != 1 && p.depth != 8)) {
            r.error = QStringLiteral("unsupported image format of the scanner (depth %1)").arg(p.depth);
            return r;
        }
        // The height comes from the bytes received, since a device may not know it beforehand.
        // With 100 bytes per line, 25050 bytes give 250 lines and the incomplete last one is
        // dropped.
        const int lines = int(data.size() / p.bytes_per_line);
        const int width = p.pixels_per_line;
        if (lines <= 0) {
            r.error = QStringLiteral("the scanner delivered no image");
            return r;
        }
        const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
        if (p.format == SANE_FRAME_GRAY && p.depth == 1) {
            image = QImage(width, lines, QImage::Format_Mono);
            // a set bit is black
            image.setColorTable({ qRgb(255, 255, 255), qRgb(0, 0, 0) });
            // Copied line by line because QImage pads its lines to four bytes while SANE uses
            // bytes_per_line. A width of 10 pixels takes (10 + 7) / 8 = 2 bytes.
            for (int y = 0; y < lines; ++y)
                std::memcpy(image.scanLine(y), bytes + qsizetype(y) * p.bytes_per_line, (width + 7) / 8);
        } else if (p.format == SANE_FRAME_GRAY) {
            image = QImage(width, lines, QImage::Format_Grayscale8);
            for (int y = 0; y < lines; ++y)
                std::memcpy(image.scanLine(y), bytes + qsizetype(y) * p.bytes_per_line, width);
        } else if (p.format == SANE_FRAME_RGB && p.depth == 8) {
            image = QImage(width, lines, QImage::Format_RGB888);
            for (int y = 0; y < lines; ++y)
                std::memcpy(image.scanLine(y), bytes + qsizetype(y) * p.bytes_per_line, qsizetype(width) * 3);
        } else if ((p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN || p.format == SANE_FRAME_BLUE)
            && p.depth == 8) {
            // The first colour frame creates the image and the following ones of equal size fill
            // in their own channel. A frame of another size starts a new image.
            if (image.isNull() || image.format() != QImage::Format_RGB888 || image.width() != width
                || image.height() != lines) {
                image = QImage(width, lines, QImage::Format_RGB888);
                image.fill(Qt::black);
            }
            // The channel is the byte offset within a pixel: green of pixel 2 goes to byte 2 * 3 +
            // 1 = 7.
            const int channel = p.format == SANE_FRAME_RED ? 0 : p.format == SANE_FRAME_GREEN ? 1 : 2;
            for (int y = 0; y < lines; ++y) {
                uchar* line = image.scanLine(y);
                for (int x = 0; x < width; ++x)
                    line[x * 3 + channel] = bytes[qsizetype(y) * p.bytes_per_line + x];
            }
        } else {
            r.error = QStringLiteral("unsupported image format of the scanner");
            return r;
        }
        if (p.last_frame)
            break;
    }
    // Assigned only after the last frame, so a scan that fails midway returns an error and a null
    // image.
    r.image = image;
    return r;
}

} // namespace desktop
