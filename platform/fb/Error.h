#pragma once
// Errors of the database layer. The message text has the form
//   "ISC ERROR CODE:<code>\nISC ERROR MESSAGE:\n<the server's messages>"
// so code that takes the code apart from the text (after the first ":" up to the
// next line) finds it; code() gives it directly.
#include <QString>
#include <stdexcept>
#include <string>
#include <vector>

namespace fb {

// error codes the program tests for
namespace isc {
constexpr long io_error = 335544344; // file in use / cannot open
constexpr long lock_conflict = 335544345; // lock conflict on no wait transaction
constexpr long deadlock = 335544336;
constexpr long update_conflict = 335544451; // update conflicts with concurrent update
constexpr long dsql_error = 335544569; // dynamic SQL error
constexpr long login = 335544472; // user name and password are not defined
constexpr long unique_key_violation = 335544665;
constexpr long foreign_key = 335544466;
constexpr long arith_except = 335544321; // numeric overflow or string truncation
constexpr long network_error = 335544721;
constexpr long no_cur_rec = 335544348;
constexpr long read_only_trans = 335544361; // attempted update during read-only transaction
constexpr long bug_check = 335544333; // internal consistency check
constexpr long db_corrupt = 335544335; // database file appears corrupt
constexpr long no_meta_update = 335544351; // unsuccessful metadata update
constexpr long no_priv = 335544352; // no permission for an access to an object
constexpr long idx_create_err = 335544628; // cannot create index
constexpr long add_record_error = 335544754; // the user administration could not add a user
} // namespace isc

class Error : public std::runtime_error
{
public:
    // code: the first ISC code of the status vector (0 for errors of this layer)
    Error(long code, const QString& serverText, std::vector<long> codes = {}, int sqlCode = 0);
    // an error of this layer itself (no server code)
    explicit Error(const QString& text);

    long code() const { return code_; }
    const std::vector<long>& codes() const { return codes_; }
    bool hasCode(long c) const;
    int sqlCode() const { return sqlCode_; }
    // the server's own message lines, without the code header
    const QString& serverText() const { return serverText_; }
    // the full text (same as what())
    QString message() const { return QString::fromUtf8(what()); }

    static std::string format(long code, const QString& serverText);

private:
    long code_ = 0;
    std::vector<long> codes_;
    int sqlCode_ = 0;
    QString serverText_;
};

// raised by the script runner: where in the script the failing statement stands
class ScriptError : public Error
{
public:
    ScriptError(const Error& cause, const QString& statement, int position, int line);
    const QString& statement() const { return statement_; }
    int position() const { return position_; } // character offset of the statement in the script
    int line() const { return line_; } // 1-based line of the statement's start
private:
    QString statement_;
    int position_;
    int line_;
};

} // namespace fb
