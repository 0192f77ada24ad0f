#include "platform/fb/Events.h"

#include "platform/fb/Api.h"
#include "platform/fb/Connection.h"
#include "platform/rtl/Endian.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

using namespace Firebird;

namespace fb {

// shared between the main thread and the client library's event thread
struct Events::State
{
    std::mutex mutex;
    Events* owner = nullptr; // cleared when the Events object goes away
    std::vector<uint8_t> request; // the event parameter block with the counts last seen
    std::vector<uint8_t> result; // the block the server delivered
    bool delivered = false;
    unsigned armNo = 0; // which registration the pending delivery belongs to
    bool primed = false; // the first delivery only reports the current counts
    std::condition_variable firstDelivery; // signalled when the server's first answer is in
    IEvents* handle = nullptr;
    QPointer<QObject> receiver; // lives in the main thread
    std::unique_ptr<QObject> receiverOwner;
};

namespace {

class Callback final : public IEventCallbackImpl<Callback, ThrowStatusWrapper>
{
public:
    Callback(std::shared_ptr<Events::State> s, unsigned armNo)
        : state_(std::move(s))
        , armNo_(armNo)
    {
    }
    void addRef() override { ++refs_; }
    int release() override
    {
        if (--refs_ == 0) {
            retire(this);
            return 0;
        }
        return 1;
    }
    void eventCallbackFunction(unsigned length, const ISC_UCHAR* events) override
    {
        if (retired_)
            return;
        std::shared_ptr<Events::State> s = state_;
        QPointer<QObject> receiver;
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            if (!s->owner || s->armNo != armNo_ || length == 0 || !events)
                return;
            s->result.assign(events, events + length);
            s->delivered = true;
            receiver = s->receiver;
        }
        s->firstDelivery.notify_all();
        if (receiver)
            QMetaObject::invokeMethod(
                receiver, [s] { deliver(s); }, Qt::QueuedConnection);
    }

    static void deliver(const std::shared_ptr<Events::State>& s);

private:
    // The embedded engine's event thread can still deliver to a callback whose last reference
    // cancel() gave up, so a callback is never freed while the program runs: its last release
    // retires it (later calls are ignored) and keeps it, with the small state of its
    // registration, in a list reachable to the end. One small object per registration and
    // delivery.
    static void retire(Callback* cb)
    {
        static std::mutex mutex;
        static auto* retired = new std::vector<std::unique_ptr<Callback>>;
        cb->retired_ = true;
        std::lock_guard<std::mutex> lock(mutex);
        retired->emplace_back(cb);
    }

    std::shared_ptr<Events::State> state_;
    unsigned armNo_;
    std::atomic<int> refs_ { 1 };
    std::atomic<bool> retired_ { false };
};

// counts of an event parameter block: version byte, then (length, name, 4-byte count)
std::vector<std::pair<QString, uint32_t>> parseBlock(const std::vector<uint8_t>& b)
{
    std::vector<std::pair<QString, uint32_t>> out;
    size_t p = 1;
    while (p < b.size()) {
        unsigned len = b[p++];
        if (p + len + 4 > b.size())
            break;
        QString name = QString::fromLatin1(reinterpret_cast<const char*>(&b[p]), len);
        p += len;
        const uint32_t c = rtl::GetLe32(&b[p]);
        p += 4;
        out.emplace_back(name, c);
    }
    return out;
}

void Callback::deliver(const std::shared_ptr<Events::State>& s)
{
    Events* owner = nullptr;
    std::vector<std::pair<QString, int>> fired;
    IEvents* done = nullptr;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (!s->owner || !s->delivered)
            return;
        owner = s->owner;
        auto before = parseBlock(s->request);
        auto after = parseBlock(s->result);
        for (size_t i = 0; i < before.size() && i < after.size(); ++i)
            if (after[i].second > before[i].second)
                fired.emplace_back(after[i].first, int(after[i].second - before[i].second));
        s->request = s->result;
        s->delivered = false;
        if (!s->primed) {
            s->primed = true; // counts from before the registration
            fired.clear();
        }
        done = s->handle;
        s->handle = nullptr;
    }
    // (releasing calls back into the library, which may call the callback: not under the lock)
    if (done)
        done->release();
    if (owner->onEventAlert)
        for (const auto& [name, count] : fired)
            owner->onEventAlert(name, count);
    // the handler may have unregistered or destroyed the events
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->owner && !s->handle && s->receiver)
        QMetaObject::invokeMethod(
            s->receiver,
            [s] {
                Events* o = nullptr;
                {
                    std::lock_guard<std::mutex> l(s->mutex);
                    o = s->owner;
                }
                if (o && o->registered())
                    o->registerEvents();
            },
            Qt::QueuedConnection);
}

} // namespace

