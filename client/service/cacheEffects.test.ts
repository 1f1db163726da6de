import { QueryClient, QueryObserver, onlineManager } from '@tanstack/react-query'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { planCacheEffect, type EffectName } from './cacheEffects'
import { configureClient } from './config'
import { runApiMutation } from './mutations'
import { createQueryClient } from './queryClient'
import { queries } from './queryKeys'

type Case = [EffectName, unknown[], unknown, Record<string, string>, unknown[][], unknown[][] | 'all']

const track = { id: 't1', title: 'New' }
const change = { conversationId: 'c9' }

// name, args, answer, context, entries written, keys marked stale
const cases: Case[] = [
  ['updateProfile', [{}], { id: 'u' }, {}, [['me']], []],
  ['onboard', [{}], { id: 'u' }, {}, [['me']], 'all'],
  ['createTag', [{}], {}, {}, [], [['tags']]],
  ['updateTrack', ['t1', {}], track, {}, [['track', 't1']], [['tracks']]],
  ['deleteTrack', ['t1'], undefined, {}, [], [['tracks']]],
  ['bulkUpdateTracks', [{ ids: [] }], {}, {}, [], [['tracks'], ['vaelos']]],
  ['restoreTrackVersion', ['t1', 'v1'], track, {}, [], [['track', 't1'], ['trackVersions', 't1'], ['tracks']]],
  ['deleteTrackVersion', ['t1', 'v1'], undefined, {}, [], [['trackVersions', 't1']]],
  ['saveTrack', ['t1'], track, {}, [], [['tracks'], ['recents']]],
  ['saveSharedTrack', ['slug', 't1'], track, {}, [], [['tracks'], ['recents']]],
  ['saveAttachmentSong', ['a1'], track, {}, [], [['tracks'], ['recents']]],
  ['saveSubmission', ['s1'], track, {}, [], [['tracks'], ['recents'], ['inbox']]],
  ['deleteInbox', ['i1'], undefined, {}, [], [['inboxes'], ['inbox', 'i1']]],
  ['artistImageUpload', ['a1'], undefined, {}, [], [['artist', 'a1'], ['artists']]],
  ['saveSharedVaelo', ['slug'], {}, {}, [], [['vaelos'], ['tracks']]],
  ['saveLyrics', ['t1', {}], { content: '' }, {}, [['lyrics', 't1']], []],
  ['alternateUpload', ['t1'], {}, {}, [], [['track', 't1']]],
  ['trackUpload', [], track, {}, [], [['tracks'], ['vaelos']]],
  ['vaeloUpload', ['v1'], track, {}, [], [['tracks'], ['vaelo', 'v1'], ['vaelos']]],
  ['vaeloCoverUpload', ['v1'], {}, {}, [], [['vaelo', 'v1'], ['vaelos']]],
  ['deleteAlternate', ['t1', 'a1'], undefined, {}, [], [['track', 't1']]],
  ['createVaelo', [{ name: 'x' }], {}, {}, [], [['vaelos']]],
  ['deleteVaelo', ['v1'], undefined, {}, [], [['vaelos']]],
  ['updateVaelo', ['v1', {}], {}, {}, [['vaelo', 'v1']], [['vaelos']]],
  ['createShare', [{}], {}, {}, [], [['shares', 'sent']]],
  ['revokeShare', ['s1'], undefined, {}, [], [['shares', 'sent'], ['shares', 'received']]],
  ['revokeAllShares', [], { count: 2 }, {}, [], [['shares', 'sent'], ['shares', 'received']]],
  ['measureLoudness', ['t1'], {}, {}, [], [['track', 't1'], ['tracks']]],
  ['createCalendarEvent', [{}], {}, {}, [], [['calendar']]],
  ['updateCalendarEvent', ['e1', {}], {}, {}, [], [['calendar']]],
  ['deleteCalendarEvent', ['e1'], undefined, {}, [], [['calendar']]],
  ['addComment', ['t1', {}], {}, {}, [], [['comments', 't1']]],
  ['deleteComment', ['k1'], undefined, { trackId: 't1' }, [], [['comments', 't1']]],
  ['deleteComment', ['k1'], undefined, {}, [], [['comments']]],
  ['voiceNote', ['t1'], {}, {}, [], [['comments', 't1']]],
  ['playReport', ['t1'], undefined, {}, [], [['recents'], ['playStats', 't1']]],
  ['sendMessage', [{}], change, {}, [], [['conversation', 'c9'], ['conversations'], ['unreadMessages']]],
  ['deleteMessage', ['m1'], change, {}, [], [['conversation', 'c9'], ['conversations'], ['unreadMessages']]],
  ['editMessage', ['m1', 'x'], change, {}, [], [['conversation', 'c9'], ['conversations']]],
  ['setMessagePinned', ['m1', true], change, {}, [], [['conversation', 'c9']]],
  ['reactToMessage', ['m1', '🔥'], change, {}, [], [['conversation', 'c9']]],
  ['setConversationNickname', ['c1', null], undefined, {}, [], [['conversations']]],
  ['renameGroup', ['c1', 'x'], undefined, {}, [], [['conversations']]],
  ['leaveGroup', ['c1'], undefined, {}, [], [['conversations']]],
  ['createGroup', [{}], { id: 'c2' }, {}, [], [['conversations'], ['unreadMessages']]],
  ['addGroupMembers', ['c1', []], undefined, {}, [], [['conversations'], ['conversation', 'c1']]],
  ['markNotificationsRead', [], undefined, {}, [], [['notifications'], ['unreadNotifications']]],
  ['createApiKey', ['Desktop app'], { secret: 's' }, {}, [], [['apiKeys']]],
  ['revokeApiKey', ['k1'], undefined, {}, [], [['apiKeys']]],
  ['applyReferral', ['CODE'], {}, {}, [], [['referral'], ['me']]],
  ['requestFriend', ['kim'], 'pending', {}, [], [['friends'], ['profile']]],
  ['acceptFriend', ['f1'], undefined, {}, [], [['friends'], ['profile']]],
  ['removeFriend', ['f1'], undefined, {}, [], [['friends'], ['profile']]],
  ['setContactMeta', ['u1', {}], undefined, {}, [], [['friends'], ['profile']]],
  ['postVaeloToFeed', [{}], {}, {}, [], [['profileFeed']]],
  ['likeFeedPost', ['p1', true], undefined, { username: 'kim' }, [], [['profileFeed', 'kim']]],
  ['commentFeedPost', ['p1', 'x'], {}, { username: 'kim' }, [], [['profileFeed', 'kim']]],
  ['repostFeedPost', ['p1'], undefined, {}, [], [['profileFeed']]],
  ['deleteFeedPost', ['p1'], undefined, { username: 'kim' }, [], [['profileFeed', 'kim']]],
  ['updateVideo', ['vd1', {}], {}, {}, [['video', 'vd1']], [['videos']]],
  ['deleteVideo', ['vd1'], undefined, {}, [], [['videos']]],
  ['createArtist', [{ name: 'A' }], { id: 'ar1' }, {}, [['artist', 'ar1']], [['artists']]],
  ['updateArtist', ['ar1', {}], { id: 'ar1' }, {}, [['artist', 'ar1']], [['artists']]],
  ['deleteArtist', ['ar1'], undefined, {}, [], [['artists']]],
  ['createWorkspace', ['Team'], { id: 'w1' }, {}, [['workspace', 'w1']], [['workspaces']]],
  ['renameWorkspace', ['w1', 'New'], { id: 'w1' }, {}, [['workspace', 'w1']], [['workspace', 'w1'], ['workspaces']]],
  ['inviteWorkspaceMember', ['w1', 'kim'], undefined, {}, [], [['workspace', 'w1'], ['workspaces']]],
  ['setWorkspaceMemberRole', ['w1', 'u1', 'admin'], { id: 'w1' }, {}, [['workspace', 'w1']], [['workspace', 'w1'], ['workspaces']]],
  ['removeWorkspaceMember', ['w1', 'u1'], undefined, {}, [], [['workspace', 'w1'], ['workspaces']]],
  ['deleteWorkspace', ['w1'], undefined, {}, [], [['workspaces']]],
  ['createInbox', [{}], {}, {}, [], [['inboxes']]],
  ['me', [], {}, {}, [], []],
]

