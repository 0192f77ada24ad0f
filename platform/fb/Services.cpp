/*
 * Runs maintenance jobs through Firebird's services manager. Each job fills a start block with its
 * action and arguments and hands the bytes to one shared routine, which attaches, starts the
 * service and reads its output line by line to the end. A job counts as failed when the status
 * says so or when an output line reports an error. The lines of the latest run stay in the object
 * until the next one clears them, and the statistics are read back from there.
 */
#include "platform/fb/Services.h"

#include "platform/fb/Api.h"
#include "platform/rtl/Endian.h"
#include "platform/winsys/ProcessTable.h"

#include <QThread>

#include <algorithm>
#include <chrono>

using namespace Firebird;

namespace fb {

Services::Services() = default;
Services::~Services() = default;

ServiceHandle Services::attach()
{
    // A server "db1/5143" gives "db1/5143:service_mgr"; with no server the name stands alone,
    // which the rest of the code treats as the embedded engine.
    const QByteArray where
        = server_.isEmpty() ? QByteArray("service_mgr") : (server_ + QStringLiteral(":service_mgr")).toUtf8();
    return ServiceHandle(api::call([&](api::Status& st) {
        IXpbBuilder* b = api::util()->getXpbBuilder(&st, IXpbBuilder::SPB_ATTACH, nullptr, 0);
        // An empty user or password is left out of the block rather than sent as an empty string.
        if (!user_.isEmpty())
            b->insertString(&st, isc_spb_user_name, user_.toUtf8().constData());
        if (!password_.isEmpty())
            b->insertString(&st, isc_spb_password, password_.toUtf8().constData());
        IService* svc
            = api::provider()->attachServiceManager(&st, where.constData(), b->getBufferLength(&st), b->getBuffer(&st));
        // The buffer belongs to the builder, so it can go only after the attach has used it.
        b->dispose();
        return svc;
    }));
}

namespace {

// builds a start block
class Spb
{
public:
    explicit Spb(uint8_t action)
    {
        api::call([&](api::Status& st) {
            b_ = api::util()->getXpbBuilder(&st, IXpbBuilder::SPB_START, nullptr, 0);
            // The action has to come first in a start block; the arguments added later belong to
            // it.
            b_->insertTag(&st, action);
            return 0;
        });
    }
    ~Spb()
    {
        if (b_)
            b_->dispose();
    }
    // Returns the same object, so that calls can be chained on one builder. The order of the calls
    // is the order in the block.
    Spb& str(uint8_t tag, const QString& v)
    {
        api::call([&](api::Status& st) {
            b_->insertString(&st, tag, v.toUtf8().constData());
            return 0;
        });
        return *this;
    }
    Spb& num(uint8_t tag, int v)
    {
        api::call([&](api::Status& st) {
            b_->insertInt(&st, tag, v);
            return 0;
        });
        return *this;
    }
    Spb& tag(uint8_t t)
    {
        api::call([&](api::Status& st) {
            b_->insertTag(&st, t);
            return 0;
        });
        return *this;
    }
    // Copies the block out, so the result stays valid after the builder is disposed of.
    std::vector<uint8_t> bytes()
    {
        return api::call([&](api::Status& st) {
            const unsigned char* p = b_->getBuffer(&st);
            return std::vector<uint8_t>(p, p + b_->getBufferLength(&st));
        });
    }

private:
    IXpbBuilder* b_ = nullptr;
};

// The embedded engine runs a service in a thread of its own, which reports the end of
// the service before it has left the engine's code. A program that ends right after a
// service (and so unloads the engine) would pull that code from under the thread. The
// threads that a start brings into this process are waited for once the service is
// detached; the wait is bounded, so a thread that stays cannot hold the caller.
class EngineThreadsEnd
{
public:
    explicit EngineThreadsEnd(bool embedded)
        : embedded_(embedded)
    {
    }
    // just before the start, and after it: the threads that came with it
    void starting()
    {
        if (embedded_)
            before_ = winsys::threadsOfThisProcess();
    }
    void started()
    {
        if (!embedded_)
            return;
        // The new threads are those missing from the first list: with 10 and 11 before and 10, 11
        // and 14 now, 14 is waited for. If the start throws, this is not reached and nothing is
        // waited for.
        for (pid_t t : winsys::threadsOfThisProcess())
            if (std::find(before_.begin(), before_.end(), t) == before_.end())
                new_.push_back(t);
    }
    EngineThreadsEnd(const EngineThreadsEnd&) = delete;
    EngineThreadsEnd& operator=(const EngineThreadsEnd&) = delete;
    ~EngineThreadsEnd()
    {
        // One deadline serves all the threads, so three that stay cost five seconds together, not
        // fifteen. The steady clock keeps a change of the system time from stretching the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (pid_t t : new_)
            while (winsys::threadAlive(t) && std::chrono::steady_clock::now() < deadline)
                QThread::usleep(200);
    }

private:
    bool embedded_;
    std::vector<pid_t> before_, new_;
};

} // namespace

// The text in what opens the error message. On failure the lines read so far remain in output_.
void Services::run(const std::vector<uint8_t>& spb, const QString& what)
{
    output_.clear();
    // declared before the service: it waits once the service is detached
    EngineThreadsEnd threads(server_.isEmpty());
    const ServiceHandle svc = attach();
    // Kept outside the call, so that the handler below can still add the lines read before the
    // failure.
    QStringList errors;
    try {
        api::call([&](api::Status& st) {
            // Listed after the attach and right before the start, so threads that the attach
            // brought are not taken for those of the service.
            threads.starting();
            svc->start(&st, unsigned(spb.size()), spb.data());
            threads.started();
            const uint8_t items[] = { isc_info_svc_line };
            std::vector<uint8_t> buf(16384);
            for (;;) {
                // Each round asks for one line. The reply is the item byte, a length of two bytes
                // with the low one first, and the text: a length of 05 00 means five bytes
                // starting at p + 3.
                svc->query(&st, 0, nullptr, sizeof items, items, unsigned(buf.size()), buf.data());
                const uint8_t* p = buf.data();
                if (*p != isc_info_svc_line)
                    break;
                const unsigned len = rtl::GetLe16(p + 1);
                // A line of length zero marks the end of the output.
                if (len == 0)
                    break;
                QString line = QString::fromUtf8(reinterpret_cast<const char*>(p + 3), int(len));
                output_ << line;
                // A service can report an error in its output while the status stays good, so such
                // lines are collected and checked after the loop.
                if (line.contains(QLatin1String("ERROR:")))
                    errors << line;
                if (onOutput)
                    onOutput(line);
            }
            return 0;
        });
    } catch (const Error& e) {
        // the service's own lines tell more than the status alone
        QString text = e.serverText();
        if (!errors.isEmpty())
            text += QLatin1Char('\n') + errors.join(QLatin1Char('\n'));
        // The codes are carried over, so a caller can still tell errors apart although the text is
        // new.
        throw Error(e.code(), what + QStringLiteral(" failed:\n") + text, e.codes(), e.sqlCode());
    }
    if (!errors.isEmpty())
        throw Error(QStringLiteral("%1 failed:\n%2").arg(what, errors.join(QLatin1Char('\n'))));
}

// Both paths are opened by the server process, so they name files on its machine. The verbose tag
// makes the service send the progress lines that are read as output.
void Services::backup(const QString& database, const QString& backupFile, const BackupOptions& o)
{
    Spb spb(isc_action_svc_backup);
    spb.str(isc_spb_dbname, database).str(isc_spb_bkp_file, backupFile).tag(isc_spb_verbose);
    int opts = 0;
    if (o.ignoreChecksums)
        opts |= isc_spb_bkp_ignore_checksums;
    if (o.ignoreLimbo)
        opts |= isc_spb_bkp_ignore_limbo;
    if (o.metadataOnly)
        opts |= isc_spb_bkp_metadata_only;
    if (o.noGarbageCollect)
        opts |= isc_spb_bkp_no_garbage_collect;
    if (opts)
        spb.num(isc_spb_options, opts);
    run(spb.bytes(), QStringLiteral("Backup of %1 to %2").arg(database, backupFile));
}

void Services::restore(const QString& backupFile, const QString& database, const RestoreOptions& o)
{
    Spb spb(isc_action_svc_restore);
    spb.str(isc_spb_bkp_file, backupFile).str(isc_spb_dbname, database).tag(isc_spb_verbose);
    // One of the two modes is always set, so the options are always sent, unlike in a backup.
    // Create refuses a database that exists; replace overwrites it.
    int opts = o.replace ? isc_spb_res_replace : isc_spb_res_create;
    if (o.deactivateIndexes)
        opts |= isc_spb_res_deactivate_idx;
    if (o.noValidity)
        opts |= isc_spb_res_no_validity;
    if (o.oneAtATime)
        opts |= isc_spb_res_one_at_a_time;
    spb.num(isc_spb_options, opts);
    // Without a size the restore takes the page size stored in the backup.
    if (o.pageSize > 0)
        spb.num(isc_spb_res_page_size, o.pageSize);
    run(spb.bytes(), QStringLiteral("Restore of %1 to %2").arg(backupFile, database));
}

// Shared by adding and changing. The name is always sent, as it picks the account; empty fields
// are left out, so a change keeps their stored values.
static void userFields(Spb& spb, const UserData& u)
{
    spb.str(isc_spb_sec_username, u.name);
    if (!u.password.isEmpty())
        spb.str(isc_spb_sec_password, u.password);
    if (!u.firstName.isEmpty())
        spb.str(isc_spb_sec_firstname, u.firstName);
    if (!u.middleName.isEmpty())
        spb.str(isc_spb_sec_middlename, u.middleName);
    if (!u.lastName.isEmpty())
        spb.str(isc_spb_sec_lastname, u.lastName);
}

void Services::addUser(const UserData& user)
{
    Spb spb(isc_action_svc_add_user);
    userFields(spb, user);
    run(spb.bytes(), QStringLiteral("Adding user %1").arg(user.name));
}

void Services::modifyUser(const UserData& user)
{
    Spb spb(isc_action_svc_modify_user);
    userFields(spb, user);
    run(spb.bytes(), QStringLiteral("Changing user %1").arg(user.name));
}

void Services::deleteUser(const QString& name)
{
    Spb spb(isc_action_svc_delete_user);
    spb.str(isc_spb_sec_username, name);
    run(spb.bytes(), QStringLiteral("Deleting user %1").arg(name));
}

// Changes the setting stored in the database itself, not that of a connection.
void Services::setSqlDialect(const QString& database, int dialect)
{
    Spb spb(isc_action_svc_properties);
    spb.str(isc_spb_dbname, database).num(isc_spb_prp_set_sql_dialect, dialect);
    run(spb.bytes(), QStringLiteral("Setting the SQL dialect of %1").arg(database));
}

// The full form joins the flags for data and index pages. A failed run throws before the return,
// so the result holds the lines of this run alone.
QString Services::databaseStatistics(const QString& database, bool headerOnly)
{
    Spb spb(isc_action_svc_db_stats);
    spb.str(isc_spb_dbname, database);
    spb.num(isc_spb_options, headerOnly ? isc_spb_sts_hdr_pages : (isc_spb_sts_data_pages | isc_spb_sts_idx_pages));
    run(spb.bytes(), QStringLiteral("Statistics of %1").arg(database));
    return output_.join(QLatin1Char('\n'));
}

} // namespace fb
