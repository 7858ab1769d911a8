#include "conf/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "scribe/scribe.h"
#include "utils/ascii.h"
#include "utils/file.h"
#include "utils/path.h"
#include "utils/utf8.h"

namespace tunegrab::conf {
namespace {

// Far beyond any session's cookies; a larger file is not ours.
constexpr std::size_t kMaxConfigBytes = 1 << 20;

constexpr int kDefaultRetries = 3;
// With the delay doubling each time, more would wait for hours.
constexpr int kMaxRetries = 10;

}  // namespace

Result<> Init(Config& config, const Flags& flags) {
    if (flags.verbose) scribe::SetLevel(scribe::LevelDebug);

    std::int64_t tasks_count = flags.tasks_count;
    if (tasks_count < 1 || tasks_count > 16) {
        scribe::Warnf("Invalid n parameter, use default value: -n takes 1 to 16, not {}",
                      static_cast<long long>(tasks_count));
        tasks_count = 1;
    }

    std::error_code failure;
    const std::filesystem::path workspace = std::filesystem::current_path(failure);
    if (failure) return std::unexpected(Error("getwd: " + failure.message()));

    config.file_path_ = (workspace / "tunegrab.json").string();
    if (auto loaded = Load(config, config.file_path_); !loaded) {
        scribe::Warn("Load config file failed, you may run for the first time");
        // A file that is there but not a configuration holds what a user may
        // still need (a session): it goes aside before anything is written.
        // Anything else in its place (a FIFO, a device, a directory) is left
        // where it is; only a missing file is the quiet first run.
        std::error_code unused;
        const auto kind = std::filesystem::symlink_status(config.file_path_, unused).type();
        const std::string cause = loaded.error().Text();
        if (kind == std::filesystem::file_type::regular) {
            if (auto aside = KeepAside(config.file_path_, std::chrono::system_clock::now())) {
                scribe::Warnf("cause: {}; the file is kept as {}", cause,
                              std::filesystem::path(*aside).filename().string());
            } else {
                scribe::Warnf("cause: {}; it could not be kept aside ({}), so it is left as it is",
                              cause, aside.error().Text());
                config.keep_file_ = aside.error();
            }
        } else if (kind != std::filesystem::file_type::not_found &&
                   kind != std::filesystem::file_type::none) {
            scribe::Warnf("cause: {}; it is left where it is", cause);
            // And stays there: a save would replace it with a file.
            config.keep_file_ =
                Errorf("{} is no regular file; it is left where it is", config.file_path_);
        }
    }

    const std::optional<Quality> quality = QualityNamed(flags.quality);
    if (!quality) {
        return std::unexpected(Errorf(
            "invalid quality \"{}\": standard, higher, exhigh, lossless or hires", flags.quality));
    }

    if (!flags.login.empty() && flags.login != "phone" && flags.login != "qr" &&
        flags.login != "kugou") {
        return std::unexpected(Errorf("invalid login \"{}\": phone, qr or kugou", flags.login));
    }

    std::int64_t retries = flags.retries;
    if (retries < 0 || retries > kMaxRetries) {
        scribe::Warnf("Invalid retries parameter, use {}", kDefaultRetries);
        retries = kDefaultRetries;
    }

    // Relative to the working directory, as a user typing it means.
    const std::filesystem::path download_base =
        flags.output_dir.empty() ? workspace : workspace / flags.output_dir;
    const std::string download_dir = (download_base / "downloads").lexically_normal().string();
    if (auto built = utils::BuildPathIfNotExist(download_dir); !built) return built;

    config.Workspace = workspace.string();
    config.DownloadDir = download_dir;
    config.DownloadOverwrite = flags.overwrite;
    config.DownloadPreviews = flags.preview;
    config.Lyrics = flags.lyrics;
    config.Quality = *quality;
    // NetEase's way of logging in; another service's login is no way of
    // NetEase's.
    config.LoginMethod = flags.login == "phone" || flags.login == "qr" ? flags.login : "";
    config.ConcurrentDownloadTasksCount = static_cast<int>(tasks_count);
    config.Retries = static_cast<int>(retries);
    return {};
}

Result<> Load(Config& config, const std::string& path) {
    auto content = utils::ReadFile(path, kMaxConfigBytes);
    if (!content) return std::unexpected(content.error());
    if (auto decoded = DecodeConfig(*content, config); !decoded) return decoded;
    config.loaded_ = std::move(*content);
    return {};
}

Result<> DecodeConfig(std::string_view content, Config& config) {
    // Repairing the bytes would store a changed session without a word.
    if (!utils::IsValidUtf8(content)) return std::unexpected(Error("not valid UTF-8"));
    auto json = utils::ParseJson(content);
    if (!json) return std::unexpected(json.error());
    // A second value after the first may hold the session: the file is not
    // one configuration, and rewriting it would lose what follows.
    if (auto values = utils::ParseJsonValues(content); !values || values->size() != 1) {
        return std::unexpected(Error("more than one JSON value"));
    }
    // null is what an empty configuration was always written as by some
    // versions: nothing stored, nothing damaged.
    if (json->is_null()) return {};
    if (!json->is_object()) return std::unexpected(Error("not a JSON object"));
    const bool has_sessions = std::ranges::any_of(json->items(), [](const auto& member) {
        return utils::EqualFoldAscii(member.key(), "cookies") ||
               utils::EqualFoldAscii(member.key(), "sessions") ||
               utils::EqualFoldAscii(member.key(), "deviceId");
    });
    if (!json->empty() && !has_sessions) {
        return std::unexpected(Error("a JSON object without \"cookies\" or \"sessions\""));
    }
    return utils::DecodeJsonValue(*json, config);
}

const std::vector<kite::Cookie>& Config::SessionOf(std::string_view service) const {
    static const std::vector<kite::Cookie> kNone;
    for (const StoredSession& session : Sessions) {
        if (session.Service == service) return session.Cookies;
    }
    return kNone;
}

void Config::StoreSession(std::string_view service, std::vector<kite::Cookie> cookies) {
    std::erase_if(Sessions,
                  [&](const StoredSession& session) { return session.Service == service; });
    if (!cookies.empty()) Sessions.push_back({std::string(service), std::move(cookies)});
}

Result<std::string> KeepAside(const std::string& path, std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &parts);
    const std::string base = path + ".bad-" + stamp;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        // A second name for the file first, so that nothing already kept
        // aside is ever replaced; then the first name goes.
        if (::link(path.c_str(), aside.c_str()) != 0) {
            if (errno == EEXIST) continue;
            return std::unexpected(SystemError("link", aside, errno));
        }
        if (::unlink(path.c_str()) != 0) return std::unexpected(SystemError("unlink", path, errno));
        if (::chmod(aside.c_str(), 0600) != 0) {
            return std::unexpected(SystemError("chmod", aside, errno));
        }
        return aside;
    }
    return std::unexpected(Error("no free name beside " + path));
}

Result<> Config::Save() const {
    if (keep_file_) return std::unexpected(*keep_file_);
    auto json = utils::EncodeJson(*this);
    if (!json) return std::unexpected(json.error());
    const std::string content = utils::WriteJson(*json, 4);
    // The next run would refuse it, and lose the session with it.
    if (content.size() > kMaxConfigBytes) {
        return std::unexpected(
            Errorf("the configuration would be {} bytes, more than the {} a "
                   "run reads; it is not written",
                   content.size(), kMaxConfigBytes));
    }
    // Most runs change nothing: rewriting the same bytes would cost a sync
    // of the disk on every start. The file must still be a plain file that
    // only its owner may read, as a new one would be.
    struct stat status {};
    if (loaded_ == content && ::lstat(file_path_.c_str(), &status) == 0 &&
        S_ISREG(status.st_mode) && (status.st_mode & 077) == 0) {
        return {};
    }
    auto file = utils::ReplacementFile::Create(file_path_, 0600);
    if (!file) return std::unexpected(file.error());
    if (auto written = file->Write(content); !written) return written;
    return file->Commit();
}

}  // namespace tunegrab::conf
