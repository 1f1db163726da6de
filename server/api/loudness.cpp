// Loudness of a track's stored audio (EBU R128: integrated, range, true peak per channel),
// measured by the service over the whole file and kept with the track's analysis. The page's
// Rescan asks for it again; a new version's audio drops the old figures (a trigger in the
// schema), so they always describe the file that is there.
#include "api/access.hpp"
#include "api/routes.hpp"
#include "domain/loudness.hpp"
#include "http/error.hpp"
#include "util/util.hpp"

#include <cmath>

namespace vaelo::server {

namespace {

double rounded(double v) { return std::round(v * 100.0) / 100.0; }

nlohmann::json loudnessJson(const Loudness& l) {
  auto peaks = nlohmann::json::array();
  for (double p : l.truePeakDbtp) peaks.push_back(std::isfinite(p) ? nlohmann::json(rounded(p)) : nlohmann::json());
  // Silence has no integrated loudness (−∞): none rather than a number no reader can take.
  return {{"integratedLufs", std::isfinite(l.integratedLufs) ? nlohmann::json(rounded(l.integratedLufs)) : nlohmann::json()},
          {"loudnessRange", std::isfinite(l.rangeLu) ? nlohmann::json(rounded(l.rangeLu)) : nlohmann::json()},
          {"truePeakDbtp", peaks},
          {"channels", l.channels},
          {"sampleRate", l.sampleRate},
          {"measuredAt", nowIso()}};
}

void measure(Context& ctx) {
  auto scope = scopeOf(ctx);
  int64_t trackId = 0;
  std::optional<std::string> key;
  {
    auto db = ctx.app.db.lease();
    trackId = requireTrack(*db, scope, ctx.param("id"));
    key = db->queryOne<std::string>("SELECT audio_key FROM tracks WHERE id = ? AND audio_key IS NOT NULL", trackId);
  }
  if (!key) throw HttpError(409, "Upload audio to measure its loudness.");
  // Measured without holding a connection: a long master takes a moment to decode.
  std::string why;
  auto measured = measureLoudness(ctx.app.objects.pathOf(*key), &why);
  if (!measured) throw HttpError(422, "This audio can’t be measured (" + why + ").");
  auto figures = loudnessJson(*measured);
  auto db = ctx.app.db.lease();
  // Kept only if the audio is still the one measured (a version may have arrived meanwhile).
  db->prepare("UPDATE tracks SET loudness = ? WHERE id = ? AND audio_key = ?").bind(figures.dump(), trackId, *key).run();
  ctx.send({{"loudness", figures}});
}

}  // namespace

void registerLoudnessRoutes(Router& r) { r.post("/api/tracks/{id}/loudness", measure); }

}  // namespace vaelo::server
