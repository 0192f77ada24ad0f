#pragma once
// Owners of the client library's result sets and service attachments. Giving one back
// tells the server (a result set closes its cursor, a service attachment detaches); when
// the server can no longer be told, the client object is only released.
#include <utility>

namespace Firebird {
class IResultSet;
class IService;
} // namespace Firebird

namespace fb {

namespace api {
// closes the cursor or detaches; releases the object when that fails
void finish(Firebird::IResultSet* rs) noexcept;
void finish(Firebird::IService* svc) noexcept;
// releases the object without telling the server (its transaction is already gone)
void abandon(Firebird::IResultSet* rs) noexcept;
void abandon(Firebird::IService* svc) noexcept;
} // namespace api

// the sole owner of one result set or service attachment
template<typename T> class Handle
{
public:
    Handle() = default;
    explicit Handle(T* p) noexcept
        : p_(p)
    {
    }
    Handle(Handle&& other) noexcept
        : p_(std::exchange(other.p_, nullptr))
    {
    }
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.p_, nullptr));
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // gives the current object back (see api::finish) and owns p instead
    void reset(T* p = nullptr) noexcept
    {
        if (p_)
            api::finish(p_);
        p_ = p;
    }
    // lets go of the object without telling the server
    void abandon() noexcept
    {
        if (p_)
            api::abandon(p_);
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
};

using ResultSetHandle = Handle<Firebird::IResultSet>;
using ServiceHandle = Handle<Firebird::IService>;

} // namespace fb
