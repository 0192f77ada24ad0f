#pragma once
// Little-endian fields of on-disk structures, files and messages, read from and written to
// byte buffers whatever the machine's byte order. Header-only plain C++, so that every layer
// from the registry hives up shares it. Outside constant evaluation a field is one load or
// store (swapped on a big-endian machine), so hashing and compression loops use these too.
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace rtl {

namespace endian_detail {

template<typename T> T FromLe(T v)
{
    if constexpr (std::endian::native == std::endian::big) {
        if constexpr (sizeof(T) == 2)
            return static_cast<T>(__builtin_bswap16(v));
        else if constexpr (sizeof(T) == 4)
            return static_cast<T>(__builtin_bswap32(v));
        else
            return static_cast<T>(__builtin_bswap64(v));
    }
    return v;
}

template<typename T> constexpr T Get(const uint8_t* p)
{
    if (std::is_constant_evaluated()) {
        T v = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            v |= static_cast<T>(static_cast<T>(p[i]) << (8 * i));
        return v;
    }
    T v;
    std::memcpy(&v, p, sizeof(T));
    return FromLe(v);
}

template<typename T> constexpr void Put(uint8_t* p, T v)
{
    if (std::is_constant_evaluated()) {
        for (size_t i = 0; i < sizeof(T); ++i)
            p[i] = static_cast<uint8_t>(v >> (8 * i));
        return;
    }
    v = FromLe(v);
    std::memcpy(p, &v, sizeof(T));
}

} // namespace endian_detail

constexpr uint16_t GetLe16(const uint8_t* p)
{
    return endian_detail::Get<uint16_t>(p);
}
constexpr uint32_t GetLe32(const uint8_t* p)
{
    return endian_detail::Get<uint32_t>(p);
}
// a three-byte field
constexpr uint32_t GetLe24(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}
constexpr uint64_t GetLe64(const uint8_t* p)
{
    return endian_detail::Get<uint64_t>(p);
}
constexpr void PutLe16(uint8_t* p, uint16_t v)
{
    endian_detail::Put(p, v);
}
constexpr void PutLe32(uint8_t* p, uint32_t v)
{
    endian_detail::Put(p, v);
}
constexpr void PutLe64(uint8_t* p, uint64_t v)
{
    endian_detail::Put(p, v);
}

} // namespace rtl
