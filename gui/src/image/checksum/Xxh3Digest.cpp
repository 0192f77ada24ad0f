// The 128-bit XXH3 digest over the xxHash library's streaming state.
#include "gui/src/image/checksum/HashAlgorithms.h"

#define XXH_STATIC_LINKING_ONLY // the size of the streaming state
#include <xxhash.h>
#ifdef VELMARO_XXH3_DISPATCH
// the library's entry points that choose the processor's widest vector unit
#include <xxh_x86dispatch.h>
#endif

#include <cstring>

namespace checksum::detail {

namespace {

static_assert(sizeof(XXH3_state_t) <= sizeof(Xxh3Context::state) && alignof(XXH3_state_t) <= alignof(Xxh3Context));

XXH3_state_t* StateOf(Xxh3Context& ctx)
{
    return reinterpret_cast<XXH3_state_t*>(ctx.state);
}

} // namespace

void Xxh3Init(Xxh3Context& ctx)
{
    XXH3_128bits_reset(StateOf(ctx));
}

void Xxh3Update(Xxh3Context& ctx, const uint8_t* data, uint32_t length)
{
    if (!length)
        return;
#ifdef VELMARO_XXH3_DISPATCH
    XXH3_128bits_update_dispatch(StateOf(ctx), data, length);
#else
    XXH3_128bits_update(StateOf(ctx), data, length);
#endif
}

void Xxh3Final(uint8_t digest[16], Xxh3Context& ctx)
{
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(StateOf(ctx)));
    std::memcpy(digest, canonical.digest, sizeof canonical.digest);
}

} // namespace checksum::detail
