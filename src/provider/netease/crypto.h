// The encrypted form of NetEase web API calls: the parameter record's JSON
// encrypted twice with AES-128-CBC (`params`), and the key of the second pass
// encrypted with the service's RSA public key (`encSecKey`).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "conf/settings.h"
#include "provider/netease/settings.h"
#include "utils/error.h"

namespace tunegrab::provider::netease {

struct Encrypted {
    std::string params;     // base64
    std::string encSecKey;  // 256 lower-case hexadecimal digits
};

// Makes the per-call key of the second pass; replaceable in tests, which
// need a known key.
using SecretKeyMaker = std::function<std::string()>;

Result<Encrypted> Encrypt(const Settings& settings, std::string_view data);
Result<Encrypted> Encrypt(const Settings& settings, std::string_view data,
                          const SecretKeyMaker& make_key);

// Base64 of the AES-CBC ciphertext of the padded data; the key's length
// (16, 24 or 32 bytes) picks AES-128, -192 or -256.
Result<std::string> AesCbcEncrypt(std::string_view data, std::string_view key, std::string_view iv);

// Appends n - (length mod n) bytes of that value: always at least one.
std::string pkcs5Padding(std::string_view data, std::size_t block_size);

// `length` characters of the alphabet, drawn uniformly by a generator seeded
// from the clock in nanoseconds.
std::string CreateSecretKey(std::size_t length, std::string_view alphabet);

// The bare RSA operation: the data as a big-endian number to the power of
// the exponent, modulo the (hexadecimal) modulus, written in lower-case
// hexadecimal with at least 256 digits.
Result<std::string> RsaEncrypt(std::string_view data, std::string_view modulus_hex,
                               unsigned long exponent);

}  // namespace tunegrab::provider::netease
