// Message digests of a whole virtual disk, to check the hashes an image recorded:
// MD5 (RFC 1321), SHA-1 and SHA-256 (FIPS 180-4).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace quillon {

// The 64-byte block framing the three share; they differ in the compression of a
// block, their state words and the byte order of the length and of the result.
class Digest {
public:
    virtual ~Digest() = default;

    void update(const void* data, std::size_t size);
    // Finishes the digest; lower-case hex.
    std::string hex();

protected:
    Digest(bool bigEndian, std::initializer_list<std::uint32_t> initial);
    virtual void compress(const std::uint8_t* block) = 0;
    // Adds a block's working words to the state words.
    void addToState(const std::uint32_t* words);

    std::array<std::uint32_t, 8> state{};

private:
    const bool bigEndian;
    const std::size_t stateWords;
    std::array<std::uint8_t, 64> block{};
    std::size_t filled = 0;
    std::uint64_t length = 0;
};

class Md5 : public Digest {
public:
    Md5() : Digest(false, {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}) {}

private:
    void compress(const std::uint8_t* block) override;
};

class Sha1 : public Digest {
public:
    Sha1() : Digest(true, {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0}) {}

private:
    void compress(const std::uint8_t* block) override;
};

class Sha256 : public Digest {
public:
    Sha256()
        : Digest(true, {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}) {}

private:
    void compress(const std::uint8_t* block) override;
};

// The digest an algorithm name stands for ("MD5", "SHA1", "SHA-1", "SHA256", any
// case); null for others.
std::unique_ptr<Digest> makeDigest(std::string_view algorithm);

}  // namespace quillon
