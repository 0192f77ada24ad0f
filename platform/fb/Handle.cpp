#include "platform/fb/Handle.h"

#include "platform/fb/Api.h"

using namespace Firebird;

namespace fb::api {

namespace {
// runs the closing call; false when the server could not be told
template<typename F> bool told(F&& f) noexcept
{
    try {
        Status st;
        f(st);
        return true;
    } catch (...) {
        // the server ends the cursor or attachment with its transaction or connection;
        // the caller still releases the client object
        return false;
    }
}
} // namespace

void finish(IResultSet* rs) noexcept
{
    if (!told([rs](Status& st) { rs->close(&st); }))
        rs->release();
}

void finish(IService* svc) noexcept
{
    if (!told([svc](Status& st) { svc->detach(&st); }))
        svc->release();
}

void abandon(IResultSet* rs) noexcept
{
    rs->release();
}

void abandon(IService* svc) noexcept
{
    svc->release();
}

} // namespace fb::api
