#include "velmaro/output/uUN_MAPISendMail.h"

#include "platform/desktop/MailHandOver.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace output {

namespace {

const QString kTempPrefix = QStringLiteral("RTemp");
// creating gives up after this many taken numbers
constexpr int kMaxTempOrdner = 9999;

// the mail result codes this hand-over gives
constexpr int kMapiErfolg = 0;
constexpr int kMapiFehler = 2;
constexpr int kMapiAnmeldung = 3;

bool entfernen(const QFileInfo& fi)
{
    if (QFile::remove(fi.absoluteFilePath()))
        return true;
    // read-only files: make them writable and try once more
    QFile::setPermissions(
        fi.absoluteFilePath(), QFile::permissions(fi.absoluteFilePath()) | QFile::WriteOwner | QFile::ReadOwner);
    return QFile::remove(fi.absoluteFilePath());
}

bool eigenerOrdner(const QFileInfo& fi)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(fi.absoluteFilePath()).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::getuid();
}

// a display name as a file name of its own: no folder part, never "." or ".."
QString dateiName(const QString& anzeige)
{
    QString n = anzeige;
    n.replace(QLatin1Char('/'), QLatin1Char('_'));
    n.remove(QChar(0));
    n = n.trimmed();
    return n == QLatin1String(".") || n == QLatin1String("..") ? QString() : n;
}

// the ending of the file beside a temporary folder ("RTemp001.prozess") that names the process
// which made it
const QLatin1String kBesitzerEndung(".prozess");

QString besitzerDatei(const QString& ordner)
{
    return ordner + kBesitzerEndung;
}

// whether another program of this user that still runs made the folder, or claimed its name and
// is about to make it: its files may be waiting for the mail program or being written, so they stay
bool gehoertLaufendemProgramm(const QString& ordner)
{
    QFile f(besitzerDatei(ordner));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const qint64 pid = f.read(32).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0 || pid == ::getpid())
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// a further temporary folder that leaves the others standing
QString weitererTempOrdner()
{
    const QString basis = TempOrdnerBasis();
    if (basis.isEmpty())
        return QString();
    for (int n = 1; n <= kMaxTempOrdner; ++n) {
        const QString pfad
            = basis + QLatin1Char('/') + kTempPrefix + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        // The name is claimed by its owner file before the folder is made, so that another
        // program clearing up in between finds the owner and leaves the new folder alone. A name
        // whose owner file is there belongs to someone else, or to an ended program whose folder
        // the clearing up could not remove.
        const QByteArray besitzer = QFile::encodeName(besitzerDatei(pfad));
        const int fd = ::open(besitzer.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            continue;
        const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid()));
        const bool geschrieben = ::write(fd, pid.constData(), static_cast<size_t>(pid.size())) == pid.size();
        ::close(fd);
        if (geschrieben && ::mkdir(QFile::encodeName(pfad).constData(), 0700) == 0)
            return pfad;
        ::unlink(besitzer.constData());
    }
    return QString();
}

desktop::MailEntwurf entwurf(const QString& betreff, const QString& text)
{
    desktop::MailEntwurf e;
    e.betreff = betreff;
    e.text = text;
    return e;
}

} // namespace

QString TempOrdnerBasis()
{
    QString basis = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (basis.isEmpty())
        basis = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (basis.isEmpty())
        return QString();
    basis += QStringLiteral("/velmaro");
    if (!QDir().mkpath(basis))
        return QString();
    ::chmod(QFile::encodeName(basis).constData(), 0700);
    return basis;
}

