#include "provider/netease/crypto.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>

#include "conf/settings.h"
#include "utils/reverse.h"

namespace tunegrab::provider::netease {
namespace {

// AES-128-CBC with OpenSSL's own padding and base64, independent of ours.
std::string Reference(const std::string& data, const std::string& key) {
    const std::string iv = Settings{}.iv;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    std::vector<unsigned char> out(data.size() + 32);
    int written = 0, finished = 0;
    EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    EVP_EncryptUpdate(context, out.data(), &written,
                      reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<int>(data.size()));
    EVP_EncryptFinal_ex(context, out.data() + written, &finished);
    EVP_CIPHER_CTX_free(context);
    std::string encoded(4 * ((static_cast<std::size_t>(written + finished) + 2) / 3) + 1, '\0');
    encoded.resize(static_cast<std::size_t>(EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(encoded.data()), out.data(), written + finished)));
    return encoded;
}

TEST(NeteaseCrypto, MatchesAnIndependentComputation) {
    const std::string key = "abcdefghijklmnop";
    const std::string data = R"({"c":"[{\"id\":42}]"})";
    auto encrypted = Encrypt(Settings{}, data, [&] { return key; });
    ASSERT_TRUE(encrypted.has_value());
    const std::string preset = Settings{}.preset_key;
    EXPECT_EQ(encrypted->params, Reference(Reference(data, preset), key));

    // encSecKey = (the key read little-endian) ^ 65537 mod n.
    std::string reversed(key.rbegin(), key.rend());
    BIGNUM* m = BN_bin2bn(reinterpret_cast<const unsigned char*>(reversed.data()), 16, nullptr);
    BIGNUM* n = nullptr;
    BN_hex2bn(&n, Settings{}.rsa_modulus.c_str());
    BIGNUM* e = BN_new();
    BN_set_word(e, 65537);
    BIGNUM* c = BN_new();
    BN_CTX* context = BN_CTX_new();
    BN_mod_exp(c, m, e, n, context);
    unsigned char bytes[128];
    BN_bn2binpad(c, bytes, 128);
    std::string expected;
    for (unsigned char byte : bytes) expected += fmt::format("{:02x}", byte);
    BN_CTX_free(context);
    for (BIGNUM* number : {m, n, e, c}) BN_free(number);
    EXPECT_EQ(encrypted->encSecKey, expected);
}

TEST(NeteaseCrypto, Lengths) {
    const std::string preset = Settings{}.preset_key;
    const std::string iv = Settings{}.iv;
    for (std::size_t length : {0u, 2u, 15u, 16u, 17u, 300u}) {
        const std::string data(length, 'x');
        auto first = AesCbcEncrypt(data, preset, iv);
        ASSERT_TRUE(first.has_value());
        const std::size_t cipher = 16 * (length / 16 + 1);
        EXPECT_EQ(first->size(), 4 * ((cipher + 2) / 3)) << length;
    }
    auto braces = Encrypt(Settings{}, "{}");
    ASSERT_TRUE(braces.has_value());
    EXPECT_EQ(braces->params.size(), 44u);
    EXPECT_EQ(braces->encSecKey.size(), 256u);
    EXPECT_THAT(braces->encSecKey, ::testing::MatchesRegex("[0-9a-f]+"));
    EXPECT_NE(Encrypt(Settings{}, "{}")->params,
              braces->params);  // a new key each call, as a rule

    EXPECT_FALSE(AesCbcEncrypt("x", "short", iv).has_value());
    EXPECT_EQ(*RsaEncrypt(std::string(1, '\x02'), "ff", 3), std::string(254, '0') + "08");
}

TEST(NeteaseCrypto, PaddingAlwaysAddsSomething) {
    EXPECT_EQ(pkcs5Padding(std::string(16, 'a'), 16),
              std::string(16, 'a') + std::string(16, '\x10'));
    EXPECT_EQ(pkcs5Padding("", 16), std::string(16, '\x10'));
    EXPECT_EQ(pkcs5Padding(std::string(15, 'a'), 16), std::string(15, 'a') + "\x01");
}

TEST(NeteaseCrypto, SecretKeysAndReversal) {
    const std::string alphabet = "ab";
    const std::string key = CreateSecretKey(64, alphabet);
    EXPECT_EQ(key.size(), 64u);
    EXPECT_THAT(key, ::testing::MatchesRegex("[ab]+"));
    EXPECT_NE(key.find('a'), std::string::npos);
    EXPECT_NE(key.find('b'), std::string::npos);

    std::string bytes = "abc";
    const auto reversed = utils::BytesReverse(std::span<char>(bytes));
    EXPECT_EQ(bytes, "cba");
    EXPECT_EQ(reversed.data(), bytes.data());
    std::string one = "x", none;
    utils::BytesReverse(std::span<char>(one));
    utils::BytesReverse(std::span<char>(none));
    EXPECT_EQ(one, "x");
}

}  // namespace
}  // namespace tunegrab::provider::netease
