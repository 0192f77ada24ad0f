// Signs an update control file for the release process:
//   velmaro-update-sign <secret-key-file> <Update.INF>          writes <Update.INF>.sig
//   velmaro-update-sign --keygen <secret-key-file> <public-key-file>
//   velmaro-update-sign --entry <package>                       prints "size=" and "sha256="
// The secret key file holds 64 raw bytes (or a 32-byte seed); it is read, never written by
// the signing run. The public key file holds 32 raw bytes and is shipped with the program.
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/FileReplace.h"
#include "platform/update/Steuerdatei.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

bool lesen(const QString& pfad, QByteArray& inhalt)
{
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    inhalt = f.readAll();
    return true;
}

bool schreiben(const QString& pfad, const QByteArray& inhalt, bool geheim)
{
    // a secret key is its owner's alone from the first byte on
    if (geheim) {
        return rtl::ReplaceFile(QFile::encodeName(pfad).toStdString(),
                   std::string_view(inhalt.constData(), size_t(inhalt.size())), 0600)
            == 0;
    }
    return rtl::replaceFileContent(pfad, inhalt);
}

int fehler(const char* text)
{
    std::fprintf(stderr, "velmaro-update-sign: %s\n", text);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments().mid(1);
    if (a.size() == 3 && a[0] == QLatin1String("--keygen")) {
        QByteArray pk, sk;
        update::schluesselpaarErzeugen(pk, sk);
        if (!schreiben(a[1], sk, true) || !schreiben(a[2], pk, false))
            return fehler("cannot write the key files");
        return 0;
    }
    if (a.size() == 2 && a[0] == QLatin1String("--entry")) {
        QByteArray paket;
        if (!lesen(a[1], paket))
            return fehler("cannot read the package");
        std::printf(
            "size=%lld\nsha256=%s\n", static_cast<long long>(paket.size()), update::sha256Hex(paket).constData());
        return 0;
    }
    if (a.size() != 2) {
        std::fprintf(stderr,
            "usage: velmaro-update-sign <secret-key-file> <Update.INF>\n"
            "       velmaro-update-sign --keygen <secret-key-file> <public-key-file>\n"
            "       velmaro-update-sign --entry <package>\n");
        return 2;
    }
    QByteArray schluessel, text;
    if (!lesen(a[0], schluessel))
        return fehler("cannot read the key file");
    if (!lesen(a[1], text))
        return fehler("cannot read the control file");
    const QByteArray sig = update::signieren(text, schluessel);
    std::fill(schluessel.begin(), schluessel.end(), '\0');
    if (sig.isEmpty())
        return fehler("the key file holds no Ed25519 secret key");
    if (!schreiben(a[1] + QStringLiteral(".sig"), sig, false))
        return fehler("cannot write the signature");
    return 0;
}