void DeleteTempDir()
{
    const QString basis = TempOrdnerBasis();
    if (basis.isEmpty())
        return;
    const QDir d(basis);
    for (const QFileInfo& fi : d.entryInfoList(
             { kTempPrefix + QLatin1Char('*') }, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // only real folders of this user that no other running program of the user made;
        // errors leave what cannot be removed
        if (!fi.fileName().startsWith(kTempPrefix) || !eigenerOrdner(fi)
            || gehoertLaufendemProgramm(fi.absoluteFilePath()))
            continue;
        DeleteFiles(fi.absoluteFilePath() + QLatin1Char('/'), QStringLiteral("*"), true);
        if (QDir().rmdir(fi.absoluteFilePath()))
            QFile::remove(besitzerDatei(fi.absoluteFilePath()));
    }
    // the owner files of names that an ended program claimed and made no folder for
    for (const QFileInfo& fi :
        d.entryInfoList({ kTempPrefix + QLatin1Char('*') + kBesitzerEndung }, QDir::Files | QDir::Hidden)) {
        const QString ordner = fi.absoluteFilePath().chopped(kBesitzerEndung.size());
        if (!QFileInfo::exists(ordner) && !gehoertLaufendemProgramm(ordner))
            QFile::remove(fi.absoluteFilePath());
    }
}

QString CreateTempDir()
{
    try {
        DeleteTempDir();
        return weitererTempOrdner();
    } catch (const std::exception&) {
        return QString();
    }
}

bool DeleteFiles(const QString& ordner, const QString& maske, bool rekursiv)
{
    try {
        bool ergebnis = false;
        const QRegularExpression muster(
            QRegularExpression::wildcardToRegularExpression(maske), QRegularExpression::CaseInsensitiveOption);
        const QDir d(ordner);
        for (const QFileInfo& fi :
            d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (fi.isSymLink() || !fi.isDir()) {
                if (muster.match(fi.fileName()).hasMatch())
                    ergebnis = entfernen(fi);
            } else if (rekursiv) {
                DeleteFiles(fi.absoluteFilePath() + QLatin1Char('/'), maske, true);
                QDir().rmdir(fi.absoluteFilePath());
            }
        }
        return ergebnis;
    } catch (const std::exception&) {
        return false;
    }
}

int SendMailMAPI(const QString& betreff, const QString& text, const QString& /*absenderName*/, int /*nichtBenutzt*/,
    const QString& /*empfaengerName*/, const QString& empfaengerAdresse, const QStringList& anhaenge, bool meldungen)
{
    ui::WaitCursor sanduhr;
    try {
        desktop::MailEntwurf e = entwurf(betreff, text);
        if (!empfaengerAdresse.trimmed().isEmpty())
            e.an << empfaengerAdresse.trimmed();
        // attachments whose files are gone are left out
        for (const QString& pfad : anhaenge)
            if (QFileInfo(pfad).isFile())
                e.anhaenge << pfad;
        const desktop::MailErgebnis r = desktop::mailUebergeben(e);
        if (r.status == desktop::MailStatus::Uebergeben)
            return 1;
        if (meldungen) {
            if (r.status == desktop::MailStatus::KeinProgramm)
                ui::showMessage({ ui::Icon::Information, QStringLiteral("Email..."), kKeinMailProgramm, ui::Ok });
            else
                throw std::runtime_error(r.fehler.toStdString());
        }
        return -1;
    } catch (const std::exception& ex) {
        if (meldungen)
            ui::showMessage({ ui::Icon::Error, QStringLiteral("Email-Fehler..."),
                QStringLiteral("Es ist ein Fehler beim Versand der Email aufgetreten.\r\n(uUN_MAPISendMail."
                               "IntSendMailMAPIExt Exception: ")
                    + QString::fromStdString(ex.what()) + QLatin1Char(')'),
                ui::Ok });
        return -1;
    }
}

int SendEMailByMAPI(const QString& /*absenderName*/, const QString& /*absenderAdresse*/, const QString& betreff,
    const QString& text, const QStringList& empfaenger, const QStringList& anhaenge, const QStringList& anhangNamen,
    bool /*zeigeDialog*/, bool /*namenAufloesen*/, bool /*neueSitzung*/, int /*sitzung*/)
{
    desktop::MailEntwurf e = entwurf(betreff, text);
    for (const QString& r : empfaenger) {
        if (r.startsWith(QLatin1String("CC:"), Qt::CaseInsensitive))
            e.kopie << r.mid(3);
        else if (r.startsWith(QLatin1String("BCC:"), Qt::CaseInsensitive))
            e.blindkopie << r.mid(4);
        else
            e.an << r;
    }
    // a display name travels as the file name of a copy in a temporary folder of its own
    QString kopien;
    for (int i = 0; i < anhaenge.size(); ++i) {
        const QFileInfo fi(anhaenge[i]);
        if (!fi.isFile())
            continue;
        const QString name = i < anhangNamen.size() ? dateiName(anhangNamen[i]) : QString();
        if (name.isEmpty() || name == fi.fileName()) {
            e.anhaenge << fi.absoluteFilePath();
            continue;
        }
        // two attachments shown under one name need a folder each
        if (kopien.isEmpty() || QFileInfo::exists(kopien + QLatin1Char('/') + name))
            kopien = weitererTempOrdner();
        const QString kopie = kopien + QLatin1Char('/') + name;
        if (kopien.isEmpty() || !QFile::copy(fi.absoluteFilePath(), kopie))
            return kMapiFehler;
        e.anhaenge << kopie;
    }
    switch (desktop::mailUebergeben(e).status) {
    case desktop::MailStatus::Uebergeben:
        return kMapiErfolg;
    case desktop::MailStatus::KeinProgramm:
        return kMapiAnmeldung;
    case desktop::MailStatus::Fehlgeschlagen:
        break;
    }
    return kMapiFehler;
}

QString MAPIErrorDescription(int code)
{
    static const char* const texte[] = { nullptr, "User cancelled request", "General MAPI failure", "Logon failure",
        "Disk full", "Insufficient memory", "Access denied", nullptr, "Too many sessions", "Too many files open",
        "Too many recipients", "Attachment not found", "Failed to open attachment", "Failed to write attachment",
        "Unknown recipient", "Invalid recipient type", "No messages", "Invalid message", "Text too large.",
        "Invalid session", "Type not supported", "Ambiguous recipient", "Message in use", "Network failure",
        "Invalid edit fields", "Invalid recipients", "Not supported" };
    if (code > 0 && code < static_cast<int>(std::size(texte)) && texte[code])
        return QString::fromLatin1(texte[code]);
    return QStringLiteral("Unknown Error Code: %1").arg(code);
}

bool TMAPIMail::Send()
{
    LastError = SendEMailByMAPI(FromName, FromAddress, Subject, Body, Recipients, Attachments, AttachmentNames,
        ShowDialog, ResolveNames, NewSession, 0);
    return LastError == 0;
}

} // namespace output
