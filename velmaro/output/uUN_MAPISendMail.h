#pragma once
// E-mails for the user's mail program: the temporary folders in which output files wait to
// be attached (one set per user, below the user's runtime or cache folder), the hand-over of
// a message with its attachments, the recipient and attachment lists of the mail component
// and the texts of the mail result codes.
#include <QString>
#include <QStringList>

namespace output {

// the folder that holds this user's temporary output folders (created with mode 0700)
QString TempOrdnerBasis();

// Removes this user's temporary output folders, then creates the first free "RTemp<nnn>"
// (mode 0700) and returns its path without a trailing separator; empty when none could be
// created.
QString CreateTempDir();
// Removes every "RTemp" folder of this user with all it holds, except those another program
// of the user made that still runs (a second Velmaro, whose files may still be waiting for
// the mail program); errors are ignored.
void DeleteTempDir();
// Deletes the files of `ordner` (ending with a separator) whose names match `maske`
// ("*", "*.pdf"), a file that resists once more after making it writable; with `rekursiv`
// every subfolder is emptied and removed too (a link is removed, never followed). Whether
// the last deletion succeeded.
bool DeleteFiles(const QString& ordner, const QString& maske, bool rekursiv);

// the message shown when no mail program takes the message
inline const QString kKeinMailProgramm = QStringLiteral("Es wurde kein E-Mail-Programm gefunden.");

// Hands a message with subject, text, one recipient address and the attachments that exist
// to the mail program. The sender name, `nichtBenutzt` and the recipient name are not
// used. 1 handed over; -1 no mail program or the hand-over failed (with `meldungen` the
// reason is shown).
int SendMailMAPI(const QString& betreff, const QString& text, const QString& absenderName, int nichtBenutzt,
    const QString& empfaengerName, const QString& empfaengerAdresse, const QStringList& anhaenge, bool meldungen);

// Hands a message to the mail program: recipients beginning with "CC:" or "BCC:" (any
// case) go as copies or blind copies without the prefix; attachment i is shown under
// display name i (the file's own name when the list is shorter) and missing files are left
// out. The sender, the switches and the session value have no meaning for the desktop's
// mail programs. Result as the mail codes of MAPIErrorDescription: 0 handed over, 2 the
// hand-over failed, 3 no mail program.
int SendEMailByMAPI(const QString& absenderName, const QString& absenderAdresse, const QString& betreff,
    const QString& text, const QStringList& empfaenger, const QStringList& anhaenge, const QStringList& anhangNamen,
    bool zeigeDialog, bool namenAufloesen, bool neueSitzung, int sitzung);

// the text of a mail result code ("Unknown Error Code: <n>" for codes without one)
QString MAPIErrorDescription(int code);

// A message built up field by field and sent with SendEMailByMAPI.
class TMAPIMail
{
public:
    QStringList Recipients, Attachments, AttachmentNames;
    QString Subject, Body, FromName, FromAddress;
    bool ShowDialog = true;
    bool ResolveNames = false;
    bool NewSession = false;
    int LastError = 0; // the result code of the last Send

    void SetRecipients(const QStringList& l) { Recipients = l; }
    void SetAttachments(const QStringList& l) { Attachments = l; }
    void SetAttachmentNames(const QStringList& l) { AttachmentNames = l; }
    // true when the mail program took the message
    bool Send();
};

} // namespace output
