/*
 * Turns a failure into one German sentence for the user, followed by its code or status in
 * brackets. Two constant tables supply the words: kTexts by engine code, with one form that names
 * the subject and one that does not, and kStatusTexts by the status of a failed system call.
 * FailureSentence looks in both, picks a form that the given name and missing amount can fill, and
 * puts them in place of the marks %1 and %2. FailureSentenceOfRecord feeds it from the
 * CErrorInformation singleton.
 */
#include "gui/src/image/FailureSentences.h"

#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/basement/CUString.h"

#include <algorithm>
#include <cstdio>

namespace image {

namespace {

// Every code the engine, its pipeline and the storage record, each with what it means to
// the user. Codes some units use for another failure (119: a missing part and a write
// outside the target, 123: a bad trailer and an index out of step) get a sentence that is
// true of both.
const std::vector<FailureText> kTexts = {
    { 2, "Ein Systemaufruf für %1 ist fehlgeschlagen.", "Ein Systemaufruf ist fehlgeschlagen." },
    { 3, "Für %1 ist nicht genügend Arbeitsspeicher vorhanden.", "Es ist nicht genügend Arbeitsspeicher vorhanden." },
    { 4, "Eine Angabe zu %1 ist ungültig.", "Eine Angabe zum Vorgang ist ungültig." },
    { 5, "Ein Puffer für %1 ist zu klein.", "Ein Puffer des Vorgangs ist zu klein." },
    { 6, "Der Vorgang für %1 wurde abgebrochen.", "Der Vorgang wurde abgebrochen." },
    { 105, "Für %1 fehlen die Angaben zum Öffnen.", "Die Angaben zum Öffnen fehlen." },
    { 106, "Das Volume %1 konnte nicht gesperrt werden.", "Das Volume konnte nicht gesperrt werden." },
    { 107, "%1 wird benutzt und kann nicht geändert werden.",
        "Das Laufwerk oder Volume wird benutzt und kann nicht geändert werden." },
    { 108, "Ein Block in %1 ist größer, als ein Image ihn haben darf.",
        "Ein Block des Images ist größer, als ein Image ihn haben darf." },
    { 109, "Die Art des Images %1 wird nicht unterstützt.", "Die Art des Images wird nicht unterstützt." },
    { 110, "Die Datei %1 gehört nicht zu diesem Image.", "Eine Datei gehört nicht zu diesem Image." },
    { 111, "Die Daten für %1 konnten nicht komprimiert werden.", "Die Komprimierung ist fehlgeschlagen." },
    { 112, "Ein Block in %1 konnte nicht entpackt werden; die Datei ist beschädigt.",
        "Ein Block des Images konnte nicht entpackt werden; das Image ist beschädigt." },
    { 113, "Die Daten für %1 konnten nicht verschlüsselt werden.", "Die Verschlüsselung ist fehlgeschlagen." },
    { 114, "Ein Block in %1 konnte nicht entschlüsselt werden.",
        "Ein Block des Images konnte nicht entschlüsselt werden." },
    { 115, "Das Kennwort für %1 ist falsch.", "Das Kennwort ist falsch." },
    { 116, "Die Verschlüsselung von %1 wird nicht unterstützt.",
        "Die Verschlüsselung des Images wird nicht unterstützt." },
    { 117, "Die Komprimierung von %1 wird nicht unterstützt.", "Die Komprimierung des Images wird nicht unterstützt." },
    { 118, "Die Prüfsummenart von %1 wird nicht unterstützt.", "Die Prüfsummenart des Images wird nicht unterstützt." },
    { 119, "%1 wurde nicht gefunden oder konnte nicht gelesen werden.",
        "Eine Datei des Images oder ein Laufwerk wurde nicht gefunden." },
    { 122, "Der Kopf der Datei %1 ist beschädigt, oder sie ist kein Image dieses Programms.",
        "Das Image ist beschädigt oder kein Image dieses Programms." },
    { 123, "Die Datei %1 des Images ist abgeschnitten oder an ihrem Ende beschädigt.",
        "Eine Datei des Images ist abgeschnitten oder an ihrem Ende beschädigt." },
    { 124, "Das Ziel %1 ist zu klein.", "Das Ziel ist zu klein." },
    { 125, "Das Ziel %1 ist gesperrt oder wird benutzt.", "Das Ziel ist gesperrt oder wird benutzt." },
    { 126, "Der Einbindedienst hat %1 nicht angenommen.", "Der Einbindedienst hat das Image nicht angenommen." },
    { 128, "Der Vorgang passt nicht zu %1.", "Der Vorgang passt nicht zu diesem Image." },
    { 130, "Der Kopf der Datei %1 ist beschädigt.", "Der Kopf einer Datei des Images ist beschädigt." },
    { 131, "Das Verzeichnis am Ende der Datei %1 ist beschädigt.",
        "Das Verzeichnis am Ende einer Datei des Images ist beschädigt." },
    { 132, "In %1 fehlen Daten eines Laufwerks oder Volumes.", "Im Image fehlen Daten eines Laufwerks oder Volumes." },
    { 133, "Die Objekttabelle von %1 ist beschädigt.", "Die Objekttabelle des Images ist beschädigt." },
    { 134, "Eine Belegungstabelle in %1 passt nicht zu ihren Daten.",
        "Eine Belegungstabelle des Images passt nicht zu ihren Daten." },
    { 135, "Ein Block in %1 ist beschädigt.", "Ein Block des Images ist beschädigt." },
    { 136, "Ein Laufwerk oder Volume von %1 wurde nicht gefunden.",
        "Ein Laufwerk oder Volume des Images wurde nicht gefunden." },
    { 137, "Das Image %1 ist unvollständig.", "Das Image ist unvollständig." },
    { 138, "Die Objekttabelle von %1 hat eine unbekannte Art.",
        "Die Objekttabelle des Images hat eine unbekannte Art." },
    { 139, "Das Basis-Image %1 passt nicht zu diesem Ergänzungs-Image.",
        "Das Basis-Image passt nicht zu diesem Ergänzungs-Image." },
    { 140,
        "Ein Block oder die Verwaltungsdaten in %1 stimmen nicht mit ihrer Prüfsumme überein; die Datei ist "
        "beschädigt.",
        "Ein Block des Images stimmt nicht mit seiner Prüfsumme überein; das Image ist beschädigt." },
    { 141, "Ein Arbeitsschritt für %1 wurde nicht gefunden.", "Ein Arbeitsschritt des Vorgangs wurde nicht gefunden." },
    { 142, "Das Ziel %1 konnte nicht vorbereitet werden.", "Das Ziel konnte nicht vorbereitet werden." },
    { 144, "Das Ziel %1 ist zu klein: es fehlen %2.", "Das Ziel ist zu klein." },
    { 145, "Die Verschlüsselung für %1 ist fehlgeschlagen.", "Die Verschlüsselung ist fehlgeschlagen." },
    { 146, "Für %1 ist nicht genügend Arbeitsspeicher vorhanden.", "Es ist nicht genügend Arbeitsspeicher vorhanden." },
    { 147, "Das Dateisystem von %1 wird nicht unterstützt.", "Das Dateisystem wird nicht unterstützt." },
    { 148, "Das Volume %1 konnte nicht gesperrt werden.", "Das Volume konnte nicht gesperrt werden." },
    { 149, "%1 wird von dieser Funktion noch nicht unterstützt.", "Diese Funktion wird noch nicht unterstützt." },
    { 150,
        "%1 des Basis-Images wurde auf diesem System nicht gefunden. Ein Ergänzungs-Image kann nur von den "
        "Laufwerken und Partitionen erstellt werden, von denen das Basis-Image stammt.",
        "Ein Laufwerk oder eine Partition des Basis-Images wurde auf diesem System nicht gefunden. Ein "
        "Ergänzungs-Image kann nur von den Laufwerken und Partitionen erstellt werden, von denen das Basis-Image "
        "stammt." },
    { 151, "Die Objekttabelle von %1 ist widersprüchlich: eine Partition ohne ihr Volume.",
        "Die Objekttabelle des Images ist widersprüchlich: eine Partition ohne ihr Volume." },
    { 152, "Ein Arbeitsschritt für %1 konnte nicht gestartet werden.",
        "Ein Arbeitsschritt des Vorgangs konnte nicht gestartet werden." },
    { 153, "Ein ausgelassener Bereich von %1 liegt nicht an einer Blockgrenze.",
        "Ein ausgelassener Bereich liegt nicht an einer Blockgrenze." },
};

// Unlike a FailureText, a status has just one form, and it contains %1. FailureSentence therefore
// uses it only when it has a name to put in.
struct StatusText
{
    uint32_t status;
    const char* text;
};

// the words for the status of a failed system call, as the command line has always said them
constexpr StatusText kStatusTexts[] = {
    { 0xC0000022u, "Der Zugriff auf %1 wurde verweigert." },
    { 0xC0000033u, "Der Pfad %1 ist ungültig." },
    { 0xC0000034u, "%1 wurde nicht gefunden." },
    { 0xC0000035u, "%1 ist bereits vorhanden." },
    { 0xC0000039u, "Der Pfad %1 ist ungültig." },
    { 0xC000003Au, "Der Pfad zu %1 wurde nicht gefunden." },
    { 0xC0000043u, "%1 wird von einem anderen Programm benutzt." },
    { 0xC000007Fu, "Auf %1 ist nicht genügend Speicherplatz frei." },
    { 0xC000009Au, "Für %1 ist nicht genügend Arbeitsspeicher vorhanden." },
    { 0xC00000A2u, "%1 ist schreibgeschützt." },
    { 0xC0000185u, "Beim Lesen oder Schreiben von %1 ist ein Ein-/Ausgabefehler aufgetreten." },
};

// Replaces each occurrence of key. The search goes on behind the inserted value, so a value that
// itself contains key is not expanded again and the loop ends: putting "a%1" for "%1" into "%1
// fehlt" gives "a%1 fehlt" after one step. The key must not be empty, since an empty one would be
// found at every position.
std::string Replace(std::string text, const std::string& key, const std::string& value)
{
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

// Finds the words for a status, or returns nullptr when the table has none, which includes
// success. The parameter is unsigned so that it compares directly with the 0xC... values of the
// table. The scan goes through the whole table, so its order does not matter here, unlike that of
// kTexts.
const StatusText* FindStatusText(uint32_t status)
{
    for (const StatusText& s : kStatusTexts)
        if (s.status == status)
            return &s;
    return nullptr;
}

} // namespace

// Hands out the table itself, not a copy, in rising order of code. It is constant and lives as
// long as the program, so pointers to its entries stay valid.
const std::vector<FailureText>& FailureTexts()
{
    return kTexts;
}

// Looks a code up by binary search and returns nullptr for a code without an entry. This needs
// kTexts sorted by code: a new entry has to go in at its place, or it and others may not be found.
const FailureText* FindFailureText(int32_t code)
{
    const auto it = std::lower_bound(
        kTexts.begin(), kTexts.end(), code, [](const FailureText& t, int32_t c) { return t.code < c; });
    // lower_bound gives the first entry not below code, so equality must still be tested. Code 120
    // lands on the entry for 122 and yields nullptr; code 154 lies behind the last entry and gives
    // end(), which must not be dereferenced.
    return it != kTexts.end() && it->code == code ? &*it : nullptr;
}

// Writes an amount in the largest fitting unit up to MiB, rounded up so that the user is not told
// less than is missing. 1025 bytes become (1025 + 1023) / 1024 = 2 KiB, and 1048577 bytes become 2
// MiB. Below 1024 the exact number is shown. Larger amounts stay in MiB, so 5 GiB reads 5120 MiB.
std::string AmountText(uint64_t bytes)
{
    constexpr uint64_t kKiB = 1024, kMiB = kKiB * 1024;
    if (bytes >= kMiB)
        return std::to_string((bytes + kMiB - 1) / kMiB) + " MiB";
    if (bytes >= kKiB)
        return std::to_string((bytes + kKiB - 1) / kKiB) + " KiB";
    return std::to_string(bytes) + " Bytes";
}

// Builds the sentence from whatever is known; subject may be empty, code zero or negative, and
// missing zero. For code 144, subject "E:", 1536 missing bytes and a status without words, the
// result is "Das Ziel E: ist zu klein: es fehlen 2 KiB. (Code 144)".
std::string FailureSentence(native::NTSTATUS status, int32_t code, const std::u16string& subject, uint64_t missing)
{
    // An empty name is what steers the choice below to the forms without a subject.
    const std::string name = subject.empty() ? std::string() : basement::ToUtf8(basement::CUString(subject.c_str()));
    // Only positive codes are looked up; zero and below count as no code, here and in the tail.
    const FailureText* text = code > 0 ? FindFailureText(code) : nullptr;
    // Looked up even when the code has a text of its own, because for ErrorSystemCall the words of
    // the status say more than the general sentence.
    const StatusText* words = FindStatusText(status);
    // The forms are tried from the most telling to the plainest. A text with %2 is used only when
    // an amount is known; otherwise code 144 falls back to "Das Ziel ist zu klein." rather than
    // naming a missing amount of 0 Bytes. Without any text, a general sentence is left, with the
    // name if there is one.
    std::string sentence;
    // a failed system call, or a code without words, is told by the status it failed with
    if (words && (!text || code == basement::ErrorSystemCall) && !name.empty())
        sentence = Replace(words->text, "%1", name);
    else if (text && !name.empty() && (missing || std::string(text->withSubject).find("%2") == std::string::npos))
        sentence = Replace(Replace(text->withSubject, "%1", name), "%2", AmountText(missing));
    else if (text)
        sentence = text->withoutSubject;
    else if (!name.empty())
        sentence = "Der Vorgang für " + name + " ist fehlgeschlagen.";
    else
        sentence = "Der Vorgang ist fehlgeschlagen.";
    // Room for the longer of the two tails: the status form takes 20 characters and the closing
    // zero.
    char tail[40];
    // The tail shows the code if there is one and the status otherwise, also when the words came
    // from the status. Status 0xC0000022 with code 0 and subject "D:" gives "Der Zugriff auf D:
    // wurde verweigert. (Status 0xC0000022)".
    if (code > 0)
        std::snprintf(tail, sizeof tail, " (Code %d)", code);
    else
        std::snprintf(tail, sizeof tail, " (Status 0x%08X)", static_cast<uint32_t>(status));
    return sentence + tail;
}

// Uses the record as it stands at the moment of the call and changes nothing in it, so it belongs
// after the failure was recorded. With an empty record subject the sentence names no drive or
// file.
std::string FailureSentenceOfRecord()
{
    const basement::CErrorInformation& record = basement::CErrorInformation::GetInstance();
    return FailureSentence(record.GetStatus(), record.GetCode(), record.GetSubject(), record.GetMissingBytes());
}

} // namespace image