Events::Events(Connection& connection)
    : conn_(&connection)
{
    conn_->registerEvents(this);
}

Events::~Events()
{
    unregisterEvents();
    if (conn_)
        conn_->unregisterEvents(this);
}

void Events::setEvents(const QStringList& names)
{
    bool was = registered();
    unregisterEvents();
    names_ = names;
    if (was)
        registerEvents();
}

void Events::addEvent(const QString& name)
{
    QStringList n = names_;
    n << name;
    setEvents(n);
}

bool Events::registered() const
{
    return state_ && state_->owner;
}

void Events::registerEvents()
{
    if (!conn_ || !conn_->connected() || names_.isEmpty())
        return;
    if (!state_) {
        state_ = std::make_shared<State>();
        state_->owner = this;
        state_->receiverOwner = std::make_unique<QObject>();
        if (QCoreApplication::instance())
            state_->receiverOwner->moveToThread(QCoreApplication::instance()->thread());
        state_->receiver = state_->receiverOwner.get();
        state_->request.push_back(1); // EPB_version1
        for (const QString& n : names_) {
            QByteArray b = n.toLatin1().left(255);
            state_->request.push_back(uint8_t(b.size()));
            state_->request.insert(state_->request.end(), b.begin(), b.end());
            for (int i = 0; i < 4; ++i)
                state_->request.push_back(0);
        }
    }
    arm();
    // The server answers a new registration with the counts it has now; whatever is counted
    // after that answer is reported. Until it is in, an event posted meanwhile would be taken
    // as counted in the starting counts and lost, so the registration waits for it (the answer
    // comes on the client library's thread; a server that does not answer is not waited for
    // longer than the limit).
    std::shared_ptr<State> s = state_;
    std::unique_lock<std::mutex> lock(s->mutex);
    s->firstDelivery.wait_for(lock, std::chrono::seconds(5), [&] { return s->primed || s->delivered || !s->owner; });
}

void Events::arm()
{
    std::shared_ptr<State> s = state_;
    std::vector<uint8_t> block;
    unsigned armNo;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (s->handle)
            return; // already waiting
        armNo = ++s->armNo;
        block = s->request;
    }
    Callback* cb = new Callback(s, armNo);
    IAttachment* att = conn_->attachment();
    IEvents* h = nullptr;
    try {
        h = api::call([&](api::Status& st) { return att->queEvents(&st, cb, unsigned(block.size()), block.data()); });
    } catch (...) {
        cb->release();
        throw;
    }
    cb->release();
    bool drop = false;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (s->armNo == armNo && s->delivered)
            drop = true; // fired already; deliver() re-arms
        else
            s->handle = h;
    }
    if (drop)
        h->release();
}

void Events::unregisterEvents()
{
    std::shared_ptr<State> s = std::move(state_);
    if (!s)
        return;
    IEvents* h = nullptr;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->owner = nullptr;
        ++s->armNo;
        h = s->handle;
        s->handle = nullptr;
    }
    if (h) {
        try {
            if (conn_ && conn_->connected())
                api::call([&](api::Status& st) {
                    h->cancel(&st);
                    return 0;
                });
            else
                h->release();
        } catch (const Error&) {
            h->release();
        }
    }
    // the receiver is deleted on the main thread after pending deliveries
    if (s->receiverOwner) {
        QObject* r = s->receiverOwner.release();
        r->deleteLater();
    }
}

void Events::connectionGone()
{
    unregisterEvents();
    conn_ = nullptr;
}

} // namespace fb
