#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qz::test {

// `size` zero bytes deflated as tightly as zlib can, made in pieces so that the zeros never sit in
// memory whole; `windowBits` as deflateInit2 takes it (15 + 16 for gzip, -15 for a raw stream).
// `crc` receives the CRC-32 of the zeros.
inline std::vector<std::uint8_t> deflateZeros(std::uint64_t size, int windowBits, std::uint32_t& crc) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<Bytef> zeros(1 << 20, 0);
    std::vector<std::uint8_t> packed;
    std::vector<Bytef> piece(1 << 16);
    crc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        const auto take = static_cast<uInt>(std::min<std::uint64_t>(size, zeros.size()));
        size -= take;
        crc = static_cast<std::uint32_t>(crc32(crc, zeros.data(), take));
        stream.next_in = zeros.data();
        stream.avail_in = take;
        do {
            stream.next_out = piece.data();
            stream.avail_out = static_cast<uInt>(piece.size());
            result = deflate(&stream, size == 0 ? Z_FINISH : Z_NO_FLUSH);
            packed.insert(packed.end(), piece.data(), stream.next_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return packed;
}

// A gzip stream of `size` zero bytes.
inline std::vector<std::uint8_t> gzipZeros(std::uint64_t size) {
    std::uint32_t crc = 0;
    return deflateZeros(size, 15 + 16, crc);
}

} // namespace qz::test
