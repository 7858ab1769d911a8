/*
 * Plays the music service over HTTP: a client looks up a catalogue entry, asks for a track's
 * address, then downloads from it. The constructor sets up the routes, which answer from two maps
 * guarded by mu_: catalogue bodies by path, and tracks by rid. The Set methods fill both, and a
 * track's `media` value chooses how its address or download goes wrong. today_ switches between
 * two behaviours of the service, deciding which address route works and whether the catalogue asks
 * for a token.
 */
#include "support/fake_kuwo.h"

#include <nlohmann/json.hpp>
#include <thread>

#include "provider/kuwo/secret.h"
#include "support/audio.h"

namespace tunegrab::testing {

std::map<std::string, std::string> FakeKuwo::Environment() const {
    // Web and mobile share one server, while wapi_ has its own, because it serves the same
    // catalogue paths under other rules.
    return {{"TUNEGRAB_KUWO_WEB_HOST", Host()},
            {"TUNEGRAB_KUWO_MOBILE_HOST", Host()},
            {"TUNEGRAB_KUWO_WAPI_HOST", wapi_.Host()}};
}

namespace {

// The token cookie, and a Secret that is the one made from it (whatever
// its salt).
bool CarriesTheToken(const httplib::Request& q) {
    const std::string cookie = std::string(FakeKuwo::kTokenCookie) + "=" + FakeKuwo::kToken;
    // Looked for within the header, so other cookies may stand beside it.
    if (q.get_header_value("Cookie").find(cookie) == std::string::npos) return false;
    const std::string secret = q.get_header_value("Secret");
    // Without eight characters there is no salt to read, and the subtraction below would wrap
    // around.
    if (secret.size() < 8) return false;
    // The last eight hex digits are the salt: an ending of "0000002a" gives 42. Making the secret
    // again with that salt lets the whole string be compared, whichever salt the client picked.
    const auto salt =
        static_cast<std::uint32_t>(std::stoul(secret.substr(secret.size() - 8), nullptr, 16));
    const auto expected =
        provider::kuwo::KuwoSecret(FakeKuwo::kTokenCookie, FakeKuwo::kToken, salt);
    return expected && *expected == secret;
}

}  // namespace

FakeKuwo::FakeKuwo() {
    service_.Route("GET", "/", [this](const httplib::Request&, httplib::Response& r) {
        if (!today_) {
            r.status = 404;
            return;
        }
        // Hands out the cookie that the catalogue routes below look for.
        r.set_header("Set-Cookie", std::string(kTokenCookie) + "=" + kToken + "; Path=/");
        r.set_content("<!DOCTYPE html><html><body>kuwo</body></html>", "text/html");
    });
    for (const std::string path :
         {"/api/www/music/musicInfo", "/api/www/artist/artist", "/api/www/artist/artistMusic",
          "/api/www/album/albumInfo", "/api/www/playlist/playListInfo"}) {
        // `path` is captured by value, since the loop's own string is gone by the time a request
        // comes.
        service_.Route("GET", path, [this, path](const httplib::Request& q, httplib::Response& r) {
            // With today_ on and tokens_ off even a correct token is refused; with today_ off none
            // is asked for. The refusal sets no error status, so a client must read the body to
            // notice it.
            if (today_ && !(tokens_ && CarriesTheToken(q))) {
                r.set_content(R"({"success":false,"message":"CSRF Token Not Found!",)"
                              R"("now":"2023-07-04T15:05:20.168Z"})",
                              "application/json");
                return;
            }
            std::lock_guard lock(mu_);
            // The path alone picks the answer. The id in the query is not looked at, so any album
            // asked for gets the one last set.
            const auto found = answers_.find(path);
            if (found == answers_.end()) {
                r.status = 404;
                return;
            }
            r.set_content(found->second, "application/json");
        });
        // The same catalogue without a token, a page of at most 100 at a time.
        wapi_.Route("GET", path, [this, path](const httplib::Request& q, httplib::Response& r) {
            std::lock_guard lock(mu_);
            const auto found = answers_.find(path);
            if (!today_ || found == answers_.end()) {
                r.status = 404;
                return;
            }
            nlohmann::json answer = nlohmann::json::parse(found->second);
            nlohmann::json& data = answer["data"];
            // Albums and playlists keep their songs under "musicList", an artist's songs are under
            // "list". Answers with neither, such as a single song, go out whole.
            const char* list_key = data.contains("musicList") ? "musicList" : "list";
            if (data.is_object() && data.contains(list_key)) {
                // A copy, because the list in `data` is replaced by the page below while the full
                // length is still needed for "total".
                const nlohmann::json all = data[list_key];
                // Pages count from 1. For 250 songs, pn=3 and rn=100 cover indexes 200 to 249;
                // rn=500 is cut to 100, and a page past the end comes back empty.
                const std::size_t page = std::stoul(q.get_param_value("pn"));
                const std::size_t size =
                    std::min<std::size_t>(std::stoul(q.get_param_value("rn")), 100);
                nlohmann::json slice = nlohmann::json::array();
                for (std::size_t i = (page - 1) * size; i < std::min(all.size(), page * size);
                     ++i) {
                    slice.push_back(all[i]);
                }
                data[list_key] = slice;
                // The length of the whole list, written as a string, so a client can tell whether
                // more pages follow.
                data["total"] = std::to_string(all.size());
            }
            r.set_content(answer.dump(), "application/json");
        });
    }
    service_.Route("GET", "/mobi.s", [this](const httplib::Request& q, httplib::Response& r) {
        if (!today_) {
            r.status = 404;
            return;
        }
        const int now = ++in_flight_;
        // Raises the recorded maximum without a lock. A failed exchange reloads `seen`, so with
        // now = 3 the loop stops once another thread has stored 3 or more, and tries again if the
        // value is still lower.
        for (int seen = most_in_flight_;
             now > seen && !most_in_flight_.compare_exchange_weak(seen, now);) {
        }
        AddressAsked();
        // Holds the request in flight so that parallel ones overlap and are counted. It sleeps
        // before mu_ is taken, so the others are not held up.
        std::this_thread::sleep_for(address_delay_.load());
        const std::int64_t rid = std::stoll(q.get_param_value("rid"));
        // Stands when no branch below replaces it: for an unknown rid and for a kAddressError
        // track.
        nlohmann::json answer = {{"code", 404}, {"msg", "music not found"}};
        {
            std::lock_guard lock(mu_);
            const auto found = tracks_.find(rid);
            // Checked first, so a dead source refuses even tracks that would otherwise have an
            // address.
            if (std::ranges::find(dead_sources_, q.get_param_value("source")) !=
                dead_sources_.end()) {
                answer = {{"code", 403}, {"msg", "source not allowed"}};
            } else if (found != tracks_.end() && found->second.media == FakeTrack::Media::kRegion) {
                answer = {{"code", 407},
                          {"data", {{"format", "None"}, {"sig", "None"}, {"url", "None"}}},
                          {"msg", "copyright protection"}};
            } else if (found != tracks_.end() &&
                       found->second.media != FakeTrack::Media::kAddressError) {
                // A placeholder answer looks like a success, but its "rid" is not the one asked
                // for; that field is what gives it away.
                const bool placeholder = found->second.media == FakeTrack::Media::kPlaceholder;
                // Only this exact value of "br" gets FLAC. The ending put in the path then decides
                // which kind of audio the media route makes.
                const bool lossless = q.get_param_value("br") == "2000kflac";
                const std::string path =
                    "/media/" + std::to_string(rid) + (lossless ? ".flac" : ".mp3");
                // The shape of a real answer, its query written with "$".
                answer = {{"code", 200},
                          {"locationid", "1"},
                          {"data",
                           {// FLAC where asked for; MP3 of 128k otherwise.
                            {"bitrate", lossless ? 2000 : 128},
                            {"user", "0"},
                            {"sig", "5785895266028528399"},
                            {"type", "0"},
                            {"format", lossless ? "flac" : "mp3"},
                            {"p2p_audiosourceid", "2564528n171181347133718mp3"},
                            {"rid", placeholder ? 260839262 : rid},
                            {"source", q.get_param_value("source")},
                            {"url", MediaUrl(path) + "?bitrate$128&format$mp3&source$x"}}}};
                // The answers of 2026 say the file's length.
                if (found->second.media == FakeTrack::Media::kShortClip) {
                    // A short clip admits to 10 seconds whatever length the track has. For other
                    // tracks a length of 0 leaves the field out.
                    answer["data"]["duration"] = 10;
                } else if (found->second.seconds > 0) {
                    answer["data"]["duration"] = found->second.seconds;
                }
            }
        }
        --in_flight_;
        r.set_content(answer.dump(), "application/json");
    });
    service_.Route("GET", "/url", [this](const httplib::Request& q, httplib::Response& r) {
        // With today_ on, this address route answers with a web page and no error status, so a
        // client that expects JSON has to cope with HTML.
        if (today_) {
            r.set_content("<!DOCTYPE html><html><body>kuwo</body></html>", "text/html");
            return;
        }
        const int now = ++in_flight_;
        for (int seen = most_in_flight_;
             now > seen && !most_in_flight_.compare_exchange_weak(seen, now);) {
        }
        AddressAsked();
        std::this_thread::sleep_for(address_delay_.load());
        // Left as it is for a kNoAddress track: a success by its code, but with an empty address.
        nlohmann::json answer = {{"code", 200}, {"msg", "success"}, {"url", ""}};
        {
            std::lock_guard lock(mu_);
            const auto found = tracks_.find(std::stoll(q.get_param_value("rid")));
            if (found == tracks_.end() || found->second.media == FakeTrack::Media::kAddressError) {
                answer = {{"code", -1}, {"msg", "no such song"}};
            } else if (found->second.media != FakeTrack::Media::kNoAddress) {
                const std::string path = "/media/" + std::to_string(found->first) + ".mp3";
                // A kReset track takes its address from resetting_ in place of MediaUrl.
                answer["url"] = found->second.media == FakeTrack::Media::kReset
                                    ? resetting_.Url(path)
                                    : MediaUrl(path);
            }
        }
        --in_flight_;
        r.set_content(answer.dump(), "application/json");
    });
    service_.Route(
        "GET", R"(/media/(\d+)\.(mp3|flac))",
        [this](const httplib::Request& q, httplib::Response& r) {
            // A copy, so that mu_ is free again before the slow answers below and a track set
            // meanwhile does not change this download.
            FakeTrack track;
            {
                std::lock_guard lock(mu_);
                // Runs with mu_ held, so other lookups wait until it returns; the address hook
                // runs without the lock.
                if (media_hook_) media_hook_();
                const auto found = tracks_.find(std::stoll(q.matches[1]));
                if (found == tracks_.end()) {
                    r.status = 404;
                    return;
                }
                track = found->second;
            }
            // Real audio of the type asked, carrying the track's body.
            track.body = AudioOf(track.body, std::string(q.matches[2]));
            // A generated size takes precedence: the body and the `media` value are then ignored.
            if (track.generated_size > 0) return ServeGenerated(r, track.generated_size);
            switch (track.media) {
                case FakeTrack::Media::kNotFound:
                    r.status = 404;
                    r.set_content("<html>not found</html>", "text/html");
                    return;
                case FakeTrack::Media::kCutShort:
                    // Half of the finished audio, not of the short text inside it, since `body`
                    // was replaced above.
                    ServeCutShort(r, track.body, track.body.size() / 2);
                    return;
                case FakeTrack::Media::kServerError:
                    r.status = 500;
                    r.set_content("<html>busy</html>", "text/html");
                    return;
                case FakeTrack::Media::kStallThenClose:
                    ServeCutShort(r, track.body, track.body.size() / 4, std::chrono::seconds(1));
                    return;
                case FakeTrack::Media::kStalled:
                    ServeWithPause(r, track.body, track.body.size() / 4, std::chrono::seconds(3));
                    return;
                case FakeTrack::Media::kChunked:
                    // Chunked transfer announces no total length, so the client learns the end
                    // from the last chunk alone.
                    r.set_chunked_content_provider(
                        "audio/mpeg",
                        [body = track.body](std::size_t offset, httplib::DataSink& sink) {
                            // Each call sends at most 4096 bytes from the offset: a body of 5000
                            // goes out as 4096, then 904, then done. The lambda owns a copy of the
                            // body because it is called after this handler has returned.
                            if (offset >= body.size()) {
                                sink.done();
                                return true;
                            }
                            return sink.write(body.data() + offset,
                                              std::min<std::size_t>(4096, body.size() - offset));
                        });
                    return;
                case FakeTrack::Media::kPaced:
                    ServePaced(r, track.body, 4 << 20);
                    return;
                // Kinds whose trouble lies in the address answer, such as kPlaceholder and
                // kShortClip, are served whole here.
                default:
                    r.set_content(track.body, "audio/mpeg");
            }
        });
}

// A set media_host_ sends downloads to another host; when it is empty they come back to this
// server.
std::string FakeKuwo::MediaUrl(const std::string& path) const {
    return media_host_.empty() ? service_.Url(path) : "http://" + media_host_ + path;
}

std::string FakeKuwo::SongJson(const FakeTrack& track) const {
    nlohmann::json song{{"musicrid", "MUSIC_" + std::to_string(track.rid)},
                        {"rid", track.rid},
                        {"name", track.name},
                        {"artist", track.artist},
                        {"isListenFee", false}};
    // Picture and length are left out when the track has none, so a client can be tested without
    // them. The length is a string here, but a number in the address answer.
    if (!track.albumpic.empty()) song["albumpic"] = track.albumpic;
    if (track.seconds > 0) song["duration"] = std::to_string(track.seconds);
    return song.dump();
}

std::string FakeKuwo::ListJson(const std::vector<FakeTrack>& tracks) const {
    std::string list = "[";
    for (const FakeTrack& track : tracks) {
        // A size above 1 means a song already follows the bracket, so the comma goes between songs
        // and no tracks give "[]".
        if (list.size() > 1) list += ",";
        list += SongJson(track);
    }
    return list + "]";
}

void FakeKuwo::AddressAsked() {
    // The hook is copied under the lock and called after it is released, so it can use methods
    // that take mu_, such as Register or SetAnswer.
    std::function<void()> hook;
    {
        std::lock_guard lock(mu_);
        hook = address_hook_;
    }
    if (hook) hook();
}

void FakeKuwo::Register(const std::vector<FakeTrack>& tracks) {
    std::lock_guard lock(mu_);
    // A track with the same rid is replaced and the rest stay, so tracks from earlier calls can
    // still be downloaded.
    for (const FakeTrack& track : tracks) tracks_[track.rid] = track;
}

// Replaces what the path answered before. The web route sends the text unchanged, but the wapi_
// route parses it, so it has to be valid JSON.
void FakeKuwo::SetAnswer(const std::string& path, const std::string& body) {
    std::lock_guard lock(mu_);
    answers_[path] = body;
}

void FakeKuwo::SetSong(const FakeTrack& track) {
    // Tracks are registered before the catalogue names them, so a client that reads the new answer
    // finds their addresses. The other Set methods keep this order.
    Register({track});
    SetAnswer("/api/www/music/musicInfo",
              R"({"code":200,"msg":"success","data":)" + SongJson(track) + "}");
}

void FakeKuwo::SetArtist(const std::string& name, const std::vector<FakeTrack>& tracks) {
    Register(tracks);
    // Name and songs are two separate answers for an artist, where an album or playlist carries
    // both in one.
    SetAnswer(
        "/api/www/artist/artist",
        nlohmann::json{{"code", 200}, {"msg", "success"}, {"data", {{"id", 1}, {"name", name}}}}
            .dump());
    SetAnswer("/api/www/artist/artistMusic",
              R"({"code":200,"msg":"success","data":{"list":)" + ListJson(tracks) + "}}");
}

void FakeKuwo::SetAlbum(const std::string& name, const std::vector<FakeTrack>& tracks) {
    Register(tracks);
    SetAnswer("/api/www/album/albumInfo",
              R"({"code":200,"msg":"success","data":{"albumId":7,"album":)" +
                  nlohmann::json(name).dump() + R"(,"musicList":)" + ListJson(tracks) + "}}");
}

void FakeKuwo::SetPlaylist(const std::string& name, const std::vector<FakeTrack>& tracks) {
    // Shares the track map with songs and albums, but has an answer path of its own, so a test can
    // set all of them side by side.
    Register(tracks);
    SetAnswer("/api/www/playlist/playListInfo",
              R"({"code":200,"msg":"success","data":{"id":9,"name":)" +
                  nlohmann::json(name).dump() + R"(,"musicList":)" + ListJson(tracks) + "}}");
}

}  // namespace tunegrab::testing
