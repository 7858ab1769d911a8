#include "conf/config.h"

#include <filesystem>
#include <system_error>

#include "scribe/scribe.h"
#include "utils/file.h"
#include "utils/path.h"

namespace tunegrab::conf {

Result<> Init(Config& config, const Flags& flags) {
    if (flags.verbose) scribe::SetLevel(scribe::LevelDebug);

    std::int64_t tasks_count = flags.tasks_count;
    if (tasks_count < 1 || tasks_count > 16) {
        scribe::Warn("Invalid n parameter, use default value");
        tasks_count = 1;
    }

    std::error_code failure;
    const std::filesystem::path workspace = std::filesystem::current_path(failure);
    if (failure) return std::unexpected(Error("getwd: " + failure.message()));

    config.file_path_ = (workspace / "tunegrab.json").string();
    if (!load(config, config.file_path_)) {
        scribe::Warn("Load config file failed, you may run for the first time");
    }

    const std::string download_dir = (workspace / "downloads").string();
    if (auto built = utils::BuildPathIfNotExist(download_dir); !built) return built;

    config.Workspace = workspace.string();
    config.DownloadDir = download_dir;
    config.DownloadOverwrite = flags.overwrite;
    config.ConcurrentDownloadTasksCount = static_cast<int>(tasks_count);
    return {};
}

Result<> load(Config& config, const std::string& path) {
    auto content = utils::ReadFile(path);
    if (!content) return std::unexpected(content.error());
    return utils::DecodeJson(std::string_view(*content), config);
}

Result<> Config::Save() const {
    auto json = utils::EncodeJson(*this);
    if (!json) return std::unexpected(json.error());
    auto file = utils::ReplacementFile::Create(file_path_, 0600);
    if (!file) return std::unexpected(file.error());
    if (auto written = file->Write(utils::WriteJson(*json, 4)); !written) return written;
    return file->Commit();
}

}  // namespace tunegrab::conf
