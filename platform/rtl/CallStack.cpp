#include "platform/rtl/CallStack.h"

#include <backtrace.h>
#include <cstdlib>
#include <cxxabi.h>
#include <unwind.h>

namespace rtl {

namespace {

constexpr int MaxFrames = 64;

struct UnwindData
{
    std::vector<std::uintptr_t>* out;
    int skip;
};

_Unwind_Reason_Code collect(struct _Unwind_Context* ctx, void* arg)
{
    auto* d = static_cast<UnwindData*>(arg);
    const std::uintptr_t ip = _Unwind_GetIP(ctx);
    if (ip == 0)
        return _URC_END_OF_STACK;
    if (d->skip > 0) {
        --d->skip;
        return _URC_NO_REASON;
    }
    d->out->push_back(ip);
    return int(d->out->size()) >= MaxFrames ? _URC_END_OF_STACK : _URC_NO_REASON;
}

void ignoreError(void*, const char*, int) { }

backtrace_state* debugInfo()
{
    // libbacktrace keeps its state for the life of the process
    static backtrace_state* state = backtrace_create_state(nullptr, 1, ignoreError, nullptr);
    return state;
}

int takeLine(void* data, std::uintptr_t, const char* file, int line, const char* function)
{
    auto* f = static_cast<StackFrame*>(data);
    if (file)
        f->file = QString::fromUtf8(file);
    f->line = line;
    if (function)
        f->function = demangle(function);
    return 1; // the innermost (inlined) function is the place of the code
}

void takeSymbol(void* data, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t)
{
    auto* f = static_cast<StackFrame*>(data);
    if (symbol && f->function.isEmpty())
        f->function = demangle(symbol);
}

} // namespace

QString demangle(const char* name)
{
    if (!name)
        return {};
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString out = QString::fromUtf8(status == 0 && d ? d : name);
    std::free(d);
    return out;
}

// out of line even inside this file: its own frame is the first one skipped
__attribute__((noinline)) CallStack CallStack::capture(int skip)
{
    CallStack s;
    s.addresses_.reserve(MaxFrames);
    UnwindData d { &s.addresses_, skip + 1 }; // not this function itself
    _Unwind_Backtrace(collect, &d);
    return s;
}

StackFrame CallStack::resolve(std::uintptr_t returnAddress)
{
    StackFrame f;
    f.address = returnAddress;
    if (backtrace_state* st = debugInfo()) {
        const std::uintptr_t pc = returnAddress - 1; // inside the call instruction
        backtrace_pcinfo(st, pc, takeLine, ignoreError, &f);
        // Line tables alone may name a function only by its short name ("TestBody"); the
        // symbol table then gives the qualified one, unless the code was inlined from elsewhere.
        if (f.function.isEmpty() || !f.function.contains(u"::")) {
            StackFrame symbol;
            backtrace_syminfo(st, pc, takeSymbol, ignoreError, &symbol);
            if (!symbol.function.isEmpty() && (f.function.isEmpty() || symbol.function.contains(f.function)))
                f.function = symbol.function;
        }
    }
    return f;
}

std::vector<StackFrame> CallStack::resolve() const
{
    std::vector<StackFrame> out;
    out.reserve(addresses_.size());
    for (std::uintptr_t a : addresses_)
        out.push_back(resolve(a));
    return out;
}

// The constructors stay out of line, so that the number of frames to skip is known; the empty
// statement after the last call keeps the compiler from turning that call into a jump, which
// would take the constructor's frame off the stack.
__attribute__((noinline)) StackTraced::StackTraced(int skip)
    : stack_(CallStack::capture(2 + skip)) // not this constructor nor the one of the exception
{
    asm volatile("");
}

__attribute__((noinline)) TracedError::TracedError(const std::string& what)
    : std::runtime_error(what)
{
    asm volatile("");
}

__attribute__((noinline)) TracedError::TracedError(const char* what)
    : std::runtime_error(what)
{
    asm volatile("");
}

} // namespace rtl
