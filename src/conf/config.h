// The run's configuration: the stored NetEase login cookies (the only part
// kept in tunegrab.json) and the workspace values taken from the command
// line and the working directory.
#pragma once

#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "conf/cookie_record.h"
#include "conf/flags.h"
#include "kite/cookie.h"
#include "utils/error.h"
#include "utils/json_record.h"

namespace tunegrab::conf {

struct Config {
    std::vector<kite::Cookie> Cookies;
    std::string Workspace;    // the working directory at start
    std::string DownloadDir;  // Workspace/downloads
    bool DownloadOverwrite = false;
    int ConcurrentDownloadTasksCount = 0;  // 1: serial; 2 to 16: concurrent

    // Writes the cookies to the file that Init located, replacing it whole:
    // readers see the old or the new content, never a part, and the file is
    // readable by its owner only.
    Result<> Save() const;

    // Only the cookies are stored; the rest always comes from the run.
    friend constexpr auto JsonFields(std::type_identity<Config>) {
        return std::tuple{utils::JsonFieldOmitEmpty("cookies", &Config::Cookies)};
    }

private:
    friend Result<> Init(Config& config, const Flags& flags);
    std::string file_path_;
};

// Applies the flags, locates the workspace, loads tunegrab.json from it and
// creates the downloads directory.
Result<> Init(Config& config, const Flags& flags);

// Decodes the file into the configuration; whatever could be decoded stays.
Result<> load(Config& config, const std::string& path);

}  // namespace tunegrab::conf
