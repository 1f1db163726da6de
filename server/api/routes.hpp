#pragma once
#include "http/router.hpp"

namespace vaelo::server {

void registerAllRoutes(Router& router);

// One per resource family, each in its own file under api/.
void registerAccountRoutes(Router& router);   // account.cpp: me, profile, onboarding, features, avatar
void registerKeyRoutes(Router& router);       // keys.cpp
void registerFeedbackRoutes(Router& router);  // feedback.cpp
void registerTagRoutes(Router& router);       // tags.cpp
void registerTrackRoutes(Router& router);     // tracks.cpp
void registerUploadRoutes(Router& router);    // uploads.cpp: presign, storage PUT, finalize, multipart
void registerVersionRoutes(Router& router);   // versions.cpp: versions, alternates, artwork, lyrics
void registerPlayRoutes(Router& router);      // plays.cpp: recordPlay, playStats, recents
void registerCommentRoutes(Router& router);   // comments.cpp
void registerVaeloRoutes(Router& router);     // vaelos.cpp
void registerMediaRoutes(Router& router);     // media.cpp: presigned GET with ranges
void registerPageRoutes(Router& router);      // pages.cpp: small HTML pages, update downloads
void registerWorkspaceRoutes(Router& router);     // workspaces.cpp
void registerShareRoutes(Router& router);         // shares.cpp: shares, saves and plays through them
void registerShareViewRoutes(Router& router);     // share_view.cpp: a shared item as a member opens it
void registerSharePageRoutes(Router& router);     // share_page.cpp: the landing page /s/<slug>
void registerMessageRoutes(Router& router);       // messages.cpp: conversations and messages
void registerNotificationRoutes(Router& router);  // notifications.cpp
void registerCalendarRoutes(Router& router);      // calendar.cpp: calendar and the Google stand-ins
void registerCalendarFeedRoutes(Router& router);  // calendar_feed.cpp: the private iCalendar feed
void registerLoudnessRoutes(Router& router);      // loudness.cpp: EBU R128 figures of a track's audio
void registerPeopleRoutes(Router& router);        // people.cpp: friends, profiles, contacts, referrals, deletion
void registerFeedRoutes(Router& router);          // feed.cpp
void registerArtistRoutes(Router& router);        // artists.cpp
void registerVideoRoutes(Router& router);         // videos.cpp
void registerInboxRoutes(Router& router);         // inboxes.cpp: inboxes and the public page /i/<slug>

}  // namespace vaelo::server