describe('cache-effect table', () => {
  it.each(cases)('%s %j', (name, args, result, context, written, stale) => {
    const plan = planCacheEffect(name, args, result, context)
    expect(plan.write.map(([key]) => key)).toEqual(written)
    for (const [, value] of plan.write) expect(value).toBe(result)
    expect(plan.stale).toEqual(stale)
  })
})

describe('changes through the mechanism', () => {
  let client: QueryClient
  let tracksList: { id: string; title: string }[]
  let patchStatus: number
  let fetches: string[]

  beforeEach(() => {
    client = createQueryClient()
    // As under the provider: the client follows the connection.
    client.mount()
    tracksList = [{ id: 't1', title: 'Old' }]
    patchStatus = 200
    fetches = []
    configureClient({ baseUrl: 'https://svc.test', getToken: () => 'k' })
    vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
      fetches.push(`${init.method} ${url}`)
      if (init.method === 'PATCH') {
        if (patchStatus !== 200) return new Response('{"error":"Locked"}', { status: patchStatus })
        const body = JSON.parse(init.body as string)
        tracksList = [{ ...tracksList[0], ...body }]
        return Response.json({ track: tracksList[0] })
      }
      return Response.json({ tracks: tracksList })
    })
  })

  afterEach(() => {
    client.unmount()
    client.clear()
    onlineManager.setOnline(true)
    vi.unstubAllGlobals()
  })

  it('writes the answer at once and reloads the shown list afterwards', async () => {
    const list = new QueryObserver(client, queries.tracks())
    const seen: (string | undefined)[] = []
    const stop = list.subscribe((r) => seen.push(r.data?.[0]?.title))
    await vi.waitFor(() => expect(client.getQueryData(['tracks'])).toBeDefined())

    const updated = await runApiMutation('updateTrack', ['t1', { title: 'New' }], {}, client)
    expect(updated.title).toBe('New')
    expect(client.getQueryData(['track', 't1'])).toEqual({ id: 't1', title: 'New' })
    await vi.waitFor(() => expect(seen.at(-1)).toBe('New'))
    expect(seen).toContain('Old')
    expect(fetches.filter((f) => f.startsWith('GET'))).toHaveLength(2)
    stop()
  })

  it('leaves the cache untouched when the change fails', async () => {
    client.setQueryData(['track', 't1'], { id: 't1', title: 'Old' })
    patchStatus = 423
    await expect(runApiMutation('updateTrack', ['t1', { title: 'New' }], {}, client)).rejects.toMatchObject({
      message: 'Locked',
    })
    expect(client.getQueryData(['track', 't1'])).toEqual({ id: 't1', title: 'Old' })
    expect(client.getQueryState(['tracks'])).toBeUndefined()
  })

  it('holds a change made offline and sends it, with its effect, when the connection returns', async () => {
    onlineManager.setOnline(false)
    const pending = runApiMutation('updateTrack', ['t1', { title: 'Later' }], {}, client)
    await Promise.resolve()
    expect(fetches).toEqual([])
    expect(client.getMutationCache().getAll()[0].state.isPaused).toBe(true)
    onlineManager.setOnline(true)
    await expect(pending).resolves.toMatchObject({ title: 'Later' })
    expect(client.getQueryData(['track', 't1'])).toMatchObject({ title: 'Later' })
  })
})
