#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the engine's status records are little-endian");

// One field of a status record the engine wrote into a buffer of ours, read at its byte offset.
template <typename T, std::size_t Size> T recordField(const std::array<std::byte, Size>& record, std::size_t offset) {
    static_assert(sizeof(T) <= Size);
    T value;
    std::memcpy(&value, record.data() + offset, sizeof(T));
    return value;
}
