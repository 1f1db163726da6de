#pragma once
// Conversations: direct ones (one per pair of members, made by the first message) and named
// groups. Who may write to whom follows the recipient's `allowMessagesFrom`; a direct
// conversation in which the recipient has written is always open for replies.
#include "domain/people.hpp"
#include "store/db.hpp"
#include "store/scope.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaelo::server {

struct Conversation {
  int64_t id = 0;
  std::string uid;
  bool isGroup = false;
};

// The conversation with that uid when the member is in it; NotFound otherwise.
Conversation requireConversation(Connection& db, std::string_view uid, int64_t memberId);
std::vector<int64_t> currentMembers(Connection& db, int64_t conversationId);
std::optional<int64_t> directConversation(Connection& db, int64_t a, int64_t b);
// Refuses (Forbidden) when `to` doesn't take messages from `from` (a group counts as a new
// contact); `direct` is their direct conversation, if any.
void checkMayMessage(Connection& db, const Person& from, const Person& to, std::optional<int64_t> direct);

// The first characters of a message, whole UTF-8 characters, "…" when cut.
std::string snippet(const std::string& text, size_t max = 120);
// What a message without text says in lists and notifications ("Sent a song", …).
std::string attachmentLine(const std::string& kind);

// A message as the member wrote it, before anything is looked up.
struct MessageDraft {
  struct Song {
    std::string trackUid;
    std::optional<std::string> accessExpiresAt;  // as typed
    std::optional<bool> allowReshare;            // none: the sender's default
  };
  std::optional<std::string> conversationUid;
  std::optional<std::string> toUsername;  // normalized
  std::optional<std::string> body;        // trimmed, never empty
  std::vector<Song> songs;
  std::vector<std::string> vaeloUids;
  std::optional<std::string> replyTrackUid;
  std::optional<std::string> replyToUid;
};

// A file the member attached, already in the object store.
struct StoredFile {
  std::string key, filename, kind;  // kind: "image" or "file"
  uint64_t size = 0;
};

// The draft checked against the sender's library: its songs, vaelos and reply track found in
// the scope. Invalid or NotFound before anything is stored.
struct CheckedMessage {
  struct Song {
    int64_t trackRow;
    std::optional<std::string> expiresAt;
    bool allowReshare;
  };
  MessageDraft draft;
  std::vector<Song> songs;
  std::vector<std::pair<int64_t, std::string>> vaelos;            // row id, uid
  std::optional<std::pair<std::string, std::string>> replyTrack;  // uid, title
};
CheckedMessage checkMessage(Connection& db, const Person& sender, const Scope& scope, MessageDraft draft);

// Sends the message: finds or starts the conversation (refusing a recipient who takes no
// messages from the sender), stores it with its attachments (a vaelo gets a share for its
// slug), marks it read for the sender and notifies the others. Returns the conversation and
// the message's row id.
std::pair<Conversation, int64_t> sendMessage(Connection& db, const Person& sender, const Scope& scope,
                                             const CheckedMessage& message, const std::vector<StoredFile>& files);

}  // namespace vaelo::server
