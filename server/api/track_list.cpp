/*
 * Streams a track list answer. The lease, the prepared statement, the alternates and the row count
 * sit in one shared State that the stream callback keeps alive between pieces. Each call writes
 * rows until the piece reaches kStreamPiece and returns true to ask for more. When the rows run
 * out, it closes the JSON and returns false.
 */
#include "api/track_list.hpp"

#include "api/access.hpp"
#include "http/stream.hpp"

#include <memory>
#include <unordered_map>

namespace vaelo::server {

void streamTrackList(Context& ctx, const Scope& scope, std::string_view sql,
                     const std::function<void(Statement&)>& bind) {
  struct State {
    explicit State(Database::Lease l) : lease(std::move(l)) {}
    Database::Lease lease;
    Statement* st = nullptr;
    std::unordered_map<int64_t, std::string> alternates;
    std::string origin;
    bool started = false;
    size_t rows = 0;
  };
  auto state = std::make_shared<State>(ctx.app.db.lease());
  state->origin = ctx.origin();
  // The alternates for the whole scope are read once, on the same lease, before the list statement
  // is prepared.
  state->alternates = alternatesByTrack(*state->lease, ctx.app, state->origin, scope, std::nullopt);
  state->st = &state->lease->prepare(sql);
  bind(*state->st);
  App& app = ctx.app;
  streamJson(ctx.res, [state, &app](std::string& out) {
    if (!state->started) {
      out += "{\"tracks\":[";
      state->started = true;
    }
    while (out.size() < kStreamPiece) {
      if (!state->st->step()) {
        out += "]}";
        return false;
      }
      // A comma goes before every row but the first.
      if (state->rows++) out.push_back(',');
      auto it = state->alternates.find(state->st->i64(TrackColumn::Id));
      JsonOut json(out);
      writeTrack(json, *state->st, app, state->origin,
                 it == state->alternates.end() ? std::string_view() : std::string_view(it->second));
    }
    return true;
  });
}

}  // namespace vaelo::server
