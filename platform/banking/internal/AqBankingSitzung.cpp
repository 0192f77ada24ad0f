/*
 * Connects AqBanking's C callbacks to the one engine whose call is running. The constructor
 * installs a Gwenhywfar GUI with the callbacks above it and points the file-wide `laufend` at the
 * engine; `oeffnen` then opens AqBanking, and `providerControl` can run commands on the opened
 * handle. PIN and TAN prompts go to the engine, message boxes and visible inputs to the ui
 * functions, progress texts to the engine's log. The destructor closes AqBanking and puts back the
 * former GUI and engine, so nested sessions must end in reverse order of their creation.
 */
#include "platform/banking/internal/AqBankingSitzung.h"

#include "platform/banking/AqBankingEngine.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/StdDialogs.h"

#include <QDir>
#include <QFile>
#include <gwenhywfar/cgui.h>
#include <gwenhywfar/gui_be.h>
#include <gwenhywfar/logger.h>

#include <cstring>
#include <vector>

namespace banking::intern {

namespace {

// the engine whose call is running (one at a time, on the user-interface thread)
AqBankingEngine* laufend = nullptr;

// Gwenhywfar's texts may carry an HTML part between <html> and </html>; the plain part
// stands before it.
QString klartext(const char* s)
{
    QString t = fromC(s);
    // Without an HTML part indexOf gives -1 and the whole text stays; a text that starts with the
    // tag comes out empty.
    const auto html = t.indexOf(QLatin1String("<html>"));
    if (html >= 0)
        t = t.left(html);
    return t.trimmed();
}

// ---- Gwenhywfar's GUI callbacks

int GWENHYWFAR_CB getPassword(GWEN_GUI*, uint32_t flags, const char* token, const char* title, const char* text,
    char* buffer, int minLen, int maxLen, GWEN_GUI_PASSWORD_METHOD, GWEN_DB_NODE*, uint32_t)
{
    // Without a running engine nobody can answer, and with maxLen 0 not even the closing zero byte
    // fits, so the prompt counts as cancelled.
    if (!laufend || maxLen <= 0)
        return GWEN_ERROR_USER_ABORTED;
    PinAnfrage a { klartext(title), klartext(text), (flags & GWEN_GUI_INPUT_FLAGS_TAN) != 0, minLen, maxLen };
    // the PIN of a FinTS user comes with the token "PIN_<bank code>_<user id>": asked in German;
    // a TAN prompt keeps the bank's text, which carries the challenge
    const QStringList teile = fromC(token).split(QLatin1Char('_'));
    // The user id may itself contain underscores, so everything from the third part on is joined
    // again: "PIN_12345678_a_b" gives the bank code 12345678 and the user id "a_b".
    if (!a.tan && teile.size() >= 3 && teile[0] == QLatin1String("PIN")) {
        a.titel = QStringLiteral("PIN-Eingabe");
        a.text = QStringLiteral("Bitte die PIN für die Benutzerkennung %1 bei der Bank %2 eingeben:")
                     .arg(teile.mid(2).join(QLatin1Char('_')), teile[1]);
    }
    const auto pin = laufend->askPin(a);
    if (!pin)
        return GWEN_ERROR_USER_ABORTED;
    const QByteArray bytes = pin->toUtf8();
    // Lengths count UTF-8 bytes, not characters, and one byte is kept for the closing zero: with
    // maxLen 5 at most 4 bytes pass, and an umlaut uses two of them.
    if (bytes.size() >= maxLen || bytes.size() < minLen)
        return GWEN_ERROR_INVALID;
    std::memcpy(buffer, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    buffer[bytes.size()] = 0;
    return 0;
}

int GWENHYWFAR_CB setPasswordStatus(GWEN_GUI*, const char*, const char*, GWEN_GUI_PASSWORD_STATUS, uint32_t)
{
    return 0; // PINs are never kept by the engine
}

int GWENHYWFAR_CB messageBox(GWEN_GUI*, uint32_t flags, const char* title, const char* text, const char*,
    const char* b2, const char* b3, uint32_t)
{
    ui::MessageRequest r;
    const uint32_t typ = flags & GWEN_GUI_MSG_FLAGS_TYPE_MASK;
    r.icon = typ == GWEN_GUI_MSG_FLAGS_TYPE_ERROR ? ui::Icon::Error
        : typ == GWEN_GUI_MSG_FLAGS_TYPE_WARN     ? ui::Icon::Warning
                                                  : ui::Icon::Information;
    r.caption = klartext(title);
    // The texts of the buttons are not shown; whether b2 and b3 are filled decides which of the
    // program's own buttons appear.
    r.text = klartext(text);
    // button 1 answers yes or OK, button 2 no, button 3 cancel
    const bool frage = b2 && *b2;
    r.buttons = frage ? (b3 && *b3 ? ui::buttons(ui::Yes, ui::No, ui::Cancel) : ui::buttons(ui::Yes, ui::No))
                      : ui::buttons(ui::Ok);
    // Logged before the box opens, so the log has the text whatever the user answers.
    if (laufend)
        laufend->log(r.text);
    // Gwenhywfar expects the number of the button, counted from 1. OK and Yes both fall under the
    // default, as either stands for button 1.
    switch (ui::showMessage(r)) {
    case ui::No:
        return 2;
    case ui::Cancel:
        return 3;
    default:
        return 1;
    }
}

int GWENHYWFAR_CB inputBox(
    GWEN_GUI*, uint32_t flags, const char* title, const char* text, char* buffer, int minLen, int maxLen, uint32_t)
{
    // A missing SHOW flag means that the typed text must not be visible.
    if ((flags & GWEN_GUI_INPUT_FLAGS_SHOW) == 0 && laufend) {
        // a hidden input is a secret: the PIN source answers it
        PinAnfrage a { klartext(title), klartext(text), (flags & GWEN_GUI_INPUT_FLAGS_TAN) != 0, minLen, maxLen };
        const auto v = laufend->askPin(a);
        if (!v)
            return GWEN_ERROR_USER_ABORTED;
        const QByteArray bytes = v->toUtf8();
        if (bytes.size() >= maxLen)
            return GWEN_ERROR_INVALID;
        std::memcpy(buffer, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        buffer[bytes.size()] = 0;
        return 0;
    }
    bool ok = false;
    // The buffer is read before it is written: its present text goes into the box, so it must hold
    // a zero-terminated string on entry. `ok` tells a cancelled box from an empty text that was
    // confirmed.
    const QByteArray bytes = ui::inputBox(klartext(title), klartext(text), fromC(buffer), &ok).toUtf8();
    if (!ok)
        return GWEN_ERROR_USER_ABORTED;
    if (bytes.size() >= maxLen || bytes.size() < minLen)
        return GWEN_ERROR_INVALID;
    std::memcpy(buffer, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    buffer[bytes.size()] = 0;
    return 0;
}

uint32_t GWENHYWFAR_CB showBox(GWEN_GUI*, uint32_t, const char*, const char* text, uint32_t)
{
    if (laufend)
        laufend->log(klartext(text));
    // The id is a constant because no box is really opened; hideBox has nothing to look up or
    // close.
    return 1;
}

void GWENHYWFAR_CB hideBox(GWEN_GUI*, uint32_t) { }

uint32_t GWENHYWFAR_CB progressStart(GWEN_GUI*, uint32_t, const char* title, const char*, uint64_t, uint32_t)
{
    if (laufend)
        laufend->log(klartext(title));
    return 1;
}

int GWENHYWFAR_CB progressAdvance(GWEN_GUI*, uint32_t, uint64_t)
{
    // 0 lets the running job go on; progress is not displayed, and no abort is requested from
    // here.
    return 0;
}

int GWENHYWFAR_CB progressLog(GWEN_GUI*, uint32_t, GWEN_LOGGER_LEVEL, const char* text)
{
    if (laufend)
        laufend->log(klartext(text));
    return 0;
}

int GWENHYWFAR_CB progressEnd(GWEN_GUI*, uint32_t)
{
    return 0;
}

} // namespace

Sitzung::Sitzung(AqBankingEngine& engine)
{
    gui_ = GWEN_Gui_CGui_new();
    GWEN_Gui_AddFlags(gui_, GWEN_GUI_FLAGS_NONINTERACTIVE);
    // The callbacks set here replace those of the console GUI; the ones left unset keep its
    // behaviour.
    GWEN_Gui_SetGetPasswordFn(gui_, getPassword);
    GWEN_Gui_SetSetPasswordStatusFn(gui_, setPasswordStatus);
    GWEN_Gui_SetMessageBoxFn(gui_, messageBox);
    GWEN_Gui_SetInputBoxFn(gui_, inputBox);
    GWEN_Gui_SetShowBoxFn(gui_, showBox);
    GWEN_Gui_SetHideBoxFn(gui_, hideBox);
    GWEN_Gui_SetProgressStartFn(gui_, progressStart);
    GWEN_Gui_SetProgressAdvanceFn(gui_, progressAdvance);
    GWEN_Gui_SetProgressLogFn(gui_, progressLog);
    GWEN_Gui_SetProgressEndFn(gui_, progressEnd);
    // Must be read before SetGui replaces it, or the destructor would have nothing to restore.
    previousGui_ = GWEN_Gui_GetGui();
    GWEN_Gui_SetGui(gui_);
    previous_ = laufend;
    laufend = &engine;
}

void Sitzung::oeffnen(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw EngineError("Der Einstellungsordner der Banking-Engine kann nicht angelegt werden.");
    // Set on each opening, so a folder that already existed is also limited to its owner.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ab_ = AB_Banking_new("velmaro", QFile::encodeName(folder).constData(), 0);
    // When Init fails, ab_ stays set and initialised_ stays false. The object is already
    // constructed at this point, so its destructor still runs and frees the handle without calling
    // Fini.
    if (!ab_ || AB_Banking_Init(ab_) < 0)
        throw EngineError("AqBanking konnte nicht gestartet werden.");
    initialised_ = true;
    // AqBanking's own notes and warnings stay out of the program's output
    GWEN_Logger_SetLevel(AQBANKING_LOGDOMAIN, GWEN_LoggerLevel_Critical);
    GWEN_Logger_SetLevel("aqhbci", GWEN_LoggerLevel_Critical);
    GWEN_Logger_SetLevel("gwenhywfar", GWEN_LoggerLevel_Critical);
}

Sitzung::~Sitzung()
{
    // AqBanking closes first, while the GUI and `laufend` are still in place, so a callback raised
    // during closing still finds its engine. Fini may follow only a successful Init.
    if (ab_) {
        if (initialised_)
            AB_Banking_Fini(ab_);
        AB_Banking_free(ab_);
    }
    laufend = previous_;
    // Our GUI is taken out of use before it is freed; the other order would leave Gwenhywfar with
    // a dangling pointer.
    GWEN_Gui_SetGui(previousGui_);
    GWEN_Gui_free(gui_);
}

// runs one command of the FinTS backend's control (as its command-line tool would)
int providerControl(AB_BANKING* ab, const QStringList& args)
{
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(a.toUtf8());
    // The C interface wants writable char pointers. They are taken only once `bytes` is complete,
    // and `bytes` must outlive the call because it owns the text they point to.
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    // The closing null pointer is not counted: three arguments give a count of 3 and an argv of
    // four entries.
    argv.push_back(nullptr);
    return AB_Banking_ProviderControl(ab, "aqhbci", static_cast<int>(bytes.size()), argv.data());
}

} // namespace banking::intern
