// MD5, SHA-1 and SHA-256 against the published test vectors, fed in pieces that
// straddle their 64-byte blocks.
#include "disk/Digest.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(Digest, PublishedVectors) {
    // Fifty-six bytes leave no room in the first 64-byte block for the padding byte and the 8-byte
    // length, so this text's digest spans two blocks.
    const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::string million(1000000, 'a');
    // Texts are held by pointer, so the million-byte string is built once and shared by three
    // rows.
    struct Vector {
        const char* algorithm;
        const std::string* text;
        const char* hex;
    };
    const std::string empty;
    const std::string abc = "abc";
    const Vector vectors[] = {
        {"MD5", &empty, "d41d8cd98f00b204e9800998ecf8427e"},
        {"MD5", &abc, "900150983cd24fb0d6963f7d28e17f72"},
        {"MD5", &million, "7707d6ae4e027c70eea2a935c2296f21"},
        {"SHA1", &abc, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"SHA-1", &twoBlocks, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"sha1", &million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"SHA256", &abc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"SHA256", &twoBlocks, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"SHA256", &million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Vector& vector : vectors) {
        SCOPED_TRACE(std::string(vector.algorithm) + " of " + std::to_string(vector.text->size()) + " bytes");
        // The rows spell the SHA-1 name three ways, and each spelling must be accepted.
        const auto digest = makeDigest(vector.algorithm);
        ASSERT_TRUE(digest);
        // Piece sizes run 1, 8, 57, 7, 50, 89 and stay between 1 and 131, so pieces straddle block
        // edges; the empty text gets no update at all.
        for (std::size_t at = 0, piece = 1; at < vector.text->size(); at += piece, piece = piece * 7 % 131 + 1)
            digest->update(vector.text->data() + at, std::min(piece, vector.text->size() - at));
        EXPECT_EQ(digest->hex(), vector.hex);
    }
    EXPECT_FALSE(makeDigest("CRC32"));
}

}  // namespace
}  // namespace quillon
