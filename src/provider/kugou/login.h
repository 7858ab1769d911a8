// Kugou's login from the terminal: the web player's QR code, scanned with
// the Kugou app, and the session it leaves, stored as a browser's would be.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

#include "provider/kugou/model.h"
#include "provider/provider.h"
#include "utils/error.h"
#include "utils/json_record.h"

namespace tunegrab::provider::kugou {

// The values a login is bound to, made once and kept with its session:
// `guid` the MD5 (hex) of a random UUID, `mid` the MD5 of that guid read as
// one hexadecimal number and written in decimal.
struct Device {
    std::string guid;
    std::string mid;
};
Device NewDevice();
// The mid of a guid, as the service derives it.
std::string MidOf(std::string_view guid);

// The QR code's key, and the poll's answer: 0 expired, 1 waiting for the
// scan, 2 scanned, 4 done (then with the token and the user id).
struct QrCodeData {
    std::string Qrcode;

    friend constexpr auto JsonFields(std::type_identity<QrCodeData>) {
        return std::tuple{utils::JsonField("qrcode", &QrCodeData::Qrcode)};
    }
};
struct QrCodeResponse : ShareStatus {
    QrCodeData Data;

    friend constexpr auto JsonFields(std::type_identity<QrCodeResponse>) {
        return std::tuple_cat(JsonFields(std::type_identity<ShareStatus>{}),
                              std::tuple{utils::JsonField("data", &QrCodeResponse::Data)});
    }
};

struct QrStatusData {
    std::int64_t Status = -1;
    std::string Token;
    std::int64_t UserId = 0;

    friend constexpr auto JsonFields(std::type_identity<QrStatusData>) {
        return std::tuple{utils::JsonField("status", &QrStatusData::Status),
                          utils::JsonField("token", &QrStatusData::Token),
                          utils::JsonField("userid", &QrStatusData::UserId)};
    }
};
struct QrStatusResponse : ShareStatus {
    QrStatusData Data;

    friend constexpr auto JsonFields(std::type_identity<QrStatusResponse>) {
        return std::tuple_cat(JsonFields(std::type_identity<ShareStatus>{}),
                              std::tuple{utils::JsonField("data", &QrStatusResponse::Data)});
    }
};

// -login kugou: shows the code on the terminal, follows the scan, and
// stores the session as the web player's cookies (`KuGoo` with the user id
// and the token, `kg_mid`, `kg_dfid`), so that every Kugou call of later
// runs carries it and the same device values. Without a terminal, or where
// the code expired or nobody confirmed it in time, it fails saying what to
// do; nothing is then stored.
Result<> QrLogin(const Context& run);

}  // namespace tunegrab::provider::kugou
