#pragma once
// The columns of every track read, kept in one list: the SELECT text and the index of each
// column both come from it, so a reader names a column (TrackColumn::Title) and never counts.
// The table is aliased `t`; a query may select more after them.
//
//   db.prepare("SELECT " VAELO_TRACK_COLUMNS " FROM tracks t WHERE t.id = ?");
//   row.view(TrackColumn::Title);

#define VAELO_TRACK_COLUMN_LIST(X)                                                                             \
  X(Uid, uid) X(Title, title) X(ArtistName, artist_name) X(Status, status) X(IsExplicit, is_explicit)           \
  X(AddedAt, added_at) X(VersionLabel, version_label) X(DurationSeconds, duration_seconds)                      \
  X(FileFormat, file_format) X(FileSizeBytes, file_size_bytes) X(AudioKey, audio_key) X(ArtworkKey, artwork_key) \
  X(Artwork, artwork) X(Peaks, peaks) X(TagIds, tag_ids) X(Bpm, bpm) X(MusicalKey, musical_key) X(Scale, scale) \
  X(Camelot, camelot) X(Energy, energy) X(AnalysisStatus, analysis_status) X(Clearance, clearance)              \
  X(ReleaseInfo, release_info) X(Credits, credits) X(Splits, splits) X(VideoCredits, video_credits)   \
  X(Loudness, loudness)

#define VAELO_TRACK_SQL_COLUMN(name, column) ", t." #column
#define VAELO_TRACK_COLUMNS "t.id" VAELO_TRACK_COLUMN_LIST(VAELO_TRACK_SQL_COLUMN)

namespace vaelo::server {

struct TrackColumn {
#define VAELO_TRACK_COLUMN_INDEX(name, column) name,
  enum Index : int { Id = 0, VAELO_TRACK_COLUMN_LIST(VAELO_TRACK_COLUMN_INDEX) Count };
#undef VAELO_TRACK_COLUMN_INDEX
};

}  // namespace vaelo::server
