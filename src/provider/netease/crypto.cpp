/*
 * Produces the two form fields of an encrypted NetEase call. Encrypt runs the data through
 * AesCbcEncrypt twice, first with the preset key from the settings and then with a key made for
 * this call, and passes that second key, reversed, through RsaEncrypt. The steps depend on their
 * order, since the second pass takes the base64 text of the first. OpenSSL objects sit in
 * unique_ptr wrappers that free them on early returns, and a failing step ends the whole call with
 * its error.
 */
#include "provider/netease/crypto.h"

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "conf/settings.h"
#include "utils/digest.h"
#include "utils/reverse.h"

namespace tunegrab::provider::netease {
namespace {

constexpr std::string_view kKeyAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// Sixteen characters make a 16-byte key, so the second pass uses AES-128; another length must be
// 24 or 32, or AesCbcEncrypt refuses it.
constexpr std::size_t kKeyLength = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using BigNumber = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using BigNumberContext = std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)>;

}  // namespace

std::string pkcs5Padding(std::string_view data, std::size_t block_size) {
    // With blocks of 16, 20 bytes get 12 bytes of value 12, and 32 bytes get a full block of 16.
    // The block size must not be zero, and must be at most 255 for the value to fit in one byte.
    const std::size_t padding = block_size - data.size() % block_size;
    std::string padded(data);
    padded.append(padding, static_cast<char>(padding));
    return padded;
}

Result<std::string> AesCbcEncrypt(std::string_view data, std::string_view key,
                                  std::string_view iv) {
    const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_cbc()
                               : key.size() == 24 ? EVP_aes_192_cbc()
                               : key.size() == 32 ? EVP_aes_256_cbc()
                                                  : nullptr;
    if (cipher == nullptr) {
        return std::unexpected(
            Errorf("crypto/aes: invalid key size {}", static_cast<int>(key.size())));
    }
    // EVP_EncryptInit_ex receives bare pointers and reads as many bytes as the cipher calls for,
    // so the sizes of the key and the IV must be checked before it.
    if (iv.size() != 16)
        return std::unexpected(Error("crypto/aes: IV length must equal block size"));
    const std::string padded = pkcs5Padding(data, 16);
    // Leaves one block more than the padded data, the room that OpenSSL asks for in an update: 20
    // bytes of data are padded to 32 and get a buffer of 48.
    std::vector<unsigned char> ciphertext(padded.size() + 16);
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int written = 0;
    int finished = 0;
    // The padding is ours, so the cipher adds none of its own.
    if (!context ||
        EVP_EncryptInit_ex(context.get(), cipher, nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()),
                           reinterpret_cast<const unsigned char*>(iv.data())) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_EncryptUpdate(context.get(), ciphertext.data(), &written,
                          reinterpret_cast<const unsigned char*>(padded.data()),
                          static_cast<int>(padded.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), ciphertext.data() + written, &finished) != 1) {
        return std::unexpected(Error("crypto/aes: encryption failed"));
    }
    // Encodes only the bytes that were written, not the spare block. The padded length is a
    // multiple of 16, so the final step has nothing left over to reject.
    return utils::Base64(
        std::span(ciphertext.data(), static_cast<std::size_t>(written + finished)));
}

std::string CreateSecretKey(std::size_t length, std::string_view alphabet) {
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    std::mt19937_64 generator(static_cast<std::uint64_t>(nanoseconds));
    // Both bounds are inclusive, hence the minus one: the 62 characters of kKeyAlphabet give 0 to
    // 61. The alphabet must not be empty, or the subtraction wraps round.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string key(length, '\0');
    for (char& c : key) c = alphabet[pick(generator)];
    return key;
}

Result<std::string> RsaEncrypt(std::string_view data, std::string_view modulus_hex,
                               unsigned long exponent) {
    BigNumber message(BN_bin2bn(reinterpret_cast<const unsigned char*>(data.data()),
                                static_cast<int>(data.size()), nullptr),
                      &BN_free);
    BIGNUM* parsed = nullptr;
    // BN_hex2bn needs a terminated string, which a string_view does not promise. It returns the
    // number of digits it read, so "12x4" gives 2 instead of 4 and is refused.
    const std::string modulus_text(modulus_hex);
    if (BN_hex2bn(&parsed, modulus_text.c_str()) != static_cast<int>(modulus_text.size())) {
        BN_free(parsed);
        return std::unexpected(Error("crypto/rsa: the modulus is not hexadecimal"));
    }
    BigNumber modulus(parsed, &BN_free);
    BigNumber power(BN_new(), &BN_free);
    BigNumber result(BN_new(), &BN_free);
    BigNumberContext context(BN_CTX_new(), &BN_CTX_free);
    if (!message || !power || !result || !context || BN_is_zero(modulus.get()) ||
        BN_set_word(power.get(), exponent) != 1 ||
        BN_mod_exp(result.get(), message.get(), power.get(), modulus.get(), context.get()) != 1) {
        return std::unexpected(Error("crypto/rsa: modular exponentiation failed"));
    }
    char* hex = BN_bn2hex(result.get());
    if (hex == nullptr) return std::unexpected(Error("out of memory"));
    std::string text(hex);
    // The text was allocated by OpenSSL, so it goes back through OPENSSL_free once it has been
    // copied.
    OPENSSL_free(hex);
    for (char& c : text) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    // BN_bn2hex writes "0" for zero and no leading zeros otherwise.
    if (text.size() < 256) text.insert(0, 256 - text.size(), '0');
    // A result of 254 digits has gained two leading zeros by now; one of 256 or more is returned
    // at its own length.
    return text;
}

Result<Encrypted> Encrypt(const Settings& settings, std::string_view data) {
    return Encrypt(settings, data, [] { return CreateSecretKey(kKeyLength, kKeyAlphabet); });
}

Result<Encrypted> Encrypt(const Settings& settings, std::string_view data,
                          const SecretKeyMaker& make_key) {
    auto first = AesCbcEncrypt(data, settings.preset_key, settings.iv);
    if (!first) return std::unexpected(first.error());
    std::string key = make_key();
    // Encrypts the base64 text, not the raw ciphertext: 20 bytes of data make 32 of ciphertext and
    // 44 of base64, which are padded to 48 and give 64 characters in the end.
    auto params = AesCbcEncrypt(*first, key, settings.iv);
    if (!params) return std::unexpected(params.error());
    // Reverses the key in place, so it must come after the second AES pass, which uses the key in
    // its original order; only the RSA step takes the reversed one.
    utils::BytesReverse(std::span<char>(key));
    auto encSecKey =
        RsaEncrypt(key, settings.rsa_modulus, static_cast<unsigned long>(settings.rsa_exponent));
    if (!encSecKey) return std::unexpected(encSecKey.error());
    return Encrypted{std::move(*params), std::move(*encSecKey)};
}

}  // namespace tunegrab::provider::netease
