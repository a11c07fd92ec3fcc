// Message digests: MD5, SHA-1 and SHA-256.
#include "disk/Digest.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace quillon {

namespace {

// Rotations by 1 to 31 places; every call below passes a constant shift in that range.
std::uint32_t rotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
std::uint32_t rotateRight(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// SHA-1 and SHA-256 read each 32-bit message word with its most significant byte first; littleWord
// below is MD5's reverse order.
std::uint32_t bigWord(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
}
std::uint32_t littleWord(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[3]} << 24) | (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[1]} << 8) | bytes[0];
}

}  // namespace

// stateWords is 4 for MD5, 5 for SHA-1 and 8 for SHA-256. Only that many leading words of the
// eight-word state are filled, summed and printed.
Digest::Digest(bool bigEndian, std::initializer_list<std::uint32_t> initial)
    : bigEndian(bigEndian), stateWords(initial.size()) {
    std::copy(initial.begin(), initial.end(), state.begin());
}

// Finishes a block: the words are the working copy after the rounds, and each is added modulo 2^32
// to its state word.
void Digest::addToState(const std::uint32_t* words) {
    for (std::size_t i = 0; i < stateWords; ++i) state[i] += words[i];
}

// Buffers a partial block and compresses each full 64 bytes as it arrives. For example, with 60
// bytes held and 10 added, 4 complete the block and are compressed, and the other 6 start the next
// block with filled at 6. length counts every byte passed in, including the padding that hex adds.
void Digest::update(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    length += size;
    if (filled > 0) {
        const std::size_t part = std::min(size, block.size() - filled);
        std::memcpy(block.data() + filled, bytes, part);
        filled += part;
        bytes += part;
        size -= part;
        if (filled < block.size()) return;
        compress(block.data());
        filled = 0;
    }
    // Whole blocks are compressed straight from the caller's memory without being copied into the
    // buffer.
    for (; size >= block.size(); bytes += block.size(), size -= block.size()) compress(bytes);
    std::memcpy(block.data(), bytes, size);
    filled = size;
}

// The bit count is taken before the padding bytes raise length. hex pads the data itself, so it
// gives the digest only on its first call; a later update or hex works on the padded data.
std::string Digest::hex() {
    const std::uint64_t bits = length * 8;
    const std::uint8_t one = 0x80;
    update(&one, 1);
    // After the 0x80 byte, zeros run until 56 bytes of the block are held, leaving 8 for the
    // length. For a 3-byte input the marker makes 4, and 52 zeros follow. For a 60-byte input the
    // marker makes 61; three zeros complete and compress that block, and 56 more zeros begin the
    // last one.
    const std::uint8_t zero = 0;
    while (filled != 56) update(&zero, 1);
    std::uint8_t tail[8];
    // SHA writes the 64-bit bit count most significant byte first, and MD5 least significant
    // first. These 8 bytes complete the final block, so filled ends at 0.
    for (int i = 0; i < 8; ++i) tail[i] = static_cast<std::uint8_t>(bits >> (bigEndian ? 56 - 8 * i : 8 * i));
    update(tail, sizeof tail);
    // The state words in order, each in the digest's byte order.
    constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t word = 0; word < stateWords; ++word)
        for (int i = 0; i < 4; ++i) {
            // Each state word gives two hex digits per byte. There are 32 digits for MD5, 40 for
            // SHA-1 and 64 for SHA-256.
            const auto byte = static_cast<std::uint8_t>(state[word] >> (bigEndian ? 24 - 8 * i : 8 * i));
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    return out;
}

void Md5::compress(const std::uint8_t* bytes) {
    static constexpr std::uint32_t k[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static constexpr int shift[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = littleWord(bytes + 4 * i);
    // v holds the working words a, b, c and d, in that order.
    std::array<std::uint32_t, 4> v{state[0], state[1], state[2], state[3]};
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t b = v[1], c = v[2], d = v[3];
        std::uint32_t f = 0;
        int g = 0;
        // There are four rounds of 16 steps. Each round has its own mixing function and its own
        // order of message words; at step 17, for instance, g is (5·17+1) mod 16 = 6.
        switch (i / 16) {
            case 0: f = (b & c) | (~b & d); g = i; break;
            case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
            case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
            default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        // The round's four shifts repeat: at step 17 the index is 1·4+1 = 5.
        const std::uint32_t rotated = rotateLeft(v[0] + f + k[i] + m[g], shift[i / 16 * 4 + i % 4]);
        // Each step moves every word one place: d becomes a, b plus the rotated sum becomes b, and
        // the old b and c move to c and d.
        v = {d, b + rotated, b, c};
    }
    addToState(v.data());
}

void Sha1::compress(const std::uint8_t* bytes) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i) w[i] = bigWord(bytes + 4 * i);
    // Expands the 16 message words to 80. Each new word comes from four earlier ones, rotated by
    // one.
    for (int i = 16; i < 80; ++i) w[i] = rotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::array<std::uint32_t, 5> v{state[0], state[1], state[2], state[3], state[4]};
    for (int i = 0; i < 80; ++i) {
        const std::uint32_t b = v[1], c = v[2], d = v[3];
        std::uint32_t f = 0;
        std::uint32_t k = 0;
        // There are four bands of 20 steps, each with its own function and constant. The first and
        // third bands use choice and majority; the second and fourth both use parity.
        if (i < 20) f = (b & c) | (~b & d), k = 0x5a827999;
        else if (i < 40) f = b ^ c ^ d, k = 0x6ed9eba1;
        else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8f1bbcdc;
        else f = b ^ c ^ d, k = 0xca62c1d6;
        // Only the new first word is computed. The rest shift down one place, and the old b is
        // rotated by 30 on its way into the third place.
        v = {rotateLeft(v[0], 5) + f + v[4] + k + w[i], v[0], rotateLeft(b, 30), c, d};
    }
    addToState(v.data());
}

void Sha256::compress(const std::uint8_t* bytes) {
    static constexpr std::uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = bigWord(bytes + 4 * i);
    // Expands to 64 words. Each new word is built from words 16, 15, 7 and 2 places back.
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotateRight(w[i - 15], 7) ^ rotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotateRight(w[i - 2], 17) ^ rotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // SHA-256 uses all eight state words, so the whole array is copied.
    std::array<std::uint32_t, 8> v = state;
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t s1 = rotateRight(v[4], 6) ^ rotateRight(v[4], 11) ^ rotateRight(v[4], 25);
        const std::uint32_t choose = (v[4] & v[5]) ^ (~v[4] & v[6]);
        const std::uint32_t t1 = v[7] + s1 + choose + k[i] + w[i];
        const std::uint32_t s0 = rotateRight(v[0], 2) ^ rotateRight(v[0], 13) ^ rotateRight(v[0], 22);
        const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
        // t1 enters both the new a and the new e. The other words shift down one place.
        v = {t1 + s0 + majority, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    addToState(v.data());
}

// Hyphens are dropped and letters are upper-cased before comparing, so "sha-256" and "Sha256" both
// give SHA-256. Any other name gives null, and callers leave that hash uncomputed.
std::unique_ptr<Digest> makeDigest(std::string_view algorithm) {
    std::string name;
    for (const char c : algorithm)
        if (c != '-') name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "MD5") return std::make_unique<Md5>();
    if (name == "SHA1") return std::make_unique<Sha1>();
    if (name == "SHA256") return std::make_unique<Sha256>();
    return nullptr;
}

}  // namespace quillon
